// The download group of the library API: which files the service offers for library assets and
// where to fetch them.
#include "Api/TeskuLibraryApi.h"

#include "Api/TeskuApiRead.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Http/TeskuHttpClient.h"
#include "Storage/TeskuDiagnostics.h"

namespace
{
	/** Records the files of one "assets" row of a resolution answer. */
	void ReadAssetFiles(const TSharedPtr<FJsonObject>& Row, TMap<FString, FTeskuAssetFiles>& OutFiles)
	{
		const FString AssetId = TeskuApiRead::PlainText(Row, TEXT("asset_id"));
		// An id whose row has no files array gets no entry, while an empty array still gets one.
		// This lets a caller tell an asset that was not resolved from one that has no files.
		if (AssetId.IsEmpty() || TeskuApiRead::ArrayField(Row, TEXT("files")) == nullptr) { return; }

		// A second row for the same id adds to the first entry instead of replacing it.
		FTeskuAssetFiles& Files = OutFiles.FindOrAdd(AssetId);
		for (const TSharedPtr<FJsonObject>& File : TeskuApiRead::Objects(Row, TEXT("files")))
		{
			const FString Role = TeskuApiRead::PlainText(File, TEXT("role"));
			const FString Url = TeskuApiRead::PlainText(File, TEXT("download_url"));
			if (Role == FTeskuLibraryApi::UsdzRole() || Role == FTeskuLibraryApi::BasicUsdzRole())
			{
				// Set for either package role, even when the file has no link. UsdzUrl takes the
				// full role's link alone, so an asset with just the basic package has bHasPackage
				// true and UsdzUrl empty.
				Files.bHasPackage = true;
				if (Role == FTeskuLibraryApi::UsdzRole() && !Url.IsEmpty() && Files.UsdzUrl.IsEmpty()) { Files.UsdzUrl = Url; }
			}
			else if (Role == FTeskuLibraryApi::TextureRole() && !Url.IsEmpty())
			{
				const FString Pass = TeskuApiRead::PlainText(File, TEXT("pass"));
				// The first link for a pass is kept; a later file for the same pass is ignored.
				if (!Pass.IsEmpty() && !Files.Maps.Contains(Pass)) { Files.Maps.Add(Pass, Url); }
			}
		}
	}

	/** Records the service's per-asset errors; a later row for an id replaces the earlier text. */
	void ReadAssetErrors(const TSharedPtr<FJsonObject>& Answer, TMap<FString, FString>& OutErrors)
	{
		for (const TSharedPtr<FJsonObject>& Row : TeskuApiRead::Objects(Answer, TEXT("errors")))
		{
			const FString AssetId = TeskuApiRead::PlainText(Row, TEXT("asset_id"));
			if (AssetId.IsEmpty()) { continue; }
			FString Text = FTeskuDiagnostics::CapText(TeskuApiRead::FirstString(Row, {TEXT("code"), TEXT("message")}));
			// An error row without any text still gets an entry, so the id does not vanish from
			// the report.
			OutErrors.Add(AssetId, Text.IsEmpty() ? FString(TEXT("unknown error")) : MoveTemp(Text));
		}
	}
}

TValueOrError<TMap<FString, FTeskuAssetFiles>, FTeskuError> FTeskuLibraryApi::FetchAssetFiles(const TArray<FString>& AssetIds,
	const FTeskuRequestOptions& Options, TMap<FString, FString>* OutErrors) const
{
	TMap<FString, FTeskuAssetFiles> Files;
	TMap<FString, FString> Errors;
	// Ids are sent in slices of at most DownloadBatchLimit, and the answers are merged into one
	// map. An empty list sends no request and returns an empty map.
	for (int32 Start = 0; Start < AssetIds.Num(); Start += DownloadBatchLimit)
	{
		TArray<FString> Batch;
		for (int32 Index = Start; Index < FMath::Min(Start + DownloadBatchLimit, AssetIds.Num()); ++Index) { Batch.Add(AssetIds[Index]); }
		const TSharedPtr<FJsonObject> Body = MakeShared<FJsonObject>();
		Body->SetArrayField(TEXT("asset_ids"), UE::Tesku::Api::StringValues(Batch));

		TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer = Client.JsonRequest(TEXT("POST"), TEXT("/assets/download"), Body, Options);
		// Earlier batches are dropped with the failure: the caller gets all of the answer or none.
		if (Answer.HasError()) { return MakeError(Answer.StealError()); }
		for (const TSharedPtr<FJsonObject>& Row : TeskuApiRead::Objects(Answer.GetValue(), TEXT("assets"))) { ReadAssetFiles(Row, Files); }
		ReadAssetErrors(Answer.GetValue(), Errors);
	}
	// The caller's map is replaced, not added to, and it is left untouched when a request failed.
	if (OutErrors != nullptr) { *OutErrors = MoveTemp(Errors); }
	return MakeValue(MoveTemp(Files));
}

TValueOrError<TMap<FString, FString>, FTeskuError> FTeskuLibraryApi::FetchDownloadUrls(const TArray<FString>& AssetIds, const FTeskuRequestOptions& Options,
	TMap<FString, FString>* OutErrors) const
{
	TMap<FString, FString> Errors;
	// Errors are gathered locally even if the caller passed no map, because the check further down
	// needs them.
	TValueOrError<TMap<FString, FTeskuAssetFiles>, FTeskuError> Files = FetchAssetFiles(AssetIds, Options, &Errors);
	if (Files.HasError()) { return MakeError(Files.StealError()); }

	TMap<FString, FString> Urls;
	for (const TPair<FString, FTeskuAssetFiles>& Pair : Files.GetValue())
	{
		if (!Pair.Value.UsdzUrl.IsEmpty()) { Urls.Add(Pair.Key, Pair.Value.UsdzUrl); }
	}
	// Copied, not moved, since the messages are still read below. It is also filled before the
	// possible failure, so the caller has the reasons per asset in that case too.
	if (OutErrors != nullptr) { *OutErrors = Errors; }

	// Partial success counts as success: with one link and one error the link is returned. Only
	// when no link came back and the service gave errors does the call fail, with the texts joined
	// as "id: text; id: text". No links and no errors gives an empty map.
	if (Urls.Num() == 0 && Errors.Num() > 0)
	{
		TArray<FString> Failures;
		for (const TPair<FString, FString>& Pair : Errors) { Failures.Add(Pair.Key + TEXT(": ") + Pair.Value); }
		return MakeError(FTeskuError::Service(TEXT("Download resolve failed: ") + FString::Join(Failures, TEXT("; ")), TEXT("download_resolve_failed")));
	}
	return MakeValue(MoveTemp(Urls));
}

// Finds one package link by trying three sources in order: the full package in the asset's detail,
// the basic package in the same detail, then the download endpoint. bOutMinted can become true for
// the first source alone; the other two leave it false.
TValueOrError<FString, FTeskuError> FTeskuLibraryApi::FetchUsdzDownloadUrl(const FString& AssetId, bool& bOutMinted, const FTeskuRequestOptions& Options) const
{
	bOutMinted = false;
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Detail = FetchAssetDetail(AssetId, UsdzRole(), Options);
	// The service refusing the detail is no verdict on the package; anything else (the network,
	// a time-out, a cancel) would fail the resolution just the same.
	if (Detail.HasError() && Detail.GetError().Kind != ETeskuErrorKind::Api) { return MakeError(Detail.StealError()); }

	if (Detail.HasValue())
	{
		const FString Usdz = UsdzLinkOf(Detail.GetValue(), UsdzRole());
		if (!Usdz.IsEmpty())
		{
			bOutMinted = MintStateFromDetail(Detail.GetValue()) == FTeskuAssetModel::MintedState();
			return MakeValue(Usdz);
		}
		const FString Basic = UsdzLinkOf(Detail.GetValue(), BasicUsdzRole());
		if (!Basic.IsEmpty()) { return MakeValue(Basic); }
	}

	// No error map is needed here: with a single id, a service error without a link already comes
	// back as the failure of this call.
	TValueOrError<TMap<FString, FString>, FTeskuError> Urls = FetchDownloadUrls({AssetId}, Options, nullptr);
	if (Urls.HasError()) { return MakeError(Urls.StealError()); }
	if (const FString* Url = Urls.GetValue().Find(AssetId))
	{
		if (!Url->IsEmpty()) { return MakeValue(*Url); }
	}
	return MakeError(FTeskuError::Service(FString::Printf(TEXT("No USD package available for asset %s."), *AssetId), TEXT("no_usd")));
}

// The format name doubles as the key of the package object in the detail. A missing object gives
// an empty string, which FetchUsdzDownloadUrl takes as a sign to try the next source.
FString FTeskuLibraryApi::UsdzLinkOf(const TSharedPtr<FJsonObject>& Detail, const TCHAR* Format)
{
	const TSharedPtr<FJsonObject> Package = TeskuApiRead::ObjectField(Detail, Format);
	if (!Package.IsValid()) { return FString(); }
	return TeskuApiRead::FirstString(Package, {TEXT("download_url"), TEXT("url")});
}

FString FTeskuLibraryApi::MintStateFromDetail(const TSharedPtr<FJsonObject>& Detail)
{
	// The raw status is mapped by the asset model, so the result can be compared with its state
	// names, as FetchUsdzDownloadUrl does.
	return FTeskuAssetModel::MintStateOf(TeskuApiRead::PlainText(Detail, TEXT("enriched_status")));
}
