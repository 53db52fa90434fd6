// Finding in the library by words, a picture or both ("find_in_library"), the last find kept on
// the service, the rows tools remember and the word search over the projects cache.
#include "Api/TeskuApiJson.h"
#include "Api/TeskuLibraryApi.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HAL/FileManager.h"
#include "Http/TeskuHttpClient.h"
#include "Jobs/TeskuJobContext.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Services/TeskuLibraryService.h"
#include "Settings/TeskuConfig.h"
#include "Storage/TeskuStorage.h"

namespace
{
	// Shared by the check before the job and by both checks inside it. It names the limit in
	// words, so it has to follow FindImageMaxBytes.
	const TCHAR* const ImageTooLarge = TEXT("Images must be 5 MB or smaller.");

	// Gives all image problems the same code, so a caller can recognise them without reading the
	// message.
	FTeskuError InvalidImage(const FString& Message) { return FTeskuError::Service(Message, TEXT("invalid_image")); }

	/** A failed service search as the find reports it; a cancel or a refused key stays as it came. */
	FTeskuError SearchFailure(FTeskuError Error)
	{
		if (Error.Kind == ETeskuErrorKind::Cancelled || Error.Kind == ETeskuErrorKind::Auth) { return Error; }
		return FTeskuError::Service(FString::Printf(TEXT("Library search failed: %s"), *Error.Message), TEXT("search_failed"));
	}

	TSharedPtr<FJsonValue> FindTextOrNull(const FString& Text)
	{
		return Text.IsEmpty() ? TSharedPtr<FJsonValue>(MakeShared<FJsonValueNull>()) : MakeShared<FJsonValueString>(Text);
	}

	// Decides which rows the summary counts as close. A row without a verdict, or with another
	// one, counts as weaker.
	bool IsCloseRow(const TSharedPtr<FJsonObject>& Row)
	{
		FString Verdict;
		return Row.IsValid() && Row->TryGetStringField(TEXT("verdict"), Verdict)
			&& (Verdict.Equals(TEXT("match"), ESearchCase::IgnoreCase) || Verdict.Equals(TEXT("possible"), ESearchCase::IgnoreCase));
	}

	/** The id a row's picture is filed under: its material, its mesh, else its first library record. */
	FString ThumbnailIdOf(const TSharedPtr<FJsonObject>& Row)
	{
		// The first key with a value wins. The same function picks the id for downloading and for
		// looking up afterwards, so both use the same name.
		for (const TCHAR* Key : {TEXT("pbr_asset_id"), TEXT("mesh_asset_id")})
		{
			const FString Id = UE::Tesku::Api::PlainText(Row, Key);
			if (!Id.IsEmpty()) { return Id; }
		}
		const TArray<TSharedPtr<FJsonValue>>* Ids = UE::Tesku::Api::ArrayField(Row, TEXT("library_asset_ids"));
		return Ids && Ids->Num() > 0 ? UE::Tesku::Api::PlainText((*Ids)[0]) : FString();
	}

	// Picks the singular for exactly one: 1 gives "1 close match", 0 gives "0 close matches".
	FString Counted(int32 Count, const TCHAR* One, const TCHAR* Many) { return FString::Printf(TEXT("%d %s"), Count, Count == 1 ? One : Many); }
}

TValueOrError<void, FTeskuError> FTeskuLibraryService::CheckFindImage(const FString& ImagePath)
{
	// No path means a search by words only, so this is a success and not an error.
	if (ImagePath.IsEmpty()) { return MakeValue(); }
	IFileManager& Files = IFileManager::Get();
	if (!Files.FileExists(*ImagePath)) { return MakeError(InvalidImage(FString::Printf(TEXT("No such file: %s"), *ImagePath))); }
	// The extension keeps its dot and is lowered, so "Photo.PNG" is compared as ".png". Only the
	// name is checked here, not the content.
	const FString Extension = FPaths::GetExtension(ImagePath, true).ToLower();
	if (Extension != TEXT(".png") && Extension != TEXT(".jpg") && Extension != TEXT(".jpeg") && Extension != TEXT(".webp"))
	{
		return MakeError(InvalidImage(
			FString::Printf(TEXT("Unsupported image format: %s. Use a .png, .jpg or .webp file."), Extension.IsEmpty() ? TEXT("<none>") : *Extension)));
	}
	if (Files.FileSize(*ImagePath) > FindImageMaxBytes) { return MakeError(InvalidImage(ImageTooLarge)); }
	return MakeValue();
}

// Checks the input on the caller's side and then starts a job that searches, cuts the rows,
// optionally fetches pictures and stores the find on the service. Bad input is returned at once
// and starts no job.
FTeskuLibraryService::FJobResult FTeskuLibraryService::FindInLibrary(const FString& Query, const FString& ImagePath, const TArray<FString>& Kinds, int32 Limit,
	bool bFetchThumbnails, bool bWholeLibrary)
{
	TArray<FString> Words;
	// Splitting at white space and joining with single blanks turns "  red   chair " into "red
	// chair", and a query of blanks into an empty one.
	Query.ParseIntoArrayWS(Words);
	const FString Normalised = FString::Join(Words, TEXT(" "));
	const FString Image = ImagePath.TrimStartAndEnd();
	if (Normalised.IsEmpty() && Image.IsEmpty())
	{
		return MakeError(FTeskuError::Service(TEXT("Describe the object, pick an image of it, or both."), TEXT("nothing_to_search")));
	}
	TValueOrError<void, FTeskuError> Checked = CheckFindImage(Image);
	if (Checked.HasError()) { return MakeError(Checked.StealError()); }
	TValueOrError<FTeskuEffectiveSettings, FTeskuError> Session = FTeskuConfig::OpenSession(true, bFetchThumbnails);
	if (Session.HasError()) { return MakeError(Session.StealError()); }
	EnsureCacheLoaded();

	TArray<FString> Filter;
	for (const FString& Kind : Kinds)
	{
		// Unknown kinds are dropped without an error, and repeats are kept once. If nothing is
		// left, the filter is empty and the result reports "kinds" as null.
		const bool bKnown = Kind == TEXT("MESH") || Kind == TEXT("GENERATED_3D") || Kind == FTeskuLibraryApi::LibraryKindPbr();
		if (bKnown && !Filter.Contains(Kind)) { Filter.Add(Kind); }
	}
	// A limit of 0 or less becomes 1, and one above FindMaxResults becomes FindMaxResults.
	const int32 Kept = FMath::Clamp(Limit, 1, FindMaxResults);

	const TSharedPtr<FJsonObject> Params = MakeShared<FJsonObject>();
	Params->SetStringField(TEXT("query"), Normalised);
	Params->SetStringField(TEXT("image"), Image);
	Params->SetArrayField(TEXT("kinds"), UE::Tesku::Api::StringValues(Filter));
	Params->SetNumberField(TEXT("limit"), Kept);
	return FTeskuJobManager::Get().Start(TEXT("find_in_library"), Params, FindBusyKey(), FindBusyMessage(), TEXT("Searching the Tesku library..."),
		[Settings = Session.StealValue(), Normalised, Image, Filter, Kept, bFetchThumbnails, bWholeLibrary](
			FTeskuJobContext& Context) -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>
		{
			const FTeskuHttpClient Client(Settings.ApiKey, Settings.ApiEndpoint);
			const FTeskuRequestOptions Options = UE::Tesku::Api::RequestOptions(true, Context.CancelFlag());
			const FTeskuStorage Storage = Settings.Storage();

			TArray<uint8> Bytes;
			if (!Image.IsEmpty())
			{
				// The file may have grown since it was checked; what is sent is what counts.
				if (IFileManager::Get().FileSize(*Image) > FindImageMaxBytes) { return MakeError(InvalidImage(ImageTooLarge)); }
				// An empty file is refused too. Otherwise SearchMerged would see no bytes and
				// leave out the image search without a word.
				if (!FFileHelper::LoadFileToArray(Bytes, *Image) || Bytes.Num() == 0)
				{
					return MakeError(InvalidImage(FString::Printf(TEXT("Could not read the image: %s"), *Image)));
				}
				// The file can still grow between the size check and the read, so the bytes that
				// were really loaded are measured as well.
				if (Bytes.Num() > FindImageMaxBytes) { return MakeError(InvalidImage(ImageTooLarge)); }
			}
			const TCHAR* Searching = Image.IsEmpty() ? TEXT("Searching the Tesku library...")
				: Normalised.IsEmpty() ? TEXT("Searching the Tesku library by image...") : TEXT("Searching the Tesku library by text and image...");
			Context.Progress(Searching, 0.2f);

			TValueOrError<TArray<TSharedPtr<FJsonObject>>, FTeskuError> Searched =
				SearchMerged(Settings, Normalised, Bytes, FPaths::GetCleanFilename(Image), Filter, Options);
			if (Searched.HasError()) { return MakeError(Searched.StealError()); }
			TArray<TSharedPtr<FJsonObject>> Rows = Searched.StealValue();
			// The cut comes after merging and judging, so the limit applies to the joined list and
			// not to the text or image rows separately.
			if (Rows.Num() > Kept) { Rows.SetNum(Kept); }

			// One strength per row in the same order, worked out from the rows left after the cut.
			// Rows must not be reordered before the loop below has written them.
			const TArray<double> Strengths = MatchStrengths(Rows);
			int32 Close = 0;
			for (int32 Index = 0; Index < Rows.Num(); ++Index)
			{
				Rows[Index]->SetNumberField(TEXT("match_strength"), Strengths[Index]);
				if (IsCloseRow(Rows[Index])) { ++Close; }
			}

			// Without this option the rows get no "thumbnail_path" at all, which is different from
			// a null path.
			if (bFetchThumbnails)
			{
				TArray<FPicture> Pictures;
				for (const TSharedPtr<FJsonObject>& Row : Rows)
				{
					const FString Id = ThumbnailIdOf(Row);
					if (!Id.IsEmpty()) { Pictures.Emplace(Id, UE::Tesku::Api::PlainText(Row, TEXT("thumbnail_url"))); }
				}
				// Only pictures that are not stored yet are downloaded.
				DownloadThumbnails(Client, MissingThumbnails(Pictures, Storage), Storage, Context, true);
				for (const TSharedPtr<FJsonObject>& Row : Rows)
				{
					const FString Id = ThumbnailIdOf(Row);
					// The path is looked up again after the download, so a picture that could not
					// be fetched ends up as null and does not fail the find.
					Row->SetField(TEXT("thumbnail_path"), FindTextOrNull(Id.IsEmpty() ? FString() : FindThumbnail(Storage, Id)));
				}
			}

			// The fields of the last find are replaced together in one main-thread call. The
			// serial goes up and Changed() comes last, so a listener sees the new rows with their
			// own query and image.
			TValueOrError<void, FTeskuError> Stored = Context.OnMainVoid([&Rows, &Normalised, &Image, bWholeLibrary]() -> TValueOrError<void, FTeskuError>
				{
					FTeskuLibraryService& Service = FTeskuLibraryService::Get();
					// Copies the pointers and not the rows: the service and the job's result share
					// the same JSON objects, so a later edit to a row shows in both.
					Service.FindResults = Rows;
					Service.FindQuery = Normalised;
					Service.FindImage = Image;
					Service.bFindWholeLibrary = bWholeLibrary;
					++Service.FindSerial;
					Service.Changed();
					return MakeValue();
				});
			if (Stored.HasError()) { return MakeError(Stored.StealError()); }

			// With 12 rows of which 3 are close, this reads "Found 3 close matches and 9 weaker
			// results."
			const FString Message = FString::Printf(TEXT("Found %s and %s."), *Counted(Close, TEXT("close match"), TEXT("close matches")),
				*Counted(Rows.Num() - Close, TEXT("weaker result"), TEXT("weaker results")));
			Context.Progress(Message, 1.0f);
			Context.Info(Message);

			// The limits travel with the rows, so a reader of the result can weigh the scores
			// without knowing these constants.
			const TSharedPtr<FJsonObject> Thresholds = MakeShared<FJsonObject>();
			Thresholds->SetNumberField(TEXT("match_image"), FindMatchImage);
			Thresholds->SetNumberField(TEXT("possible_image"), FindPossibleImage);
			Thresholds->SetNumberField(TEXT("text_agrees"), FindTextAgrees);
			Thresholds->SetNumberField(TEXT("text_only"), FindTextOnly);
			Thresholds->SetNumberField(TEXT("image_only"), FindImageOnly);
			TArray<TSharedPtr<FJsonValue>> Results;
			for (const TSharedPtr<FJsonObject>& Row : Rows) { Results.Add(MakeShared<FJsonValueObject>(Row)); }

			const TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
			Result->SetField(TEXT("query"), FindTextOrNull(Normalised));
			Result->SetField(TEXT("image"), FindTextOrNull(Image));
			if (Filter.Num() == 0) { Result->SetField(TEXT("kinds"), MakeShared<FJsonValueNull>()); }
			else { Result->SetArrayField(TEXT("kinds"), UE::Tesku::Api::StringValues(Filter)); }
			Result->SetArrayField(TEXT("results"), Results);
			Result->SetObjectField(TEXT("thresholds"), Thresholds);
			Result->SetNumberField(TEXT("close"), Close);
			// The number of rows after the cut, not the number the service found.
			Result->SetNumberField(TEXT("count"), Rows.Num());
			return MakeValue(Result);
		});
}

// Runs the text search, the image search or both, then merges and judges the rows. If either
// search fails the whole call fails, so a caller never takes half an answer for a full one.
TValueOrError<TArray<TSharedPtr<FJsonObject>>, FTeskuError> FTeskuLibraryService::SearchMerged(const FTeskuEffectiveSettings& Settings, const FString& Query,
	const TArray<uint8>& ImageBytes, const FString& ImageName, const TArray<FString>& Kinds, const FTeskuRequestOptions& Options)
{
	const FTeskuHttpClient Client(Settings.ApiKey, Settings.ApiEndpoint);
	const FTeskuLibraryApi Api(Client);
	TArray<TSharedPtr<FJsonObject>> TextRows;
	TArray<TSharedPtr<FJsonObject>> ImageRows;
	if (!Query.IsEmpty())
	{
		// Asks for the most rows the service gives, whatever the caller's limit, so that merging
		// has as much as possible to work with.
		TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer = Api.SearchText(Query, Kinds, FTeskuLibraryApi::SearchLimitMax, Options);
		if (Answer.HasError()) { return MakeError(SearchFailure(Answer.StealError())); }
		TextRows = FTeskuLibraryApi::SearchRows(Answer.GetValue());
	}
	if (ImageBytes.Num() > 0)
	{
		// The image search takes no kinds. The filter is therefore passed on to MergeSearchRows
		// below.
		TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer = Api.SearchImage(ImageBytes, ImageName, FTeskuLibraryApi::SearchLimitMax, Options);
		if (Answer.HasError()) { return MakeError(SearchFailure(Answer.StealError())); }
		ImageRows = FTeskuLibraryApi::SearchRows(Answer.GetValue());
	}
	TArray<TSharedPtr<FJsonObject>> Rows = MergeSearchRows(TextRows, ImageRows, Kinds);
	// The flags say which searches were asked for, not which ones returned rows: a text search
	// without hits still counts as one.
	JudgeSearchResults(Rows, !Query.IsEmpty(), ImageBytes.Num() > 0);
	return MakeValue(MoveTemp(Rows));
}

TValueOrError<TArray<TSharedPtr<FJsonObject>>, FTeskuError> FTeskuLibraryService::SearchByMeaning(const FTeskuEffectiveSettings& Settings, const FString& Query,
	const TArray<FString>& Kinds, const FTeskuRequestOptions& Options)
{
	// With no image bytes the image branch of SearchMerged is skipped, so the rows are judged on
	// text alone.
	return SearchMerged(Settings, Query, TArray<uint8>(), FString(), Kinds, Options);
}

// Forgets the last find but not the rows kept by RememberSearchRows. The serial goes up here too,
// so clearing counts as a change like a new find does.
void FTeskuLibraryService::ClearFind()
{
	FindResults.Empty();
	FindQuery.Empty();
	FindImage.Empty();
	++FindSerial;
	Changed();
}

void FTeskuLibraryService::RememberSearchRows(const TArray<TSharedPtr<FJsonObject>>& Rows)
{
	for (const TSharedPtr<FJsonObject>& Row : Rows)
	{
		// Each row goes to the front, so the newest is first and a batch ends up reversed: A and B
		// added to X give B, A, X.
		if (Row.IsValid()) { RememberedRows.Insert(Row, 0); }
	}
	// The oldest rows are at the end, so shortening the array drops those first.
	if (RememberedRows.Num() > RememberedRowsLimit) { RememberedRows.SetNum(RememberedRowsLimit); }
}

// Answers from the projects cache alone, without a search request to the service.
TSharedPtr<FJsonObject> FTeskuLibraryService::SearchLocal(const FString& Query)
{
	EnsureCacheLoaded();
	if (!bDownloadedKnown) { RefreshDownloaded(); }
	TArray<FString> ProjectIds;
	// ProjectIds is filled alongside Found, so the same index names the project of a match. The
	// asset pointers lead into the cache and are used only within this call.
	const TArray<const FTeskuAssetModel*> Found = Cache.SearchLocal(Query, 0, &ProjectIds);
	TArray<TSharedPtr<FJsonValue>> Matches;
	for (int32 Index = 0; Index < Found.Num(); ++Index)
	{
		const FTeskuAssetModel& Asset = *Found[Index];
		const TSharedPtr<FJsonObject> Match = MakeShared<FJsonObject>();
		Match->SetStringField(TEXT("asset_id"), Asset.AssetId);
		Match->SetStringField(TEXT("name"), Asset.Name);
		Match->SetStringField(TEXT("project_id"), ProjectIds.IsValidIndex(Index) ? ProjectIds[Index] : FString());
		Match->SetBoolField(TEXT("minted"), Asset.IsMinted());
		// Relies on the set of downloaded ids, which is why it is refreshed above when it is not
		// known yet.
		Match->SetBoolField(TEXT("downloaded"), Downloaded.Contains(Asset.AssetId));
		Matches.Add(MakeShared<FJsonValueObject>(Match));
	}
	const TSharedPtr<FJsonObject> Answer = MakeShared<FJsonObject>();
	Answer->SetStringField(TEXT("query"), Query);
	Answer->SetArrayField(TEXT("matches"), Matches);
	return Answer;
}
