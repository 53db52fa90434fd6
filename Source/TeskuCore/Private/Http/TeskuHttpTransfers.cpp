// The client's transfers that are not plain JSON requests: multipart and presigned uploads,
// downloads into memory (one or many at once) and downloads streamed to a file.
#include "Http/TeskuHttpClient.h"

#include <atomic>
#include "Dom/JsonObject.h"
#include "HAL/FileManager.h"
#include "Http/TeskuInflatingArchive.h"
#include "Jobs/TeskuParallel.h"
#include "Misc/Guid.h"
#include "Misc/Paths.h"
#include "TeskuGzipInflater.h"
#include "TeskuLog.h"

namespace
{
	// Utf8.Length() counts bytes without the terminator, so no zero byte slips into a body; a text
	// of "é" adds two bytes.
	void AppendUtf8(TArray<uint8>& Out, const FString& Text)
	{
		const FTCHARToUTF8 Utf8(*Text, Text.Len());
		Out.Append(reinterpret_cast<const uint8*>(Utf8.Get()), Utf8.Length());
	}

	/** A file name as it may stand in a part header: quotes and line breaks would end it early. */
	FString CleanFileName(const FString& FileName)
	{
		FString Clean;
		for (const TCHAR Char : FileName)
		{
			if (Char != TEXT('"') && Char != TEXT('\r') && Char != TEXT('\n')) { Clean.AppendChar(Char); }
		}
		return Clean;
	}
}

// Sends one file as a hand-built multipart body and reads the answer as a JSON object. The body is
// assembled in memory, so the file is held twice during the call.
TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> FTeskuHttpClient::PostMultipartFile(const FString& Path, const FString& FieldName,
	const FString& FileName, const TArray<uint8>& Bytes, const FString& ContentType, const FTeskuRequestOptions& Options) const
{
	// The boundary must not occur inside Bytes, or the server would cut the file there. The 32
	// random hex digits make that practically impossible, so Bytes is not searched.
	const FString Boundary = TEXT("----TeskuFormBoundary") + FGuid::NewGuid().ToString(EGuidFormats::Digits);
	FSendSpec Spec;
	Spec.Verb = TEXT("POST");
	Spec.Url = Url(Path);
	Spec.MaxBodyBytes = MaxJsonBodyBytes;
	Spec.Headers.Add(TEXT("Content-Type"), TEXT("multipart/form-data; boundary=") + Boundary);
	TValueOrError<void, FTeskuError> Key = AddKey(Spec);
	if (Key.HasError()) { return MakeError(Key.StealError()); }
	AppendUtf8(Spec.Body, FString::Printf(TEXT("--%s\r\nContent-Disposition: form-data; name=\"%s\"; filename=\"%s\"\r\nContent-Type: %s\r\n\r\n"),
		*Boundary, *FieldName, *CleanFileName(FileName), *ContentType));
	Spec.Body.Append(Bytes);
	// The line break before the boundary belongs to the delimiter, not to the file, and the two
	// closing dashes mark the last part.
	AppendUtf8(Spec.Body, FString::Printf(TEXT("\r\n--%s--\r\n"), *Boundary));

	TValueOrError<FTeskuHttpResponse, FTeskuError> Response = Send(Spec, Options);
	if (Response.HasError()) { return MakeError(Response.StealError()); }
	return ParseJsonObject(Response.GetValue().BodyAsString());
}

TValueOrError<void, FTeskuError> FTeskuHttpClient::PutPresigned(const FString& InUrl, const TArray<uint8>& Bytes, const TMap<FString, FString>& Headers,
	const FTeskuRequestOptions& Options) const
{
	FSendSpec Spec;
	Spec.Verb = TEXT("PUT");
	Spec.Url = InUrl;
	// Exactly the presign answer's headers (the storage may have signed them); never the key.
	Spec.Headers = Headers;
	Spec.Body = Bytes;
	TValueOrError<FTeskuHttpResponse, FTeskuError> Response = Send(Spec, Options);
	if (Response.HasError()) { return MakeError(Response.StealError()); }
	return MakeValue();
}

TValueOrError<TArray<uint8>, FTeskuError> FTeskuHttpClient::DownloadBytes(const FString& InUrl, bool bSendKey, const FTeskuRequestOptions& Options) const
{
	FSendSpec Spec;
	Spec.Verb = TEXT("GET");
	Spec.Url = InUrl;
	if (bSendKey)
	{
		TValueOrError<void, FTeskuError> Key = AddKey(Spec);
		if (Key.HasError()) { return MakeError(Key.StealError()); }
	}
	TValueOrError<FTeskuHttpResponse, FTeskuError> Response = Send(Spec, Options);
	if (Response.HasError()) { return MakeError(Response.StealError()); }
	TArray<uint8> Body = MoveTemp(Response.GetValue().Body);
	// The bytes decide, not a response header, so a stored .gz object is inflated as well.
	if (!FTeskuGzipInflater::IsGzip(Body.GetData(), Body.Num()))
	{
		// zlib-wrapped and stored bodies are kept as they came.
		return MakeValue(MoveTemp(Body));
	}

	// A request with its own cap holds the inflated picture to it too.
	return InflateGzip(Body, Options.MaxBodyBytes > 0 ? BodyCap(Options) : MaxInflatedBytes);
}

// Inflates a whole gzip body in one Feed, collecting the output through the callback. MaxBytes is
// needed because a small body can inflate to a very large one.
TValueOrError<TArray<uint8>, FTeskuError> FTeskuHttpClient::InflateGzip(const TArray<uint8>& Body, int64 MaxBytes)
{
	TArray<uint8> Inflated;
	bool bTooLarge = false;
	FTeskuGzipInflater Inflater;
	FString Error;
	const bool bFed = Inflater.Feed(Body.GetData(), Body.Num(), [&Inflated, &bTooLarge, MaxBytes](const uint8* Data, int64 Num)
		{
			// Checked before the append, so Inflated never grows past the cap. With MaxBytes 100
			// and 90 bytes held, a piece of 10 is taken and one of 11 stops the feed.
			if ((int64)Inflated.Num() + Num > MaxBytes)
			{
				bTooLarge = true;
				return false;
			}
			Inflated.Append(Data, (int32)Num);
			return true;
		}, Error);
	// Asked before bFed, because a feed stopped by the cap would otherwise be reported as a broken
	// body and lose its own error code.
	if (bTooLarge)
	{
		FTeskuError TooLarge = FTeskuError::Network(FString::Printf(TEXT("The download inflates to more than %lld MiB."), MaxBytes / (1024 * 1024)));
		TooLarge.Code = TooLargeCode();
		return MakeError(MoveTemp(TooLarge));
	}
	// A body that stops inside its gzip stream is as broken as one that does not inflate.
	if (!bFed || !Inflater.IsComplete()) { return MakeError(FTeskuError::Network(TEXT("Could not decompress the download."))); }
	return MakeValue(MoveTemp(Inflated));
}

// All or nothing: one failed entry fails the whole call and the other results are discarded,
// though the remaining downloads are still attempted first. OutFailedKey is written only on
// failure.
TValueOrError<TMap<FString, TArray<uint8>>, FTeskuError> FTeskuHttpClient::DownloadMany(const TMap<FString, FString>& Urls,
	const FTeskuRequestOptions& Options, FString* OutFailedKey) const
{
	TMap<FString, TArray<uint8>> Downloads;
	if (Urls.Num() == 0) { return MakeValue(MoveTemp(Downloads)); }

	TArray<FString> Keys;
	TArray<FString> Addresses;
	for (const TPair<FString, FString>& Entry : Urls)
	{
		Keys.Add(Entry.Key);
		Addresses.Add(Entry.Value);
	}
	using FSlot = TValueOrError<TArray<uint8>, FTeskuError>;
	TArray<TOptional<FSlot>> Slots;
	// Sized before the workers start: each download writes to its own element and the array never
	// reallocates, so no lock is needed.
	Slots.SetNum(Keys.Num());
	std::atomic<int32> NextIndex{0};
	// Captures locals by reference, so RunInParallel has to return only after its workers are
	// done.
	auto Work = [this, &Addresses, &Slots, &NextIndex, &Options](int32)
	{
		for (;;)
		{
			// Hands each index to one worker. With three addresses the draws 0, 1 and 2 download,
			// and a draw of 3 or more ends that worker.
			const int32 Index = NextIndex.fetch_add(1);
			if (Index >= Addresses.Num()) { return; }
			Slots[Index].Emplace(DownloadBytes(Addresses[Index], false, Options));
		}
	};

	// The calling thread is one of the workers.
	UE::Tesku::RunInParallel(FMath::Min(Keys.Num(), DownloadWorkers), TEXT("TeskuDownload"), Work);

	// Goes by entry order, not by time: if entries 1 and 3 both failed, entry 1 is reported even
	// when 3 failed earlier.
	for (int32 Index = 0; Index < Keys.Num(); ++Index)
	{
		if (!Slots[Index].IsSet())
		{
			if (OutFailedKey) { *OutFailedKey = Keys[Index]; }
			return MakeError(FTeskuError::Network(TEXT("The download did not start.")));
		}
		if (Slots[Index]->HasError())
		{
			if (OutFailedKey) { *OutFailedKey = Keys[Index]; }
			return MakeError(Slots[Index]->StealError());
		}
		Downloads.Add(Keys[Index], Slots[Index]->StealValue());
	}
	return MakeValue(MoveTemp(Downloads));
}

// Streams into a .part file and moves it to DestPath only after the transfer, the archive and the
// size have been checked, so an unfinished download never stands under the final name.
TValueOrError<void, FTeskuError> FTeskuHttpClient::DownloadToFile(const FString& InUrl, const FString& DestPath, TFunction<void(int64, int64)> OnProgress,
	const FTeskuRequestOptions& Options) const
{
	IFileManager& FileManager = IFileManager::Get();
	const FString PartPath = DestPath + TEXT(".part");
	FileManager.MakeDirectory(*FPaths::GetPath(DestPath), true);
	FileManager.Delete(*PartPath, false, true, true);

	const TSharedRef<FTeskuInflatingArchive> Archive = MakeShared<FTeskuInflatingArchive>(PartPath);
	if (Archive->HadError())
	{
		FileManager.Delete(*PartPath, false, true, true);
		return MakeError(FTeskuError::Network(Archive->ErrorMessage()));
	}

	FSendSpec Spec;
	Spec.Verb = TEXT("GET");
	Spec.Url = InUrl;
	Spec.ResponseStream = Archive;
	Spec.OnProgress = MoveTemp(OnProgress);
	FTeskuRequestOptions FileOptions = Options;
	FileOptions.TimeoutSeconds = FMath::Max(FileOptions.TimeoutSeconds, MinDownloadTimeoutSeconds);
	// A second attempt would append to what the archive already took from the first, and the
	// archive cannot start over.
	FileOptions.bRetry = false;

	TValueOrError<FTeskuHttpResponse, FTeskuError> Response = Send(Spec, FileOptions);
	// Send has detached the archive from the request, so nothing writes into it from here on.
	const bool bFinished = Archive->Finish();
	// Used only after Finish has closed the writer, since some platforms refuse to delete an open
	// file.
	auto Fail = [&FileManager, &PartPath](FTeskuError Error) -> TValueOrError<void, FTeskuError>
	{
		FileManager.Delete(*PartPath, false, true, true);
		return MakeError(MoveTemp(Error));
	};
	// Comes first because a cancelled transfer can also leave a gzip stream cut short, and that
	// message would hide the cancellation.
	if (Response.HasError() && Response.GetError().Kind == ETeskuErrorKind::Cancelled) { return Fail(Response.StealError()); }
	// The archive's own message says more than the transfer it stopped.
	if (!bFinished) { return Fail(FTeskuError::Network(Archive->ErrorMessage())); }
	if (Response.HasError()) { return Fail(Response.StealError()); }
	// Counts bytes after inflating, so a gzip stream with no content is empty too.
	if (Archive->BytesWritten() == 0) { return Fail(FTeskuError::Network(TEXT("The download was empty."))); }
	if (!FileManager.Move(*DestPath, *PartPath, true, true, false, true))
	{
		return Fail(FTeskuError::Network(FString::Printf(TEXT("Could not move the download into place: %s"), *DestPath)));
	}
	UE_LOG(LogTesku, Verbose, TEXT("Downloaded %lld bytes%s to %s"), Archive->BytesWritten(), Archive->WasGzip() ? TEXT(" (inflated)") : TEXT(""), *DestPath);
	return MakeValue();
}
