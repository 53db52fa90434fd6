// The page reader of the whole-library reads: one listing page, with what the listing does not
// say (which assets are materials, the details of assets still being minted), and the pictures
// a page should fetch.
#include "Jobs/TeskuJobContext.h"
#include "Jobs/TeskuParallel.h"
#include "Services/Library/TeskuListingRead.h"
#include "TeskuLog.h"

namespace
{
	/** The listing row's own facts kept over a fuller record of the same asset. */
	void KeepListingFacts(FTeskuAssetModel& Into, const FTeskuAssetModel& Row)
	{
		// The listing's picture and project always win, even when empty, while the library id and
		// creation time only fill gaps. A default FDateTime counts as no time.
		Into.ThumbnailUrl = Row.ThumbnailUrl;
		Into.ProjectId = Row.ProjectId;
		if (Into.LibraryAssetId.IsEmpty()) { Into.LibraryAssetId = Row.LibraryAssetId; }
		if (Into.CreatedAt == FDateTime()) { Into.CreatedAt = Row.CreatedAt; }
	}

	bool SaysMaterial(const TMap<FString, bool>& Kinds, const FString& AssetId)
	{
		const bool* bMaterial = Kinds.Find(AssetId);
		// An id without an entry also answers false, so false means "not known to be a material".
		// Code that needs to know whether the kind was settled asks Contains instead.
		return bMaterial && *bMaterial;
	}
}

// Fetches one page, drops repeated rows, then asks for missing kinds and finally for details. Read
// carries the seen ids, cursors and budgets from page to page, so one job must use the same Read
// throughout.
TValueOrError<FTeskuLibraryService::FListedPage, FTeskuError> FTeskuLibraryService::ReadListingPage(FListingRead& Read, const FString& Cursor, int32 Limit)
{
	TArray<FTeskuAssetModel> Rows;
	FString Next;
	bool bHasMore = false;
	TValueOrError<void, FTeskuError> Fetched = Read.Api.FetchLibraryPage(Cursor, Limit, Rows, Next, bHasMore, Read.Options);
	if (Fetched.HasError()) { return MakeError(Fetched.StealError()); }

	FListedPage Page;
	Page.Returned = Rows.Num();
	if (!Cursor.IsEmpty()) { Read.AskedCursors.Add(Cursor); }
	// An empty next cursor, or the one just asked for, leads nowhere new and is taken as the end.
	Page.bHasMore = bHasMore && !Next.IsEmpty() && Next != Cursor;
	// Catches longer loops: if A leads to B and B back to A, A is already among the asked cursors
	// and the read fails instead of running on.
	if (Page.bHasMore && Read.AskedCursors.Contains(Next))
	{
		return MakeError(FTeskuError::Api(FString::Printf(TEXT("The library listing goes round in a circle: it led back to cursor %s, read before."), *Next), 0,
			TEXT("listing_cycle")));
	}
	Page.NextCursor = Page.bHasMore ? Next : FString();

	TArray<int32> DetailRows;
	TArray<FString> KindCheck;
	for (FTeskuAssetModel& Row : Rows)
	{
		if (Read.Seen.Contains(Row.AssetId)) { continue; }
		Read.Seen.Add(Row.AssetId);
		FTeskuAssetModel Taken = Row;
		if (const FTeskuAssetModel* Known = Read.KnownRows.Find(Row.AssetId))
		{
			Taken = *Known;
			KeepListingFacts(Taken, Row);
		}
		bool bMinted = false;
		if (const bool* CachedMinted = Read.MintedById.Find(Taken.AssetId))
		{
			bMinted = *CachedMinted;
		}
		else
		{
			bMinted = Taken.IsMinted();
			// Details are wanted for rows with no enriched status or a pending one. The index
			// noted is the place the row is about to take in Page.Assets, so this must come before
			// the Add below.
			if (!SaysMaterial(Read.KindById, Taken.AssetId) && (Taken.EnrichedStatus.IsEmpty() || Taken.IsPending())) { DetailRows.Add(Page.Assets.Num()); }
		}
		if (!bMinted && !Read.KindById.Contains(Taken.AssetId)) { KindCheck.Add(Taken.AssetId); }
		Page.Assets.Add(MoveTemp(Taken));
		Page.Minted.Add(bMinted ? 1 : 0);
	}
	// Shown early only when slower requests follow; otherwise the caller gets the finished page
	// right away.
	if (Read.OnPartial && (DetailRows.Num() > 0 || KindCheck.Num() > 0)) { Read.OnPartial(Page); }

	if (KindCheck.Num() > 0)
	{
		TValueOrError<TMap<FString, FTeskuAssetFiles>, FTeskuError> Files = Read.Api.FetchAssetFiles(KindCheck, Read.Options);
		// A cancel ends the read. Other failures cost only the kinds, which stay unknown, so a
		// later read asks again.
		if (Files.HasError() && Files.GetError().Kind == ETeskuErrorKind::Cancelled) { return MakeError(Files.StealError()); }
		if (Files.HasError())
		{
			UE_LOG(LogTesku, Warning, TEXT("Could not check which assets are materials: %s"), *Files.GetError().Message);
		}
		else
		{
			for (const TPair<FString, FTeskuAssetFiles>& Answer : Files.GetValue())
			{
				// Neither a package nor maps settles nothing, so no kind is stored. Maps without a
				// package make a material, and a package makes it something else.
				if (!Answer.Value.bHasPackage && Answer.Value.Maps.Num() == 0) { continue; }
				const bool bMaterial = !Answer.Value.bHasPackage;
				Page.Kinds.Add(Answer.Key, bMaterial);
				Read.KindById.Add(Answer.Key, bMaterial);
				if (bMaterial) { ++Read.MaterialsFound; }
			}
			if (Read.OnPartial && Read.MaterialsFound > 0 && DetailRows.Num() > 0) { Read.OnPartial(Page); }
		}
	}

	TArray<int32> Chosen;
	for (const int32 Index : DetailRows)
	{
		// Two limits apply: one for this page and one for the whole job. Choosing after the kind
		// check saves requests on rows just found to be materials.
		if (Chosen.Num() >= AllDetailLimit || Read.DetailBudget <= 0) { break; }
		if (SaysMaterial(Read.KindById, Page.Assets[Index].AssetId)) { continue; }
		Chosen.Add(Index);
		++Read.DetailsAsked;
		--Read.DetailBudget;
	}

	for (int32 Start = 0; Start < Chosen.Num(); Start += DetailWorkers)
	{
		// The last group may be smaller: 10 rows with 4 workers would go as 4, 4 and 2.
		const int32 GroupSize = FMath::Min(DetailWorkers, Chosen.Num() - Start);
		TArray<TOptional<TValueOrError<FTeskuAssetModel, FTeskuError>>> Answers;
		Answers.SetNum(GroupSize);
		UE::Tesku::RunInParallel(GroupSize, TEXT("TeskuDetail"), [&](int32 Worker)
			{
				// Each worker writes only its own slot of an array sized beforehand, so no lock is
				// needed. The page itself is changed after the group has ended.
				Answers[Worker].Emplace(Read.Api.FetchAsset(Page.Assets[Chosen[Start + Worker]].AssetId, Read.Options));
			});
		for (int32 Worker = 0; Worker < GroupSize; ++Worker)
		{
			TValueOrError<FTeskuAssetModel, FTeskuError>& Answer = *Answers[Worker];
			FTeskuAssetModel& Row = Page.Assets[Chosen[Start + Worker]];
			if (Answer.HasError())
			{
				const ETeskuErrorKind Kind = Answer.GetError().Kind;
				// A sign-in error or a cancel ends the read; after other errors the row keeps what
				// the listing said.
				if (Kind == ETeskuErrorKind::Auth || Kind == ETeskuErrorKind::Cancelled) { return MakeError(Answer.StealError()); }
				continue;
			}
			FTeskuAssetModel Detail = Answer.StealValue();
			KeepListingFacts(Detail, Row);
			Detail.bFromGraph = false;
			// The minted flag must follow the new details, because PicturesWanted decides by it.
			Page.Minted[Chosen[Start + Worker]] = Detail.IsMinted() ? 1 : 0;
			Row = MoveTemp(Detail);
		}
		if (Read.OnPartial && Start + GroupSize < Chosen.Num()) { Read.OnPartial(Page); }
	}
	return MakeValue(MoveTemp(Page));
}

TArray<FTeskuLibraryService::FPicture> FTeskuLibraryService::PicturesWanted(FListingRead& Read, const FListedPage& Page, int32 Start, int32 Count)
{
	TArray<FPicture> Pictures;
	for (int32 Index = Start; Index < Page.Assets.Num() && Index < Start + Count; ++Index)
	{
		if (Read.PictureBudget <= 0) { break; }
		// The budget is spent on each row looked at, not on each picture found. With 3 left and 5
		// rows, only the first 3 are considered, even if just one has a picture.
		--Read.PictureBudget;
		const FTeskuAssetModel& Row = Page.Assets[Index];
		if ((Page.Minted[Index] != 0 || SaysMaterial(Read.KindById, Row.AssetId)) && !Row.ThumbnailUrl.IsEmpty()) { Pictures.Emplace(Row.AssetId, Row.ThumbnailUrl); }
	}
	return MissingThumbnails(Pictures, Read.Storage);
}

int32 FTeskuLibraryService::FetchListingPictures(FListingRead& Read, FTeskuJobContext& Context, const TArray<FPicture>& Pictures)
{
	if (Pictures.Num() == 0) { return 0; }
	const int32 Written = DownloadThumbnails(Read.Client, Pictures, Read.Storage, Context, true);
	// The sum runs over the whole job and ends up in its result as new_thumbnails.
	Read.PicturesFetched += Written;
	return Written;
}
