// The views All, Recent and Favourites: built from the projects cache, the whole-library listing
// and the two lists, rebuilt whole on their first read after a change.
#include "Services/TeskuLibraryService.h"

#include <atomic>

#include "Services/TeskuLibraryIdRef.h"

namespace
{
	/** Build numbers of the views, unique in the process so that no service's build is taken for another's. */
	uint64 NextViewsBuild()
	{
		static std::atomic<uint64> Last{0};
		return ++Last;
	}

	/**
	 * Fills a view again over its old record: rows are handed out in order over the old ones, and
	 * Finish drops what is left. Every other field is as a new view's.
	 */
	class FViewWriter
	{
	public:
		FViewWriter(FTeskuProjectModel& InView, const TCHAR* Id, const TCHAR* Name) : View(InView)
		{
			TArray<FTeskuAssetModel> Rows = MoveTemp(View.Assets);
			View = FTeskuProjectModel();
			View.Id = Id;
			View.Name = Name;
			View.bAssetsLoaded = true;
			View.Assets = MoveTemp(Rows);
		}
		FTeskuAssetModel& Next()
		{
			if (Used == View.Assets.Num()) { View.Assets.AddDefaulted(); }
			return View.Assets[Used++];
		}
		int32 NumWritten() const { return Used; }
		void Finish()
		{
			View.Assets.SetNum(Used);
			View.AssetCount = Used;
		}

	private:
		FTeskuProjectModel& View;
		int32 Used = 0;
	};

	/** A row made from a list entry alone. */
	FTeskuAssetModel EntryRow(const FTeskuRecentEntry& Entry)
	{
		FTeskuAssetModel Row;
		Row.AssetId = Entry.AssetId;
		Row.RawName = Entry.Name;
		Row.Name = Entry.Name.IsEmpty() ? Entry.AssetId : Entry.Name;
		Row.bHasUsd = true;
		Row.bFromGraph = false;
		return Row;
	}
}

FString FTeskuLibraryService::ResolveViewId(const FString& Id)
{
	static const FString CollectionDash = TEXT("collection-");
	if (Id == TEXT("all")) { return FTeskuProjectModel::AllId(); }
	if (Id == TEXT("recent")) { return FTeskuProjectModel::RecentId(); }
	if (Id == TEXT("favourites") || Id == TEXT("favorites")) { return FTeskuProjectModel::FavouritesId(); }
	if (Id.StartsWith(CollectionDash, ESearchCase::IgnoreCase)) { return FTeskuProjectModel::CollectionPrefix() + Id.RightChop(CollectionDash.Len()); }
	return Id;
}

void FTeskuLibraryService::InvalidateViews()
{
	bViewsStale = true;
}

const FTeskuProjectModel* FTeskuLibraryService::GetView(const FString& Id)
{
	if (!FTeskuProjectModel::IsViewId(Id)) { return nullptr; }
	EnsureViews();
	if (Id == FTeskuProjectModel::AllId()) { return &AllView; }
	if (Id == FTeskuProjectModel::RecentId()) { return &RecentView; }
	return &FavouritesView;
}

bool FTeskuLibraryService::IsListed(const FString& AssetId)
{
	EnsureViews();
	return ListedIds.Contains(AssetId);
}

int32 FTeskuLibraryService::ListedRowsOfAll()
{
	EnsureViews();
	return ListedRows;
}

const FTeskuAllListing& FTeskuLibraryService::GetAllListing()
{
	EnsureViewFilesLoaded();
	return AllListing;
}

void FTeskuLibraryService::EnsureViews()
{
	using UE::Tesku::Library::FIdRef;
	EnsureCacheLoaded();
	EnsureViewFilesLoaded();
	if (!bViewsStale) { return; }
	bViewsStale = false;
	ViewsBuild = NextViewsBuild();

	// Each asset once, from the first project (collections aside) that holds it. The maps point at
	// the records' own ids, so no id is copied to build them.
	struct FCached
	{
		const FTeskuAssetModel* Asset;
		const FString* ProjectId;
	};
	const int32 CachedNum = Cache.NumAssets();
	TMap<FIdRef, FCached> CachedAsset;
	CachedAsset.Reserve(CachedNum);
	TArray<TPair<FIdRef, const FTeskuAssetModel*>> CacheOrder;
	CacheOrder.Reserve(CachedNum);
	for (const FTeskuProjectModel& Project : Cache.Projects)
	{
		if (Project.IsCollection()) { continue; }
		for (const FTeskuAssetModel& Asset : Project.Assets)
		{
			const FIdRef Key(Asset.AssetId);
			if (CachedAsset.Contains(Key)) { continue; }
			CachedAsset.Add(Key, FCached{&Asset, &Project.Id});
			CacheOrder.Emplace(Key, &Asset);
		}
	}

	// The views are written over their old rows: a row assigned over one of the same asset keeps
	// its strings' storage, so a rebuild after a small change copies text but allocates little.
	FViewWriter All(AllView, FTeskuProjectModel::AllId(), FTeskuProjectModel::AllName());
	const auto FromCache = [](FTeskuAssetModel& Row, const FCached& Cached)
	{
		Row = *Cached.Asset;
		Row.ProjectId = *Cached.ProjectId;
	};
	TSet<FIdRef> Listed;
	Listed.Reserve(AllListing.Assets.Num());
	TMap<FIdRef, const FTeskuAssetModel*> ListingRow;
	ListingRow.Reserve(AllListing.Assets.Num());
	if (AllListing.bRead)
	{
		for (const FTeskuAssetModel& Asset : AllListing.Assets)
		{
			const FIdRef Key(Asset.AssetId);
			bool bSeen = false;
			Listed.Add(Key, &bSeen);
			if (bSeen) { continue; }
			ListingRow.Add(Key, &Asset);
			FTeskuAssetModel& Row = All.Next();
			if (const FCached* Cached = CachedAsset.Find(Key))
			{
				FromCache(Row, *Cached);
				if (Row.LibraryAssetId.IsEmpty()) { Row.LibraryAssetId = Asset.LibraryAssetId; }
				if (Row.CreatedAt == FDateTime()) { Row.CreatedAt = Asset.CreatedAt; }
			}
			else
			{
				Row = Asset;
				if (Row.ProjectId.IsEmpty()) { Row.ProjectId = FTeskuProjectModel::UngroupedId(); }
			}
		}
	}
	ListedRows = All.NumWritten();
	if (!AllListing.bRead || !AllListing.bComplete)
	{
		for (const TPair<FIdRef, const FTeskuAssetModel*>& Cached : CacheOrder)
		{
			if (!Listed.Contains(Cached.Key)) { FromCache(All.Next(), CachedAsset.FindChecked(Cached.Key)); }
		}
	}
	All.Finish();
	// The listed ids change only with the listing.
	if (ListedIdsOf != ListingNumber)
	{
		ListedIdsOf = ListingNumber;
		ListedIds.Reset();
		ListedIds.Reserve(Listed.Num());
		for (const FIdRef& Id : Listed) { ListedIds.Add(*Id.Id); }
	}

	const auto BuildFromList = [&](FTeskuProjectModel& View, const TCHAR* Id, const TCHAR* Name, const TArray<FTeskuRecentEntry>& Entries)
	{
		FViewWriter Writer(View, Id, Name);
		for (const FTeskuRecentEntry& Entry : Entries)
		{
			FTeskuAssetModel& Row = Writer.Next();
			if (const FCached* Cached = CachedAsset.Find(FIdRef(Entry.AssetId))) { FromCache(Row, *Cached); }
			else if (const FTeskuAssetModel* const* FromListing = ListingRow.Find(FIdRef(Entry.AssetId))) { Row = **FromListing; }
			else { Row = EntryRow(Entry); }
			if (Row.ProjectId.IsEmpty()) { Row.ProjectId = Entry.ProjectId.IsEmpty() ? FString(FTeskuProjectModel::UngroupedId()) : Entry.ProjectId; }
		}
		Writer.Finish();
	};
	BuildFromList(RecentView, FTeskuProjectModel::RecentId(), FTeskuProjectModel::RecentName(), Recent.Entries);
	BuildFromList(FavouritesView, FTeskuProjectModel::FavouritesId(), FTeskuProjectModel::FavouritesName(), Favourites.Entries);
}
