// The views All, Recent and Favourites: built from the projects cache, the whole-library listing
// and the two lists, rebuilt whole on their first read after a change.
#include "Services/TeskuLibraryService.h"

namespace
{
	/** A view record with its id, name and nothing in it. */
	FTeskuProjectModel NewView(const TCHAR* Id, const TCHAR* Name)
	{
		FTeskuProjectModel View;
		View.Id = Id;
		View.Name = Name;
		View.bAssetsLoaded = true;
		return View;
	}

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

const FTeskuAllListing& FTeskuLibraryService::GetAllListing()
{
	EnsureViewFilesLoaded();
	return AllListing;
}

void FTeskuLibraryService::EnsureViews()
{
	EnsureCacheLoaded();
	EnsureViewFilesLoaded();
	if (!bViewsStale) { return; }
	bViewsStale = false;

	// Each asset once, from the first project (collections aside) that holds it.
	struct FCached
	{
		const FTeskuAssetModel* Asset;
		const FString* ProjectId;
	};
	const int32 CachedNum = Cache.NumAssets();
	TMap<FString, FCached> CachedAsset;
	CachedAsset.Reserve(CachedNum);
	TArray<const FTeskuAssetModel*> CacheOrder;
	CacheOrder.Reserve(CachedNum);
	for (const FTeskuProjectModel& Project : Cache.Projects)
	{
		if (Project.IsCollection()) { continue; }
		for (const FTeskuAssetModel& Asset : Project.Assets)
		{
			if (CachedAsset.Contains(Asset.AssetId)) { continue; }
			CachedAsset.Add(Asset.AssetId, FCached{&Asset, &Project.Id});
			CacheOrder.Add(&Asset);
		}
	}
	const auto FromCache = [](const FCached& Cached)
	{
		FTeskuAssetModel Row = *Cached.Asset;
		Row.ProjectId = *Cached.ProjectId;
		return Row;
	};

	AllView = NewView(FTeskuProjectModel::AllId(), FTeskuProjectModel::AllName());
	AllView.Assets.Reserve(AllListing.Assets.Num() + CacheOrder.Num());
	TSet<FString> Listed;
	Listed.Reserve(AllListing.Assets.Num());
	TMap<FString, const FTeskuAssetModel*> ListingRow;
	ListingRow.Reserve(AllListing.Assets.Num());
	if (AllListing.bRead)
	{
		for (const FTeskuAssetModel& Asset : AllListing.Assets)
		{
			if (Listed.Contains(Asset.AssetId)) { continue; }
			Listed.Add(Asset.AssetId);
			ListingRow.Add(Asset.AssetId, &Asset);
			if (const FCached* Cached = CachedAsset.Find(Asset.AssetId))
			{
				FTeskuAssetModel Row = FromCache(*Cached);
				if (Row.LibraryAssetId.IsEmpty()) { Row.LibraryAssetId = Asset.LibraryAssetId; }
				if (Row.CreatedAt == FDateTime()) { Row.CreatedAt = Asset.CreatedAt; }
				AllView.Assets.Add(MoveTemp(Row));
			}
			else
			{
				FTeskuAssetModel& Row = AllView.Assets.Add_GetRef(Asset);
				if (Row.ProjectId.IsEmpty()) { Row.ProjectId = FTeskuProjectModel::UngroupedId(); }
			}
		}
	}
	if (!AllListing.bRead || !AllListing.bComplete)
	{
		for (const FTeskuAssetModel* Cached : CacheOrder)
		{
			if (!Listed.Contains(Cached->AssetId)) { AllView.Assets.Add(FromCache(CachedAsset.FindChecked(Cached->AssetId))); }
		}
	}
	AllView.AssetCount = AllView.Assets.Num();
	ListedIds = MoveTemp(Listed);

	const auto BuildFromList = [&](FTeskuProjectModel& View, const TCHAR* Id, const TCHAR* Name, const TArray<FTeskuRecentEntry>& Entries)
	{
		View = NewView(Id, Name);
		for (const FTeskuRecentEntry& Entry : Entries)
		{
			FTeskuAssetModel Row;
			if (const FCached* Cached = CachedAsset.Find(Entry.AssetId)) { Row = FromCache(*Cached); }
			else if (const FTeskuAssetModel* const* FromListing = ListingRow.Find(Entry.AssetId)) { Row = **FromListing; }
			else { Row = EntryRow(Entry); }
			if (Row.ProjectId.IsEmpty()) { Row.ProjectId = Entry.ProjectId.IsEmpty() ? FString(FTeskuProjectModel::UngroupedId()) : Entry.ProjectId; }
			View.Assets.Add(MoveTemp(Row));
		}
		View.AssetCount = View.Assets.Num();
	};
	BuildFromList(RecentView, FTeskuProjectModel::RecentId(), FTeskuProjectModel::RecentName(), Recent.Entries);
	BuildFromList(FavouritesView, FTeskuProjectModel::FavouritesId(), FTeskuProjectModel::FavouritesName(), Favourites.Entries);
}
