// The views All, Recent and Favourites: built from the projects cache, the whole-library listing
// and the two lists, rebuilt whole on their first read after a change, or taken over as the
// preload's worker built them from the files it read.
#include "Services/TeskuLibraryService.h"

#include <atomic>

#include "Services/Library/TeskuLibraryViewRows.h"

namespace
{
	/** Build numbers of the views, unique in the process so that no service's build is taken for another's. */
	uint64 NextViewsBuild()
	{
		static std::atomic<uint64> Last{0};
		return ++Last;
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
	++Revision;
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
	using namespace UE::Tesku::Library;
	LoadViewSources();
	if (!bViewsStale) { return; }
	bViewsStale = false;
	ViewsBuild = NextViewsBuild();

	FViewSources Sources(Cache);
	ListedRows = Sources.WriteAll(AllView, AllListing);
	// The listed ids change only with the listing.
	if (ListedIdsOf != ListingNumber)
	{
		ListedIdsOf = ListingNumber;
		ListedIds.Reset();
		ListedIds.Reserve(Sources.Listed.Num());
		for (const FIdRef& Id : Sources.Listed) { ListedIds.Add(*Id.Id); }
	}
	const auto Find = [&Sources](const FString& AssetId) { return Sources.Find(AssetId); };
	WriteListView(RecentView, FTeskuProjectModel::RecentId(), FTeskuProjectModel::RecentName(), Recent.Entries, Find);
	WriteListView(FavouritesView, FTeskuProjectModel::FavouritesId(), FTeskuProjectModel::FavouritesName(), Favourites.Entries, Find);
}

void FTeskuLibraryService::TakeBuiltViews(UE::Tesku::Library::FPrebuiltViews& Built)
{
	using namespace UE::Tesku::Library;
	bViewsStale = false;
	ViewsBuild = NextViewsBuild();
	AllView = MoveTemp(Built.All);
	ListedRows = Built.ListedRows;
	if (ListedIdsOf != ListingNumber)
	{
		ListedIdsOf = ListingNumber;
		ListedIds = MoveTemp(Built.ListedIds);
	}
	const auto Find = [this, &Built](const FString& AssetId) { return Built.Find(AssetId, Cache, AllListing); };
	WriteListView(RecentView, FTeskuProjectModel::RecentId(), FTeskuProjectModel::RecentName(), Recent.Entries, Find);
	WriteListView(FavouritesView, FTeskuProjectModel::FavouritesId(), FTeskuProjectModel::FavouritesName(), Favourites.Entries, Find);
}
