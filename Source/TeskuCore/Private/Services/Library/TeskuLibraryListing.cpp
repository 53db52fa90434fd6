// The whole-library listing: the start, new-only, full and older reads, each step applied on the
// game thread, the listing demand of the library browser and the activity line.
#include "Dom/JsonObject.h"
#include "HAL/PlatformTime.h"
#include "Jobs/TeskuJobContext.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/Paths.h"
#include "Services/Library/TeskuListingRead.h"
#include "Settings/TeskuConfig.h"
#include "TeskuLog.h"

// A full read compares its request count with this bound. It is a variable that starts at
// AllMaxRequests, so the limit can differ from the constant.
int32 FTeskuLibraryService::AllRequestBound = FTeskuLibraryService::AllMaxRequests;

namespace
{
	using FPicture = FTeskuLibraryService::FPicture;

	const TCHAR* Plural(int32 Count)
	{
		// Only a count of exactly one drops the s, so an empty library reads "0 assets".
		return Count == 1 ? TEXT("") : TEXT("s");
	}

	/** The listing a first page starts. */
	FTeskuAllListing FirstPageListing(const TArray<FTeskuAssetModel>& Rows, bool bHasMore, const FString& NextCursor)
	{
		FTeskuAllListing Listing;
		Listing.Assets = Rows;
		Listing.bRead = true;
		Listing.bComplete = !bHasMore;
		// The cursor is cleared when nothing is left, so a complete listing carries no place to go
		// on from. FullReadAt and Cursors keep their defaults here, and a caller that has them
		// fills them in afterwards.
		Listing.NextCursor = bHasMore ? NextCursor : FString();
		Listing.ReadAt = FDateTime::UtcNow();
		return Listing;
	}

	/** The rows whose ids the set does not hold. */
	int32 CountUnknown(const TArray<FTeskuAssetModel>& Rows, const TMap<FString, FTeskuAssetModel>& Known)
	{
		int32 Count = 0;
		// Each row counts once, because ReadListingPage has already dropped ids repeated within
		// the same job.
		for (const FTeskuAssetModel& Row : Rows) { Count += Known.Contains(Row.AssetId) ? 0 : 1; }
		return Count;
	}

	/** What a finished read answers, and its last progress line. */
	TSharedPtr<FJsonObject> Ending(FTeskuJobContext& Context, const FTeskuAllListing& Listing, const FString& ReadWord, int32 NewAssets, int32 Materials,
		int32 Pictures)
	{
		const int32 Rows = Listing.Assets.Num();
		Context.Progress(FString::Printf(TEXT("Library: %d asset%s%s."), Rows, Plural(Rows),
			Listing.bComplete ? TEXT("") : TEXT(" so far; older ones load as you scroll")), 1.0f);
		const TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
		Result->SetNumberField(TEXT("assets"), Rows);
		Result->SetStringField(TEXT("read"), ReadWord);
		Result->SetBoolField(TEXT("complete"), Listing.bComplete);
		Result->SetNumberField(TEXT("new_assets"), NewAssets);
		Result->SetNumberField(TEXT("new_materials"), Materials);
		Result->SetNumberField(TEXT("new_thumbnails"), Pictures);
		return Result;
	}

	TSharedPtr<FJsonObject> ReadParams(const FString& ReadWord)
	{
		const TSharedPtr<FJsonObject> Params = MakeShared<FJsonObject>();
		// An empty word leaves the field out altogether, which is how LoadMoreAssets calls this.
		if (!ReadWord.IsEmpty()) { Params->SetStringField(TEXT("read"), ReadWord); }
		return Params;
	}
}

// Built on the game thread before a job starts, so the worker gets a copy and does not touch the
// cache. Being in the map matters as much as the value: ReadListingPage asks for no details of an
// id it finds here, even when the value is false.
TMap<FString, bool> FTeskuLibraryService::MintedMap() const
{
	TMap<FString, bool> Minted;
	for (const FTeskuProjectModel& Project : Cache.Projects)
	{
		if (Project.IsCollection()) { continue; }
		for (const FTeskuAssetModel& Asset : Project.Assets)
		{
			bool& Entry = Minted.FindOrAdd(Asset.AssetId, false);
			// An asset may sit in several projects, and one minted copy is enough. False followed
			// by true gives true, and a later unminted copy does not turn it back.
			Entry = Entry || Asset.IsMinted();
		}
	}
	return Minted;
}

// Loads the stored state, copies what the worker needs, then starts one job that does a full,
// new-only or start read. The worker reads pages through ReadListingPage and hands every visible
// step to ShowListing, so the service's own listing changes on the game thread only.
FTeskuLibraryService::FJobResult FTeskuLibraryService::LoadAllAssets(bool bFull)
{
	TValueOrError<FTeskuEffectiveSettings, FTeskuError> Session = FTeskuConfig::OpenSession(true, false);
	if (Session.HasError()) { return MakeError(Session.StealError()); }
	EnsureCacheLoaded();
	EnsureViewFilesLoaded();
	EnsureKindsLoaded();

	const FTeskuEffectiveSettings Settings = Session.StealValue();
	// The job compares and merges against this snapshot, so it must be taken after the files are
	// loaded. Otherwise a stored listing would look unread and the job would begin from nothing.
	const FTeskuAllListing Captured = AllListing;
	// A stored listing can be topped up only if it is complete or has a cursor to go on from
	// later. One that is read but has neither is read from the start again.
	const bool bNewOnly = Captured.bRead && (Captured.bComplete || !Captured.NextCursor.IsEmpty());
	const FString ReadWord = bFull ? TEXT("full") : (bNewOnly ? TEXT("new only") : TEXT("start"));
	const FString FirstMessage = bFull ? TEXT("Reading your whole library again; this takes a few minutes...")
		: (bNewOnly ? TEXT("Checking library for new assets...") : TEXT("Reading your library..."));
	TMap<FString, bool> Minted = MintedMap();
	TMap<FString, bool> KindsCopy = Kinds;

	FJobResult Started = FTeskuJobManager::Get().Start(TEXT("load_all_assets"), ReadParams(ReadWord), AllBusyKey(), AllBusyMessage(), FirstMessage,
		[Settings, Captured, bFull, bNewOnly, ReadWord, Minted = MoveTemp(Minted), KindsCopy = MoveTemp(KindsCopy)](
			FTeskuJobContext& Context) -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>
		{
			FListingRead Read(Settings, Context.CancelFlag());
			// Known rows let ReadListingPage keep the fuller stored record of an asset. They do
			// not go into Seen, since that would drop them from the pages; LoadMoreAssets does the
			// opposite for that very reason.
			for (const FTeskuAssetModel& Row : Captured.Assets) { Read.KnownRows.Add(Row.AssetId, Row); }
			Read.MintedById = Minted;
			Read.KindById = KindsCopy;
			// A full read walks many pages in one job, so it gets a detail budget of its own.
			if (bFull) { Read.DetailBudget = FullReadDetailBudget; }

			if (bFull)
			{
				FString Cursor;
				int32 Requests = 0;
				int32 NewRows = 0;
				TArray<FTeskuAssetModel> Gathered;
				TArray<TPair<FString, FString>> Pairs;
				FTeskuAllListing Ended = Captured;
				for (;;)
				{
					// Cancelling is checked before each request. Pages already shown stay as they
					// are.
					if (Context.IsCancelled()) { return MakeError(FTeskuError::Cancelled()); }
					if (Requests > 0) { Context.Progress(FString::Printf(TEXT("Reading your whole library again: %d assets so far..."), Gathered.Num()), -1.0f); }
					TValueOrError<FListedPage, FTeskuError> Read1 = ReadListingPage(Read, Cursor, Requests == 0 ? AllFirstPage : AllPageLimit);
					if (Read1.HasError()) { return MakeError(Read1.StealError()); }
					const FListedPage Page = Read1.StealValue();
					NewRows += CountUnknown(Page.Assets, Read.KnownRows);
					// The pictures are fetched before the page is shown here, so the ShowListing
					// calls below report them as arrived and not as still coming.
					const int32 Written = FetchListingPictures(Read, Context, PicturesWanted(Read, Page, 0, Page.Assets.Num()));
					// Each cursor is paired with the first asset of the page it opened. The first
					// page has no cursor, and a page without fresh rows has no asset to pair, so
					// neither adds an entry.
					if (!Cursor.IsEmpty() && Page.Assets.Num() > 0) { Pairs.Emplace(Cursor, Page.Assets[0].AssetId); }
					Gathered.Append(Page.Assets);

					// Everything gathered so far as an unfinished listing that resumes at this
					// page's next cursor. It captures by reference, so it sees the rows as they
					// stand when it is called.
					const auto Partial = [&]()
					{
						FTeskuAllListing Listing = FirstPageListing(Gathered, true, Page.NextCursor);
						Listing.Cursors = Pairs;
						return Listing;
					};
					TValueOrError<void, FTeskuError> Shown = MakeValue();
					bool bDone = false;
					// How a page is shown depends on whether an older listing exists. With one,
					// the first page is laid over it and later pages leave it alone until the end,
					// so the user never sees a long listing shrink. Without one, the listing
					// simply grows page by page.
					if (Requests == 0 && Page.bHasMore && Captured.bRead)
					{
						// The newest page goes in front of what was kept until the read is over.
						FTeskuAllListing Listing = Captured;
						Listing.Assets = Page.Assets;
						for (const FTeskuAssetModel& Kept : Captured.Assets)
						{
							// Seen holds just the first page's ids at this point, so it tells
							// which kept rows the page already contains. With N, A on the page and
							// A, B, C kept, the result is N, A, B, C.
							if (!Read.Seen.Contains(Kept.AssetId)) { Listing.Assets.Add(Kept); }
						}
						Shown = ShowListing(Context, Page.Kinds, &Listing, Written > 0, nullptr);
					}
					else if (!Page.bHasMore)
					{
						// Reaching the end replaces the old listing with the gathered rows alone,
						// so assets that the service no longer lists drop out here. This is also
						// the one place that stamps FullReadAt.
						Ended = FirstPageListing(Gathered, false, FString());
						Ended.FullReadAt = Ended.ReadAt;
						Ended.Cursors = Pairs;
						Shown = ShowListing(Context, Page.Kinds, &Ended, Written > 0, nullptr);
						bDone = true;
					}
					else if (Captured.bRead)
					{
						// A null listing leaves the stored one in place; only the page's kinds and
						// pictures are passed on.
						Shown = ShowListing(Context, Page.Kinds, nullptr, Written > 0, nullptr);
					}
					else
					{
						Ended = Partial();
						Shown = ShowListing(Context, Page.Kinds, &Ended, Written > 0, nullptr);
					}
					if (Shown.HasError()) { return MakeError(Shown.StealError()); }
					if (bDone) { break; }

					Cursor = Page.NextCursor;
					// The end of the library was tested above, so a read that finishes on its last
					// permitted page still counts as complete. With a bound of 3, the third page
					// raises the count to 3 and the loop stops.
					if (++Requests >= AllRequestBound)
					{
						// What was read is shown as far as it goes, rather than keeping the old listing for all of it.
						if (Captured.bRead)
						{
							Ended = Partial();
							TValueOrError<void, FTeskuError> Applied = ShowListing(Context, TMap<FString, bool>(), &Ended, false, nullptr);
							if (Applied.HasError()) { return MakeError(Applied.StealError()); }
						}
						UE_LOG(LogTesku, Warning, TEXT("The library read stopped after %d requests; older assets load as you scroll."), Requests);
						break;
					}
				}
				return MakeValue(Ending(Context, Ended, ReadWord, NewRows, Read.MaterialsFound, Read.PicturesFetched));
			}

			if (bNewOnly)
			{
				FString Cursor;
				int32 Requests = 0;
				// Collects the unknown rows of all pages read. Assets and Minted must grow
				// together, because PicturesWanted looks both up by the same index.
				FListedPage NewRows;
				bool bEnd = false;
				bool bStartOver = false;
				for (;;)
				{
					if (Context.IsCancelled()) { return MakeError(FTeskuError::Cancelled()); }
					if (Requests > 0) { Context.Progress(FString::Printf(TEXT("Checking library for new assets: %d so far..."), NewRows.Assets.Num()), -1.0f); }
					TValueOrError<FListedPage, FTeskuError> Read1 = ReadListingPage(Read, Cursor, Requests == 0 ? AllFirstPage : AllPageLimit);
					if (Read1.HasError()) { return MakeError(Read1.StealError()); }
					const FListedPage Page = Read1.StealValue();
					int32 NewOnPage = 0;
					for (int32 Index = 0; Index < Page.Assets.Num(); ++Index)
					{
						// Known rows are skipped one by one and do not end the page, so a new row
						// that stands behind a known one is still found.
						if (Read.KnownRows.Contains(Page.Assets[Index].AssetId)) { continue; }
						NewRows.Assets.Add(Page.Assets[Index]);
						NewRows.Minted.Add(Page.Minted[Index]);
						++NewOnPage;
					}
					NewRows.Kinds.Append(Page.Kinds);
					Cursor = Page.NextCursor;
					// Returned counts what the service sent, before repeats were dropped. A page
					// whose rows were all repeats is therefore not mistaken for an empty answer.
					bEnd = !Page.bHasMore || Page.Returned == 0;
					// One known row on the page means the read has met the stored listing, so
					// everything older is held already. With 3 new rows out of 50 the loop stops;
					// with 50 out of 50 a gap may remain, and the next page is read.
					if (NewOnPage < Page.Assets.Num()) { break; }
					if (bEnd || ++Requests >= AllTopUpRequests)
					{
						// The read ended or used up its requests without meeting a known row, so
						// the new rows cannot be joined to the old ones without a possible gap
						// between them.
						bStartOver = true;
						break;
					}
				}

				FTeskuAllListing Listing = Captured;
				FString Word = ReadWord;
				bStartOver = bStartOver && Captured.Assets.Num() > 0;
				if (bStartOver)
				{
					// The old rows are let go and the listing resumes at the cursor after the last
					// page read, so the older assets are read again when they are wanted.
					Listing = FirstPageListing(NewRows.Assets, !bEnd, Cursor);
					Word = TEXT("start over");
				}
				else if (NewRows.Assets.Num() > 0)
				{
					// New rows go in front in the order they were read. The copy keeps the
					// captured cursor and completeness, so reading older assets goes on from where
					// it was.
					Listing.Assets.Insert(NewRows.Assets, 0);
					Listing.ReadAt = FDateTime::UtcNow();
				}

				if (NewRows.Assets.Num() == 0)
				{
					// With nothing new the null pointer leaves the stored listing untouched, its
					// read time included. Kinds learned on the way are still noted.
					TValueOrError<void, FTeskuError> Shown = ShowListing(Context, NewRows.Kinds, bStartOver ? &Listing : nullptr, false, nullptr);
					if (Shown.HasError()) { return MakeError(Shown.StealError()); }
				}
				else
				{
					// The rows are shown before their pictures are downloaded, and the list is
					// passed along so that IsPictureComing can answer for them in the meantime.
					const TArray<FPicture> Pictures = PicturesWanted(Read, NewRows, 0, AllPictureRows);
					TValueOrError<void, FTeskuError> Shown = ShowListing(Context, NewRows.Kinds, &Listing, false, &Pictures);
					if (Shown.HasError()) { return MakeError(Shown.StealError()); }
					if (Pictures.Num() > 0)
					{
						Context.Progress(FString::Printf(TEXT("Syncing thumbnails for %d new asset%s..."), Pictures.Num(), Plural(Pictures.Num())), -1.0f);
						const int32 Written = FetchListingPictures(Read, Context, Pictures);
						// Passing no pictures empties the set of those still coming, so rows whose
						// download failed stop waiting too.
						ShowListing(Context, TMap<FString, bool>(), nullptr, Written > 0, nullptr);
					}
				}

				const int32 Found = NewRows.Assets.Num();
				const FString Note = bStartOver
					? FString(TEXT("Your library has changed a lot since it was last read: showing the newest assets; older ones load as you scroll."))
					: (Found == 0 ? FString(TEXT("Your library is up to date.")) : FString::Printf(TEXT("%d new asset%s added to your library."), Found, Plural(Found)));
				// Activity puts a running job's message before the note, so the note shows once
				// this job has left the active list.
				Context.PostMain([Note]() { FTeskuLibraryService::Get().SetActivityNote(Note); });
				return MakeValue(Ending(Context, Listing, Word, Found, Read.MaterialsFound, Read.PicturesFetched));
			}

			// A first read: the newest rows soon, then older stretches while they are wanted.
			Read.OnPartial = [&Context](const FListedPage& Partial)
			{
				const FTeskuAllListing Listing = FirstPageListing(Partial.Assets, Partial.bHasMore, Partial.NextCursor);
				TArray<FPicture> Pictures;
				for (const FTeskuAssetModel& Row : Partial.Assets)
				{
					// These are collected here and not through PicturesWanted, which would spend
					// the picture budget on a provisional page and pass over rows not yet known to
					// be minted or materials.
					if (!Row.ThumbnailUrl.IsEmpty()) { Pictures.Emplace(Row.AssetId, Row.ThumbnailUrl); }
				}
				ShowListing(Context, Partial.Kinds, &Listing, false, &Pictures);
			};
			TValueOrError<FListedPage, FTeskuError> First = ReadListingPage(Read, FString(), AllFirstPage);
			Read.OnPartial = nullptr;
			if (First.HasError()) { return MakeError(First.StealError()); }
			const FListedPage Page = First.StealValue();
			// The finished page replaces whatever the partial steps showed, now with details and
			// kinds filled in.
			FTeskuAllListing Listing = FirstPageListing(Page.Assets, Page.bHasMore, Page.NextCursor);
			const TArray<FPicture> Pictures = PicturesWanted(Read, Page, 0, Page.Assets.Num());
			TValueOrError<void, FTeskuError> Shown = ShowListing(Context, Page.Kinds, &Listing, false, &Pictures);
			if (Shown.HasError()) { return MakeError(Shown.StealError()); }
			if (Pictures.Num() > 0)
			{
				const int32 Written = FetchListingPictures(Read, Context, Pictures);
				ShowListing(Context, TMap<FString, bool>(), nullptr, Written > 0, nullptr);
			}
			// The listing is extended in place, so the ending below counts the first page and the
			// older stretches together.
			TValueOrError<void, FTeskuError> Older = ReadOlderStretches(Read, Context, Listing);
			if (Older.HasError()) { return MakeError(Older.StealError()); }
			return MakeValue(Ending(Context, Listing, ReadWord, Listing.Assets.Num(), Read.MaterialsFound, Read.PicturesFetched));
		});
	// A start that was refused must not move the time of the last read.
	if (Started.HasValue()) { AllReadStartedAt = FDateTime::UtcNow(); }
	return Started;
}

// Continues the stored listing at its cursor. It refuses when nothing was read yet or no older
// rows are left, and it uses the same busy key as LoadAllAssets, so IsListingRead covers both
// jobs.
FTeskuLibraryService::FJobResult FTeskuLibraryService::LoadMoreAssets()
{
	TValueOrError<FTeskuEffectiveSettings, FTeskuError> Session = FTeskuConfig::OpenSession(true, false);
	if (Session.HasError()) { return MakeError(Session.StealError()); }
	EnsureCacheLoaded();
	EnsureViewFilesLoaded();
	EnsureKindsLoaded();
	if (!AllListing.bRead)
	{
		return MakeError(FTeskuError::Service(TEXT("The library has not been read yet: open All assets first."), TEXT("not_read")));
	}
	if (AllListing.bComplete || AllListing.NextCursor.IsEmpty())
	{
		return MakeError(FTeskuError::Service(TEXT("The listing already reaches your oldest asset."), TEXT("nothing_to_do")));
	}

	const FTeskuEffectiveSettings Settings = Session.StealValue();
	const FTeskuAllListing Captured = AllListing;
	TMap<FString, bool> Minted = MintedMap();
	TMap<FString, bool> KindsCopy = Kinds;
	return FTeskuJobManager::Get().Start(TEXT("load_more_assets"), ReadParams(FString()), AllBusyKey(), AllBusyMessage(), TEXT("Reading more of your library..."),
		[Settings, Captured, Minted = MoveTemp(Minted), KindsCopy = MoveTemp(KindsCopy)](FTeskuJobContext& Context) -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>
		{
			FListingRead Read(Settings, Context.CancelFlag());
			// A page may repeat rows that are already listed, for instance when the library
			// changed since the last read. Marking them as seen keeps them from being appended
			// twice.
			for (const FTeskuAssetModel& Row : Captured.Assets) { Read.Seen.Add(Row.AssetId); }
			Read.MintedById = Minted;
			Read.KindById = KindsCopy;
			FTeskuAllListing Listing = Captured;
			TValueOrError<void, FTeskuError> Older = ReadOlderStretches(Read, Context, Listing);
			if (Older.HasError()) { return MakeError(Older.StealError()); }
			// Only the rows added by this job count as new: going from 300 to 380 reports 80.
			return MakeValue(Ending(Context, Listing, TEXT("older"), Listing.Assets.Num() - Captured.Assets.Num(), Read.MaterialsFound, Read.PicturesFetched));
		});
}

// Reads one page per stretch and extends Listing in place, until the end is reached, nobody wants
// more, or AllMaxStretches is used up. Each stretch is applied before the next begins, so an error
// or a cancel later on loses only the stretch in progress.
TValueOrError<void, FTeskuError> FTeskuLibraryService::ReadOlderStretches(FListingRead& Read, FTeskuJobContext& Context, FTeskuAllListing& Listing)
{
	const auto Merge = [](FTeskuAllListing& Into, const FString& Cursor, const FListedPage& Page)
	{
		// The cursor is the one that opened this page. It has to be passed in separately, because
		// the listing's own NextCursor is overwritten below.
		if (Page.Assets.Num() > 0) { Into.Cursors.Emplace(Cursor, Page.Assets[0].AssetId); }
		Into.Assets.Append(Page.Assets);
		Into.bComplete = !Page.bHasMore;
		Into.NextCursor = Page.bHasMore ? Page.NextCursor : FString();
		Into.ReadAt = FDateTime::UtcNow();
	};
	for (int32 Stretch = 0; Stretch < AllMaxStretches; ++Stretch)
	{
		if (Listing.bComplete || Listing.NextCursor.IsEmpty()) { return MakeValue(); }
		if (Context.IsCancelled()) { return MakeError(FTeskuError::Cancelled()); }
		Context.Progress(FString::Printf(TEXT("Reading more of your library: %d assets so far..."), Listing.Assets.Num()), -1.0f);
		const FString Cursor = Listing.NextCursor;
		Read.OnPartial = [&Context, &Listing, &Merge, Cursor](const FListedPage& Partial)
		{
			// Each partial holds the page's rows from the beginning, so it is merged into a copy.
			// Merged into Listing itself, a page of 40 rows reported twice would add 80.
			FTeskuAllListing Merged = Listing;
			Merge(Merged, Cursor, Partial);
			Context.Progress(FString::Printf(TEXT("Reading more of your library: %d assets so far..."), Merged.Assets.Num()), -1.0f);
			ShowListing(Context, Partial.Kinds, &Merged, false, nullptr);
		};
		TValueOrError<FListedPage, FTeskuError> Read1 = ReadListingPage(Read, Cursor, AllPageLimit);
		// The callback refers to variables of this pass, so it must not outlive it.
		Read.OnPartial = nullptr;
		if (Read1.HasError()) { return MakeError(Read1.StealError()); }
		const FListedPage Page = Read1.StealValue();
		Merge(Listing, Cursor, Page);

		const TArray<FPicture> Pictures = PicturesWanted(Read, Page, 0, Page.Assets.Num());
		TValueOrError<void, FTeskuError> Shown = ShowListing(Context, Page.Kinds, &Listing, false, &Pictures);
		if (Shown.HasError()) { return Shown; }
		if (Pictures.Num() > 0)
		{
			const int32 Written = FetchListingPictures(Read, Context, Pictures);
			ShowListing(Context, TMap<FString, bool>(), nullptr, Written > 0, nullptr);
		}

		// The demand belongs to the game thread and is asked for only after a stretch, so the
		// first one always runs. If no answer comes back, the read ends as a success with what it
		// has.
		TValueOrError<bool, FTeskuError> Wanted = Context.OnMain<bool>([]() -> TValueOrError<bool, FTeskuError> { return MakeValue(FTeskuLibraryService::Get().WantsMoreListing()); });
		if (Wanted.HasError() || !Wanted.GetValue()) { return MakeValue(); }
	}
	return MakeValue();
}

// Carries one step of a read to the game thread. A null Listing means the stored one stays, and
// null Pictures means none are on their way any more.
TValueOrError<void, FTeskuError> FTeskuLibraryService::ShowListing(FTeskuJobContext& Context, const TMap<FString, bool>& Kinds, const FTeskuAllListing* Listing,
	bool bPicturesArrived, const TArray<FPicture>* Pictures)
{
	TSet<FString> Coming;
	if (Pictures)
	{
		for (const FPicture& Picture : *Pictures) { Coming.Add(Picture.Get<0>()); }
	}
	TOptional<FTeskuAllListing> Copy;
	// The step gets its own copies, so it does not depend on the caller's pointers while the
	// worker goes on with its listing.
	if (Listing) { Copy.Emplace(*Listing); }
	return Context.OnMainVoid([KindsCopy = Kinds, Copy = MoveTemp(Copy), Coming = MoveTemp(Coming), bPicturesArrived]() -> TValueOrError<void, FTeskuError>
		{
			FTeskuLibraryService& Service = FTeskuLibraryService::Get();
			// Read before the set is replaced. If 12 pictures were coming and none was written,
			// the views must still be told, or they would go on waiting for them.
			const int32 WereComing = Service.PicturesComing.Num();
			Service.PicturesComing = Coming;
			if (KindsCopy.Num() > 0) { Service.NoteKinds(KindsCopy); }
			if (Copy.IsSet())
			{
				// Applying a listing already ends in Changed, so the other branch is needed only
				// when no listing came.
				Service.ApplyAllListing(*Copy);
			}
			else if (bPicturesArrived || WereComing > 0)
			{
				Service.Changed();
			}
			return MakeValue();
		});
}

void FTeskuLibraryService::ApplyAllListing(const FTeskuAllListing& NewListing)
{
	// The stored files must be loaded first. If they were loaded later, that load would replace
	// the new listing with the one on disk.
	EnsureViewFilesLoaded();
	AllListing = NewListing;
	++ListingNumber;
	const FString Path = FPaths::Combine(FTeskuConfig::Effective().CacheDir, FTeskuAllListing::FileName());
	// A failed save is only logged; the new listing stays in use in memory.
	if (!AllListing.Save(Path)) { UE_LOG(LogTesku, Warning, TEXT("Could not save %s"), *Path); }
	Changed();
}

// Only records what the browser needs and starts no read. A running read picks it up through
// WantsMoreListing after its current stretch.
void FTeskuLibraryService::SetListingDemand(ETeskuListingDemand Demand, int32 Position, int32 Listed)
{
	ListingDemand = Demand;
	ListingDemandArgs.Position = Position;
	ListingDemandArgs.Listed = Listed;
}

bool FTeskuLibraryService::WantsMoreListing()
{
	EnsureViewFilesLoaded();
	if (!AllListing.bRead || AllListing.bComplete || AllListing.NextCursor.IsEmpty()) { return false; }
	switch (ListingDemand)
	{
	case ETeskuListingDemand::FirstRows: return AllListing.Assets.Num() < AllFirstRows;
	// True while fewer than AllAheadCount rows lie beyond the position. If that count were 100
	// with 400 rows listed, position 350 would want more (450 > 400) and position 300 would not
	// (400 > 400 is false).
	case ETeskuListingDemand::KeepAhead: return ListingDemandArgs.Position + AllAheadCount > ListingDemandArgs.Listed;
	default: return false;
	}
}

bool FTeskuLibraryService::IsListingRead() const
{
	return FTeskuJobManager::Get().IsBusy(AllBusyKey());
}

bool FTeskuLibraryService::IsPictureComing(const FString& AssetId) const
{
	// A job that failed or was cancelled may leave ids in the set, so an id counts only while a
	// listing read is running.
	return PicturesComing.Contains(AssetId) && IsListingRead();
}

// Picks one line by rank: the message of a listing job, then a project sync, then the last note
// while it is fresh. Only the first two count as busy, and bOutBusy may be null.
FString FTeskuLibraryService::Activity(bool* bOutBusy) const
{
	FString Text;
	bool bBusy = false;
	const TArray<TSharedRef<FTeskuJob>> Active = FTeskuJobManager::Get().List(true);
	for (const TSharedRef<FTeskuJob>& Job : Active)
	{
		if (Job->BusyKey == AllBusyKey() && !Job->GetMessage().IsEmpty())
		{
			Text = Job->GetMessage();
			bBusy = true;
			break;
		}
	}
	if (!bBusy && Active.ContainsByPredicate([](const TSharedRef<FTeskuJob>& Job) { return Job->Kind == TEXT("sync_projects"); }))
	{
		Text = TEXT("Syncing your projects...");
		bBusy = true;
	}
	// The note expires by the clock at the time of asking; nothing clears its text.
	if (!bBusy && !ActivityNote.IsEmpty() && FPlatformTime::Seconds() < ActivityNoteAt + ActivityNoteSeconds) { Text = ActivityNote; }
	if (bOutBusy) { *bOutBusy = bBusy; }
	return Text;
}

void FTeskuLibraryService::SetActivityNote(const FString& Note)
{
	ActivityNote = Note;
	ActivityNoteAt = FPlatformTime::Seconds();
	// Listeners are told so that they ask for the activity line again.
	OnChanged.Broadcast();
}
