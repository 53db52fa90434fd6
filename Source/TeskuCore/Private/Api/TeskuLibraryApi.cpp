/*
 * Talks to the service's library endpoints for projects, assets, collections and search, and turns
 * the JSON answers into models or hands them back as they came. Full listings share one page loop:
 * it asks a reader callback for a page, follows the cursor that page gives and stops at a page
 * limit. Ids that go into a path or a project filter are first checked for emptiness. Failures
 * travel back as error values, except in the project graph lookup, which logs them and returns an
 * empty list.
 */
#include "Api/TeskuLibraryApi.h"

#include "Api/TeskuApiJson.h"
#include "Api/TeskuApiRead.h"
#include "Api/TeskuStudioApi.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Http/TeskuHttpClient.h"
#include "TeskuLog.h"

namespace
{
	using FPageReader = TFunctionRef<TValueOrError<void, FTeskuError>(const FString& Cursor, FString& OutNextCursor, bool& bOutHasMore)>;

	FString Enc(const FString& Text)
	{
		return UE::Tesku::Api::Segment(Text);
	}

	// The cursor is joined on with an ampersand, so the path must already carry a query string. An
	// empty cursor asks for the first page and leaves the path as it is.
	FString WithCursor(FString Path, const FString& Cursor)
	{
		if (!Cursor.IsEmpty()) { Path += TEXT("&cursor=") + Enc(Cursor); }
		return Path;
	}

	/** The page trailer: has-more only with a cursor to go on from. */
	void ReadPagination(const TSharedPtr<FJsonObject>& Answer, FString& OutNextCursor, bool& bOutHasMore)
	{
		// Both outputs are reset first, so an answer without a pagination object reads as the last
		// page and nothing is left over from an earlier call.
		OutNextCursor.Empty();
		bOutHasMore = false;
		const TSharedPtr<FJsonObject> Pagination = TeskuApiRead::ObjectField(Answer, TEXT("pagination"));
		if (!Pagination.IsValid()) { return; }
		bOutHasMore = TeskuApiRead::Bool(Pagination, TEXT("has_more")).Get(false);
		OutNextCursor = TeskuApiRead::PlainText(Pagination, TEXT("next_cursor"));
		if (OutNextCursor.IsEmpty()) { bOutHasMore = false; }
	}

	/**
	 * Reads pages from an empty cursor on until the listing ends: no more, no cursor, or a cursor
	 * seen before (so a cycle A, B, A ends too). A listing that still has more after MaxPages is
	 * cut short, and that is an error: the caller must not take part of a listing for all of it.
	 */
	TValueOrError<void, FTeskuError> ReadAllPages(int32 MaxPages, const FString& NeverEndedMessage, FPageReader ReadPage)
	{
		TSet<FString> SeenCursors;
		FString Cursor;
		// The loop has no condition of its own; it ends through one of the returns below. The
		// limit on pages bounds it even when the service keeps giving new cursors.
		for (int32 Page = 1;; ++Page)
		{
			FString Next;
			bool bHasMore = false;
			TValueOrError<void, FTeskuError> Read = ReadPage(Cursor, Next, bHasMore);
			if (Read.HasError()) { return MakeError(Read.StealError()); }
			// This test comes before the page limit, so a listing that ends exactly on the last
			// allowed page succeeds. With MaxPages at 2, a second page without a next cursor is a
			// success, while a second page with a new cursor is an error.
			if (!bHasMore || Next.IsEmpty() || Next == Cursor || SeenCursors.Contains(Next)) { return MakeValue(); }
			if (Page >= MaxPages) { return MakeError(FTeskuError::Api(NeverEndedMessage, 0, FString())); }
			// Next is recorded before it is moved into Cursor, since its text is gone after the
			// move.
			SeenCursors.Add(Next);
			Cursor = MoveTemp(Next);
		}
	}

	/** Rows of the PBR kind, or of no kind at all. */
	bool PassesKindFilter(const TSharedPtr<FJsonObject>& Row)
	{
		const FString Kind = TeskuApiRead::PlainText(Row, TEXT("kind"));
		return Kind.IsEmpty() || Kind == FTeskuLibraryApi::LibraryKindPbr();
	}

	/** Appends the page's library rows whose ids were not taken yet (ids ignore case). */
	void AppendUniqueRows(const TSharedPtr<FJsonObject>& Answer, TSet<FString>& TakenIds, TArray<FTeskuAssetModel>& OutAssets)
	{
		for (const TSharedPtr<FJsonObject>& Row : TeskuApiRead::Objects(Answer, TEXT("data")))
		{
			if (!PassesKindFilter(Row)) { continue; }
			FTeskuAssetModel Asset = FTeskuAssetModel::FromLibraryRow(Row);
			// A row without an id is dropped as well, because nothing could refer to it later. The
			// first row for an id wins and later ones are ignored, even if their other fields
			// differ.
			if (Asset.AssetId.IsEmpty() || TakenIds.Contains(Asset.AssetId)) { continue; }
			TakenIds.Add(Asset.AssetId);
			OutAssets.Add(MoveTemp(Asset));
		}
	}

	/** Every asset row of a paged asset listing, de-duplicated, in the order the pages give. */
	TValueOrError<TArray<FTeskuAssetModel>, FTeskuError> ReadAssetPages(const FTeskuHttpClient& Client, const FString& FirstPage,
		int32 MaxPages, const FString& NeverEndedMessage, const FTeskuRequestOptions& Options)
	{
		TArray<FTeskuAssetModel> Assets;
		TSet<FString> TakenIds;
		// The callback fills Assets and TakenIds by reference, and both live across all pages, so
		// a row repeated on a later page is still recognised. Rows gathered before a failure are
		// dropped with the local array: the caller gets the whole listing or an error.
		TValueOrError<void, FTeskuError> Read = ReadAllPages(MaxPages, NeverEndedMessage,
			[&](const FString& Cursor, FString& OutNext, bool& bOutHasMore) -> TValueOrError<void, FTeskuError>
			{
				TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer = Client.JsonRequest(TEXT("GET"), WithCursor(FirstPage, Cursor), nullptr, Options);
				if (Answer.HasError()) { return MakeError(Answer.StealError()); }
				AppendUniqueRows(Answer.GetValue(), TakenIds, Assets);
				ReadPagination(Answer.GetValue(), OutNext, bOutHasMore);
				return MakeValue();
			});
		if (Read.HasError()) { return MakeError(Read.StealError()); }
		return MakeValue(MoveTemp(Assets));
	}

	TValueOrError<void, FTeskuError> RequireId(const FString& Id, const TCHAR* What)
	{
		// An empty id would leave its path segment out and address another resource.
		if (Id.IsEmpty()) { return MakeError(FTeskuError::InvalidParams(FString::Printf(TEXT("The %s is empty."), What))); }
		return MakeValue();
	}

	/** A count of the answer, fraction dropped; 0 when missing. */
	int32 CountOf(const TSharedPtr<FJsonObject>& Answer, const TCHAR* Key)
	{
		// Clamped while still a double, because casting a double outside the int32 range is
		// undefined. A value of 3.9 becomes 3, and 5000000000 becomes 2147483647.
		return (int32)FMath::Clamp(TeskuApiRead::Number(Answer, Key).Get(0.0), (double)MIN_int32, (double)MAX_int32);
	}

	/** A JSON answer read as nothing. */
	TValueOrError<void, FTeskuError> WithoutValue(TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>&& Answer)
	{
		if (Answer.HasError()) { return MakeError(Answer.StealError()); }
		return MakeValue();
	}
}

FTeskuLibraryApi::FTeskuLibraryApi(const FTeskuHttpClient& InClient)
	: Client(InClient)
{
}

// Reads one page of projects and appends to both arrays without clearing them, which lets
// FetchAllProjects pass the same arrays for page after page. On a failed request the method
// returns before touching any output, so the cursor and the has-more flag then hold whatever the
// caller put there.
TValueOrError<void, FTeskuError> FTeskuLibraryApi::FetchProjectsPage(const FString& Cursor, TArray<FTeskuProjectModel>& OutProjects,
	TArray<FTeskuAssetModel>& OutUngrouped, FString& OutNextCursor, bool& bOutHasMore, const FTeskuRequestOptions& Options) const
{
	const FString Path = WithCursor(FString::Printf(TEXT("/assets?type=pbr&group_by=projects&limit=%d"), ListPageLimit), Cursor);
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer = Client.JsonRequest(TEXT("GET"), Path, nullptr, Options);
	if (Answer.HasError()) { return MakeError(Answer.StealError()); }
	const TSharedPtr<FJsonObject>& Page = Answer.GetValue();

	for (const TSharedPtr<FJsonObject>& Group : TeskuApiRead::Objects(Page, TEXT("data")))
	{
		FTeskuProjectModel Project = FTeskuProjectModel::FromJson(Group, true);
		// A group without an id is skipped, though its siblings on the page are kept.
		if (!Project.Id.IsEmpty()) { OutProjects.Add(MoveTemp(Project)); }
	}
	// The ungrouped assets may come as an array or as a map keyed by id; AssetEntries brings both
	// to one list of objects.
	for (const TSharedPtr<FJsonObject>& Entry : FTeskuProjectModel::AssetEntries(TeskuApiRead::Field(Page, TEXT("ungrouped_assets"))))
	{
		FTeskuAssetModel Asset = FTeskuAssetModel::FromJson(Entry);
		if (!Asset.AssetId.IsEmpty()) { OutUngrouped.Add(MoveTemp(Asset)); }
	}
	ReadPagination(Page, OutNextCursor, bOutHasMore);
	return MakeValue();
}

// Runs FetchProjectsPage through the shared page loop. Unlike the listings that return an array,
// this one writes straight into the caller's arrays, so after an error they still hold the pages
// read before it. The returned result tells whether the listing is complete.
TValueOrError<void, FTeskuError> FTeskuLibraryApi::FetchAllProjects(TArray<FTeskuProjectModel>& OutProjects, TArray<FTeskuAssetModel>& OutUngrouped,
	const FTeskuRequestOptions& Options) const
{
	return ReadAllPages(MaxListingPages, TEXT("The project listing never ended."),
		[&](const FString& Cursor, FString& OutNext, bool& bOutHasMore) { return FetchProjectsPage(Cursor, OutProjects, OutUngrouped, OutNext, bOutHasMore, Options); });
}

// Reads one page of the library across projects and leaves the paging to the caller, who passes
// OutNextCursor back in as Cursor. Rows are appended to OutAssets and are not compared with those
// already there, so an asset that appears on two pages is added twice.
TValueOrError<void, FTeskuError> FTeskuLibraryApi::FetchLibraryPage(const FString& Cursor, int32 Limit, TArray<FTeskuAssetModel>& OutAssets,
	FString& OutNextCursor, bool& bOutHasMore, const FTeskuRequestOptions& Options) const
{
	// A limit of 0 or less asks for one row, and one above LibraryPageLimit asks for that maximum.
	const int32 Clamped = FMath::Clamp(Limit, 1, LibraryPageLimit);
	const FString Path = WithCursor(FString::Printf(TEXT("/mcp/library/assets?kind=%s&limit=%d"), LibraryKindPbr(), Clamped), Cursor);
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer = Client.JsonRequest(TEXT("GET"), Path, nullptr, Options);
	if (Answer.HasError()) { return MakeError(Answer.StealError()); }
	const TSharedPtr<FJsonObject>& Page = Answer.GetValue();

	for (const TSharedPtr<FJsonObject>& Row : TeskuApiRead::Objects(Page, TEXT("data")))
	{
		// A row without a deleted flag counts as present.
		if (!PassesKindFilter(Row) || TeskuApiRead::Bool(Row, TEXT("deleted")).Get(false)) { continue; }
		FTeskuAssetModel Asset = FTeskuAssetModel::FromLibraryRow(Row);
		if (Asset.AssetId.IsEmpty()) { continue; }

		// The ungrouped id is the fallback, replaced by the first usable entry of project_ids. A
		// list of an empty string, p7 and p9 gives p7; a missing or empty list leaves the asset
		// ungrouped. An asset in several projects is thus filed under one of them.
		Asset.ProjectId = FTeskuProjectModel::UngroupedId();
		if (const TArray<TSharedPtr<FJsonValue>>* ProjectIds = TeskuApiRead::ArrayField(Row, TEXT("project_ids")))
		{
			for (const TSharedPtr<FJsonValue>& Value : *ProjectIds)
			{
				FString ProjectId;
				if (Value.IsValid() && Value->TryGetString(ProjectId) && !ProjectId.IsEmpty())
				{
					Asset.ProjectId = ProjectId;
					break;
				}
			}
		}
		OutAssets.Add(MoveTemp(Asset));
	}
	ReadPagination(Page, OutNextCursor, bOutHasMore);
	return MakeValue();
}

TValueOrError<TArray<FTeskuAssetModel>, FTeskuError> FTeskuLibraryApi::FetchProjectAssets(const FString& ProjectId, const FTeskuRequestOptions& Options) const
{
	TValueOrError<void, FTeskuError> Checked = RequireId(ProjectId, TEXT("project id"));
	if (Checked.HasError()) { return MakeError(Checked.StealError()); }

	// The query ends in further parameters after the project id, which is what WithCursor needs to
	// add the cursor for later pages.
	const FString FirstPage = FString::Printf(TEXT("/mcp/library/assets?project_id=%s&kind=%s&limit=%d"), *Enc(ProjectId), LibraryKindPbr(), LibraryPageLimit);
	return ReadAssetPages(Client, FirstPage, MaxListingPages, FString::Printf(TEXT("The asset listing of project %s never ended."), *ProjectId), Options);
}

// Returns the raw detail object, for callers that need fields the asset model does not carry. An
// empty format sends no format parameter at all, as FetchAsset does; FetchUsdzDownloadUrl passes
// one to ask for a package link.
TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> FTeskuLibraryApi::FetchAssetDetail(const FString& AssetId, const FString& Format,
	const FTeskuRequestOptions& Options) const
{
	TValueOrError<void, FTeskuError> Checked = RequireId(AssetId, TEXT("asset id"));
	if (Checked.HasError()) { return MakeError(Checked.StealError()); }
	FString Path = TEXT("/assets/") + Enc(AssetId);
	if (!Format.IsEmpty()) { Path += TEXT("?format=") + Enc(Format); }
	return Client.JsonRequest(TEXT("GET"), Path, nullptr, Options);
}

TValueOrError<FTeskuAssetModel, FTeskuError> FTeskuLibraryApi::FetchAsset(const FString& AssetId, const FTeskuRequestOptions& Options) const
{
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Detail = FetchAssetDetail(AssetId, FString(), Options);
	if (Detail.HasError()) { return MakeError(Detail.StealError()); }

	FTeskuAssetModel Asset = FTeskuAssetModel::FromJson(Detail.GetValue());
	if (Asset.AssetId.IsEmpty())
	{
		// Some details leave their own id out; the answer's object itself is not changed.
		const TSharedPtr<FJsonObject> Named = MakeShared<FJsonObject>(*Detail.GetValue());
		Named->SetStringField(TEXT("asset_id"), AssetId);
		// Parsed again from the copy, so that the model is built with the id in place rather than
		// patched afterwards.
		Asset = FTeskuAssetModel::FromJson(Named);
	}
	// If the id is still empty although the object now names it, the model could not be read from
	// this payload, and that is reported as a JSON error instead of returning a model without an
	// id.
	if (Asset.AssetId.IsEmpty())
	{
		return MakeError(FTeskuError::Json(FString::Printf(TEXT("Asset %s: unexpected detail payload."), *AssetId)));
	}
	return MakeValue(MoveTemp(Asset));
}

// Collects pairs of texture asset id and thumbnail link from the PBR nodes in a project's graphs.
// This is a best-effort lookup: an empty id or a failed request gives an empty list and a verbose
// log line, so the caller cannot tell a failure from a project without such nodes.
TArray<TTuple<FString, FString>> FTeskuLibraryApi::FetchGraphAssetRefs(const FString& ProjectId, const FTeskuRequestOptions& Options) const
{
	TArray<TTuple<FString, FString>> Refs;
	if (ProjectId.IsEmpty())
	{
		UE_LOG(LogTesku, Verbose, TEXT("Project graph unavailable for %s: %s"), *ProjectId, TEXT("The project id is empty."));
		return Refs;
	}
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Project = Client.JsonRequest(TEXT("GET"), TEXT("/mcp/projects/") + Enc(ProjectId), nullptr, Options);
	if (Project.HasError())
	{
		UE_LOG(LogTesku, Verbose, TEXT("Project graph unavailable for %s: %s"), *ProjectId, *Project.GetError().Message);
		return Refs;
	}

	const TSharedPtr<FJsonObject> Graphs = TeskuApiRead::ObjectField(Project.GetValue(), TEXT("graphs"));
	if (!Graphs.IsValid()) { return Refs; }
	// Graphs is a map, and its keys are not used; nodes from all graphs go into one list.
	for (const TPair<FString, TSharedPtr<FJsonValue>>& Pair : Graphs->Values)
	{
		for (const TSharedPtr<FJsonObject>& Node : TeskuApiRead::Objects(TeskuApiRead::AsObjectOrNull(Pair.Value), TEXT("nodes")))
		{
			if (TeskuApiRead::PlainText(Node, TEXT("type")) != GraphPbrNodeType()) { continue; }
			const TSharedPtr<FJsonObject> Properties = TeskuApiRead::ObjectField(Node, TEXT("properties"));
			FString TextureAssetId = TeskuApiRead::PlainText(Properties, TEXT("texture_asset_id"));
			if (TextureAssetId.IsEmpty()) { continue; }
			// The thumbnail may be empty, as only the asset id is required. Nothing is
			// de-duplicated here, so two nodes that use the same texture asset give two pairs.
			Refs.Add(MakeTuple(MoveTemp(TextureAssetId), TeskuApiRead::PlainText(Properties, TEXT("thumbnail_url"))));
		}
	}
	return Refs;
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> FTeskuLibraryApi::SearchText(const FString& Query, const TArray<FString>& Kinds, int32 Limit,
	const FTeskuRequestOptions& Options) const
{
	const TSharedPtr<FJsonObject> Body = MakeShared<FJsonObject>();
	Body->SetStringField(TEXT("query"), Query);
	// The limit is held between 1 and SearchLimitMax, as in the image search, so both searches
	// treat an out-of-range value the same way.
	Body->SetNumberField(TEXT("limit"), FMath::Clamp(Limit, 1, SearchLimitMax));
	// An empty list leaves the field out, so the request names no kinds instead of sending an
	// empty set.
	if (Kinds.Num() > 0) { Body->SetArrayField(TEXT("kinds"), UE::Tesku::Api::StringValues(Kinds)); }
	return Client.JsonRequest(TEXT("POST"), TEXT("/mcp/library/search/text"), Body, Options);
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> FTeskuLibraryApi::SearchImage(const TArray<uint8>& ImageBytes, const FString& FileName, int32 Limit,
	const FTeskuRequestOptions& Options) const
{
	// The body is taken up by the multipart file, so the limit goes into the query here, while the
	// text search sends it in its JSON body.
	const FString Path = FString::Printf(TEXT("/mcp/library/search/image?limit=%d"), FMath::Clamp(Limit, 1, SearchLimitMax));
	// The content type is worked out from the file name and not from the bytes, so FileName must
	// fit the image that is passed.
	return Client.PostMultipartFile(Path, TEXT("image"), FileName, ImageBytes, FTeskuStudioApi::ImageContentType(FileName), Options);
}

// Filters a search answer down to the rows that hold an asset object. The whole row is returned,
// not just its asset, so other fields beside it stay within the caller's reach.
TArray<TSharedPtr<FJsonObject>> FTeskuLibraryApi::SearchRows(const TSharedPtr<FJsonObject>& Answer)
{
	TArray<TSharedPtr<FJsonObject>> Rows;
	for (const TSharedPtr<FJsonObject>& Row : TeskuApiRead::Objects(Answer, TEXT("data")))
	{
		if (TeskuApiRead::ObjectField(Row, TEXT("asset")).IsValid()) { Rows.Add(Row); }
	}
	return Rows;
}

// Lists the collections as project models, so that they can be handled alongside projects. The
// assets themselves are not fetched here; FetchCollectionAssets reads them for one collection.
TValueOrError<TArray<FTeskuProjectModel>, FTeskuError> FTeskuLibraryApi::FetchCollections(const FTeskuRequestOptions& Options) const
{
	TArray<FTeskuProjectModel> Collections;
	const FString FirstPage = FString::Printf(TEXT("/mcp/collections?limit=%d"), CollectionPageLimit);
	TValueOrError<void, FTeskuError> Read = ReadAllPages(MaxCollectionPages, TEXT("The collection listing never ended."),
		[&](const FString& Cursor, FString& OutNext, bool& bOutHasMore) -> TValueOrError<void, FTeskuError>
		{
			TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer = Client.JsonRequest(TEXT("GET"), WithCursor(FirstPage, Cursor), nullptr, Options);
			if (Answer.HasError()) { return MakeError(Answer.StealError()); }
			for (const TSharedPtr<FJsonObject>& Row : TeskuApiRead::Objects(Answer.GetValue(), TEXT("data")))
			{
				const FString CollectionId = TeskuApiRead::PlainText(Row, TEXT("collection_id"));
				if (CollectionId.IsEmpty()) { continue; }
				FTeskuProjectModel Collection;
				// The prefix marks the id as a collection's among project ids. The collection
				// calls below put their id into the path as given, so they need the bare id, which
				// FTeskuProjectModel::CollectionId gives back.
				Collection.Id = FTeskuProjectModel::CollectionPrefix() + CollectionId;
				Collection.Name = TeskuApiRead::PlainText(Row, TEXT("name"));
				Collection.ThumbnailUrl = TeskuApiRead::PlainText(Row, TEXT("thumbnail_url"));
				// A missing count leaves the model's initial value alone, so it is not mistaken
				// for a count the service gave.
				if (const TOptional<double> Count = TeskuApiRead::Number(Row, TEXT("asset_count")))
				{
					Collection.AssetCount = (int32)FMath::Clamp(*Count, (double)MIN_int32, (double)MAX_int32);
				}
				Collections.Add(MoveTemp(Collection));
			}
			ReadPagination(Answer.GetValue(), OutNext, bOutHasMore);
			return MakeValue();
		});
	if (Read.HasError()) { return MakeError(Read.StealError()); }
	return MakeValue(MoveTemp(Collections));
}

TValueOrError<TArray<FTeskuAssetModel>, FTeskuError> FTeskuLibraryApi::FetchCollectionAssets(const FString& CollectionId, const FTeskuRequestOptions& Options) const
{
	TValueOrError<void, FTeskuError> Checked = RequireId(CollectionId, TEXT("collection id"));
	if (Checked.HasError()) { return MakeError(Checked.StealError()); }

	// This query names no kind, so rows of other kinds are sorted out after the answer arrives, by
	// the filter in AppendUniqueRows.
	const FString FirstPage = FString::Printf(TEXT("/mcp/collections/%s/assets?limit=%d"), *Enc(CollectionId), CollectionPageLimit);
	return ReadAssetPages(Client, FirstPage, MaxListingPages, FString::Printf(TEXT("The asset listing of collection %s never ended."), *CollectionId), Options);
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> FTeskuLibraryApi::CreateCollection(const FString& Name, const TArray<FString>& Tags,
	const FTeskuRequestOptions& Options) const
{
	const TSharedPtr<FJsonObject> Body = MakeShared<FJsonObject>();
	Body->SetStringField(TEXT("name"), Name);
	if (Tags.Num() > 0) { Body->SetArrayField(TEXT("tags"), UE::Tesku::Api::StringValues(Tags)); }
	// A create that lost its answer must not be sent again: it would make a second collection.
	FTeskuRequestOptions Once = Options;
	// The flag is changed on a copy because the caller's options are const and may be used for
	// further calls.
	Once.bRetry = false;
	return Client.JsonRequest(TEXT("POST"), TEXT("/mcp/collections"), Body, Once);
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> FTeskuLibraryApi::RenameCollection(const FString& CollectionId, const FString& NewName,
	const FTeskuRequestOptions& Options) const
{
	TValueOrError<void, FTeskuError> Checked = RequireId(CollectionId, TEXT("collection id"));
	if (Checked.HasError()) { return MakeError(Checked.StealError()); }
	const TSharedPtr<FJsonObject> Body = MakeShared<FJsonObject>();
	Body->SetStringField(TEXT("name"), NewName);
	// The caller's retry setting is kept, unlike in CreateCollection: setting the same name twice
	// ends in the same name.
	return Client.JsonRequest(TEXT("PATCH"), TEXT("/mcp/collections/") + Enc(CollectionId), Body, Options);
}

TValueOrError<void, FTeskuError> FTeskuLibraryApi::DeleteCollection(const FString& CollectionId, const FTeskuRequestOptions& Options) const
{
	TValueOrError<void, FTeskuError> Checked = RequireId(CollectionId, TEXT("collection id"));
	if (Checked.HasError()) { return Checked; }
	return WithoutValue(Client.JsonRequest(TEXT("DELETE"), TEXT("/mcp/collections/") + Enc(CollectionId), nullptr, Options));
}

// Adds the assets in batches and sums the counts from each answer. The batches are separate
// requests and are not undone: if the third fails, the first two have already been accepted by the
// service, and OutAdded and OutSkipped hold their totals when the error is returned.
TValueOrError<void, FTeskuError> FTeskuLibraryApi::AddCollectionAssets(const FString& CollectionId, const TArray<FString>& AssetIds, int32& OutAdded,
	int32& OutSkipped, const FTeskuRequestOptions& Options) const
{
	OutAdded = 0;
	OutSkipped = 0;
	// An empty list succeeds without a request, and this is decided before the collection id is
	// checked.
	if (AssetIds.Num() == 0) { return MakeValue(); }
	TValueOrError<void, FTeskuError> Checked = RequireId(CollectionId, TEXT("collection id"));
	if (Checked.HasError()) { return Checked; }

	const FString Path = FString::Printf(TEXT("/mcp/collections/%s/assets"), *Enc(CollectionId));
	for (int32 Start = 0; Start < AssetIds.Num(); Start += CollectionAddLimit)
	{
		TArray<FString> Batch;
		// The end is cut to the length of the list, so the last batch may be short. If the limit
		// were 100, 250 ids would go out as 100, 100 and 50.
		for (int32 Index = Start; Index < FMath::Min(Start + CollectionAddLimit, AssetIds.Num()); ++Index) { Batch.Add(AssetIds[Index]); }
		const TSharedPtr<FJsonObject> Body = MakeShared<FJsonObject>();
		Body->SetArrayField(TEXT("library_asset_ids"), UE::Tesku::Api::StringValues(Batch));

		TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer = Client.JsonRequest(TEXT("POST"), Path, Body, Options);
		if (Answer.HasError()) { return MakeError(Answer.StealError()); }
		OutAdded += CountOf(Answer.GetValue(), TEXT("added_count"));
		OutSkipped += CountOf(Answer.GetValue(), TEXT("skipped_count"));
	}
	return MakeValue();
}

TValueOrError<void, FTeskuError> FTeskuLibraryApi::RemoveCollectionAsset(const FString& CollectionId, const FString& AssetId,
	const FTeskuRequestOptions& Options) const
{
	TValueOrError<void, FTeskuError> Checked = RequireId(CollectionId, TEXT("collection id"));
	if (Checked.HasError()) { return Checked; }
	// Both ids are checked because both are path segments: without the asset id, the DELETE would
	// be aimed at the collection's asset list.
	Checked = RequireId(AssetId, TEXT("asset id"));
	if (Checked.HasError()) { return Checked; }
	const FString Path = FString::Printf(TEXT("/mcp/collections/%s/assets/%s"), *Enc(CollectionId), *Enc(AssetId));
	return WithoutValue(Client.JsonRequest(TEXT("DELETE"), Path, nullptr, Options));
}
