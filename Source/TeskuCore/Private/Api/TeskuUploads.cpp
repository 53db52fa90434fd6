// Signed uploads: register the file with the service, PUT its bytes to the presigned address,
// and poll until the service has accepted or rejected it.
#include "Api/TeskuStudioApi.h"
#include "Api/TeskuTextureApi.h"

#include "Dom/JsonObject.h"
#include "HAL/PlatformTime.h"
#include "Http/TeskuHttpClient.h"
#include "Http/TeskuHttpUrl.h"
#include "Misc/Paths.h"
#include "Storage/TeskuDiagnostics.h"
#include "TeskuApiJson.h"

using namespace UE::Tesku::Api;

namespace
{
	// Built once, on first use, and shared afterwards. The texts start in lower case because
	// UploadSigned puts them after "Tesku rejected the upload: ".
	const TMap<FString, FString>& RejectionTexts()
	{
		static const TMap<FString, FString> Texts = []()
		{
			TMap<FString, FString> Table;
			Table.Add(TEXT("UPLOAD_EXPIRED"), TEXT("the upload did not finish within an hour. Try again."));
			Table.Add(TEXT("UPLOAD_TIMEOUT"), TEXT("the upload took too long. Try a smaller file or a faster connection."));
			Table.Add(TEXT("VALIDATION_FAILED"), TEXT("Tesku could not check the file. Try again."));
			Table.Add(TEXT("MESH_REQUIREMENTS_NOT_MET"), TEXT("the mesh does not meet Tesku's requirements."));
			Table.Add(TEXT("IMAGE_RESOLUTION_EXCEEDED"), TEXT("a texture is larger than Tesku accepts."));
			Table.Add(TEXT("UNSUPPORTED_ASSET_FORMAT"), TEXT("Tesku does not support this file format."));
			Table.Add(TEXT("FILE_TOO_LARGE"), TEXT("the file is too large."));
			return Table;
		}();
		return Texts;
	}

	/** The user's file goes only over https, or to this computer (the fake storage of tests). */
	TValueOrError<void, FTeskuError> CheckUploadAddress(const FString& Url)
	{
		using namespace UE::Tesku::Http;
		// Origin is read only if parsing succeeded, so an address that cannot be parsed is refused
		// like an insecure one. A loopback host is accepted whatever its scheme.
		FOrigin Origin;
		if (ParseOrigin(Url, Origin) && (Origin.Scheme == TEXT("https") || IsLoopbackHost(Origin.Host))) { return MakeValue(); }
		return MakeError(FTeskuError::Service(
			FString::Printf(TEXT("The service offered %s for the upload, which is not an https address; the file was not sent."), *ForMessage(Url)),
			TEXT("insecure_upload_url")));
	}
}

// Takes the best text there is: the service's message, then our wording for the code, then the
// bare code. FILE_TOO_LARGE without a message gives "the file is too large.", while a code missing
// from the table is returned itself. An empty result means the answer gave neither, and
// UploadSigned then uses a general sentence.
FString FTeskuTextureApi::RejectionReason(const TSharedPtr<FJsonObject>& Response)
{
	const TSharedPtr<FJsonObject> Error = ObjectField(Response, TEXT("error"));
	// Trimmed first, so a message of nothing but spaces counts as empty and the code gets its
	// turn.
	const FString Message = PlainText(Error, TEXT("message")).TrimStartAndEnd();
	if (!Message.IsEmpty()) { return FTeskuDiagnostics::CapText(Message); }
	const FString Code = PlainText(Error, TEXT("code"));
	if (const FString* Text = RejectionTexts().Find(Code)) { return *Text; }
	return FTeskuDiagnostics::CapText(Code);
}

// Turns the registration answer into what the PUT needs. Missing fields or a refused address end
// the upload here, before a byte of the file has been sent.
TValueOrError<FTeskuTextureApi::FSignedUpload, FTeskuError> FTeskuTextureApi::ReadUploadRegistration(const TSharedPtr<FJsonObject>& Answer,
	const FString& ContentType)
{
	FSignedUpload Upload;
	Upload.AssetId = PlainText(Answer, TEXT("asset_id"));
	Upload.UploadUrl = PlainText(Answer, TEXT("upload_url"));
	if (Upload.AssetId.IsEmpty() || Upload.UploadUrl.IsEmpty()) { return MakeError(FTeskuError::Json(TEXT("Upload registration response missing fields."))); }
	TValueOrError<void, FTeskuError> Address = CheckUploadAddress(Upload.UploadUrl);
	if (Address.HasError()) { return MakeError(Address.StealError()); }

	// The presign answer's headers as sent (the storage may have signed them); keys ignore case,
	// so a service Content-Type in any spelling wins over ours.
	if (const TSharedPtr<FJsonObject> Signed = ObjectField(Answer, TEXT("headers")))
	{
		for (const auto& Entry : Signed->Values)
		{
			const TSharedPtr<FJsonValue>& Value = Entry.Value;
			// A header needs plain text, so only strings, numbers and booleans are taken; nulls,
			// arrays and objects are skipped without failing the upload.
			if (!Value.IsValid() || (Value->Type != EJson::String && Value->Type != EJson::Number && Value->Type != EJson::Boolean)) { continue; }
			Upload.Headers.Add(Entry.Key, PlainText(Value));
		}
	}
	if (!ContentType.IsEmpty() && !Upload.Headers.Contains(TEXT("Content-Type"))) { Upload.Headers.Add(TEXT("Content-Type"), ContentType); }
	return MakeValue(MoveTemp(Upload));
}

// Returns the asset id once the service reports the file ready; a completed PUT alone is not
// enough. Route serves twice, for the registration POST and, with the asset id appended, for the
// status GETs. The call blocks its thread throughout, and a failure at any step ends it without a
// retry here.
TValueOrError<FString, FTeskuError> FTeskuTextureApi::UploadSigned(const TCHAR* Route, const TArray<uint8>& Bytes, const FString& FileName,
	const FString& ContentType, double TimeoutSeconds) const
{
	TSharedRef<FJsonObject> Registration = MakeShared<FJsonObject>();
	Registration->SetStringField(TEXT("filename"), FileName);
	Registration->SetNumberField(TEXT("size_bytes"), (double)Bytes.Num());
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Registered = Client.JsonRequest(TEXT("POST"), Route, Registration, Options(true));
	if (Registered.HasError()) { return MakeError(Registered.StealError()); }

	TValueOrError<FSignedUpload, FTeskuError> Upload = ReadUploadRegistration(Registered.GetValue(), ContentType);
	if (Upload.HasError()) { return MakeError(Upload.StealError()); }
	const FString AssetId = Upload.GetValue().AssetId;
	TValueOrError<void, FTeskuError> Sent = Client.PutPresigned(Upload.GetValue().UploadUrl, Bytes, Upload.GetValue().Headers, Options(true));
	if (Sent.HasError()) { return MakeError(Sent.StealError()); }

	// The clock starts after the PUT, so TimeoutSeconds limits the wait for the service's check
	// and a slow transfer uses none of it.
	const double SentAt = FPlatformTime::Seconds();
	const FString StatusPath = FString::Printf(TEXT("%s/%s"), Route, *Segment(AssetId));
	for (;;)
	{
		TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Polled = Client.JsonRequest(TEXT("GET"), StatusPath, nullptr, Options(true));
		if (Polled.HasError()) { return MakeError(Polled.StealError()); }
		const FString Status = PlainText(Polled.GetValue(), TEXT("status"));
		// Statuses other than "ready" and "rejected", a missing one included, count as still in
		// progress and are polled until the timeout.
		if (Status == TEXT("ready")) { return MakeValue(AssetId); }
		if (Status == TEXT("rejected"))
		{
			const FString Reason = RejectionReason(Polled.GetValue());
			return MakeError(FTeskuError::Api(Reason.IsEmpty() ? FString::Printf(TEXT("Upload %s was rejected by the API."), *AssetId)
				: FString::Printf(TEXT("Tesku rejected the upload: %s"), *Reason), 0, TEXT("upload_rejected")));
		}
		// Comes after the status checks, so an answer of ready or rejected is honoured even when
		// it arrives past the limit.
		if (FPlatformTime::Seconds() - SentAt > TimeoutSeconds)
		{
			return MakeError(FTeskuError::Timeout(FString::Printf(TEXT("Timed out waiting for upload %s to become ready."), *AssetId)));
		}
		TValueOrError<void, FTeskuError> Paused = SleepFor(PollInterval(UploadPollInterval));
		if (Paused.HasError()) { return MakeError(Paused.StealError()); }
	}
}

// Differs from UploadStudioMesh in the route alone. Both send MeshContentType() whatever the
// extension of FileName is.
TValueOrError<FString, FTeskuError> FTeskuTextureApi::UploadMesh(const TArray<uint8>& Bytes, const FString& FileName) const
{
	return UploadSigned(PublicUploadsRoute(), Bytes, FileName, MeshContentType(), UploadPollTimeout);
}

TValueOrError<FString, FTeskuError> FTeskuTextureApi::UploadStudioMesh(const TArray<uint8>& Bytes, const FString& FileName) const
{
	return UploadSigned(StudioUploadsRoute(), Bytes, FileName, MeshContentType(), UploadPollTimeout);
}

// The content type comes from the file name; the bytes are not looked at. An unsupported extension
// is refused before the registration, so no request is made for it.
TValueOrError<FString, FTeskuError> FTeskuTextureApi::UploadStudioImage(const TArray<uint8>& Bytes, const FString& FileName) const
{
	int32 Dot = INDEX_NONE;
	const FString Extension = FileName.FindLastChar(TEXT('.'), Dot) ? FileName.Mid(Dot).ToLower() : FString();
	FString ContentType;
	if (Extension == TEXT(".png")) { ContentType = TEXT("image/png"); }
	else if (Extension == TEXT(".jpg") || Extension == TEXT(".jpeg")) { ContentType = TEXT("image/jpeg"); }
	else if (Extension == TEXT(".webp")) { ContentType = TEXT("image/webp"); }
	else
	{
		return MakeError(FTeskuError::InvalidParams(FString::Printf(TEXT("Unsupported image format: %s."), Extension.IsEmpty() ? TEXT("<none>") : *Extension)));
	}
	return UploadSigned(StudioUploadsRoute(), Bytes, FileName, ContentType, UploadPollTimeout);
}

// Borrows the upload sequence of FTeskuTextureApi through a temporary object that is given this
// one's client and cancel flag. The type is settled first, so an unsupported image causes no
// request.
TValueOrError<FString, FTeskuError> FTeskuStudioApi::UploadImage(const TArray<uint8>& Bytes, const FString& FileName) const
{
	const FString ContentType = ImageContentType(FileName);
	if (ContentType.IsEmpty())
	{
		return MakeError(FTeskuError::Service(FString::Printf(TEXT("Unsupported image format: %s."), *FPaths::GetExtension(FileName, true)),
			TEXT("unsupported_format")));
	}
	// The 120 seconds cover the status polling after the PUT, not the transfer.
	return FTeskuTextureApi(Client, CancelFlag).UploadSigned(FTeskuTextureApi::StudioUploadsRoute(), Bytes, FileName, ContentType, 120.0);
}
