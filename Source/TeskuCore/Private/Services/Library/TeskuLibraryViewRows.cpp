/*
 * Fills the library's views with rows taken from the projects cache and the whole-library listing.
 * FViewSources indexes both by pointer, writes the All view and then finds the source of single
 * assets; its WriteAll has to run before Find can answer from the listing. FPrebuiltViews does the
 * same work ahead of time and keeps array positions sorted by hash instead of pointers, so its
 * lookups still hold after the cache and listing have been moved. In both, an asset's cached
 * record goes before its listing row.
 */
#include "Services/Library/TeskuLibraryViewRows.h"

#include <algorithm>

namespace UE::Tesku::Library
{
	// The old rows are moved out before the record is reset and put back afterwards, so they
	// survive for Next to write over while every other field returns to its default.
	FViewWriter::FViewWriter(FTeskuProjectModel& InView, const TCHAR* Id, const TCHAR* Name) : View(InView)
	{
		TArray<FTeskuAssetModel> Rows = MoveTemp(View.Assets);
		View = FTeskuProjectModel();
		View.Id = Id;
		View.Name = Name;
		View.bAssetsLoaded = true;
		View.Assets = MoveTemp(Rows);
	}

	// Must follow the last Next: with five old rows and three written, it drops the two stale ones
	// and sets the count to 3.
	void FViewWriter::Finish()
	{
		View.Assets.SetNum(Used);
		View.AssetCount = Used;
	}

	// The row for an entry found in neither the cache nor the listing. The id stands in for a
	// missing name, while RawName stays empty. The project is left for WriteListView to fill in.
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

	FViewSources::FViewSources(const FTeskuProjectsCache& Cache)
	{
		const int32 CachedNum = Cache.NumAssets();
		CachedAsset.Reserve(CachedNum);
		CacheOrder.Reserve(CachedNum);
		for (const FTeskuProjectModel& Project : Cache.Projects)
		{
			if (Project.IsCollection()) { continue; }
			for (const FTeskuAssetModel& Asset : Project.Assets)
			{
				const FIdRef Key(Asset.AssetId);
				// Adding a key again would replace its value, so this check is what keeps the
				// record of the first project.
				if (CachedAsset.Contains(Key)) { continue; }
				CachedAsset.Add(Key, FCached{&Asset, &Project.Id});
				CacheOrder.Emplace(Key, &Asset);
			}
		}
	}

	// With A and B cached and an incomplete listing of C and A, the view becomes C, A, B and the
	// answer is 2. If the same listing were complete, B would be left out.
	int32 FViewSources::WriteAll(FTeskuProjectModel& View, const FTeskuAllListing& Listing)
	{
		// The view is written over its old rows: a row assigned over one of the same asset keeps
		// its strings' storage, so a rebuild after a small change copies text but allocates little.
		FViewWriter All(View, FTeskuProjectModel::AllId(), FTeskuProjectModel::AllName());
		// The row takes the id of the project that holds the record, whatever ProjectId the record
		// itself carries.
		const auto FromCache = [](FTeskuAssetModel& Row, const FCached& Cached)
		{
			Row = *Cached.Asset;
			Row.ProjectId = *Cached.ProjectId;
		};
		Listed.Reserve(Listing.Assets.Num());
		ListingRow.Reserve(Listing.Assets.Num());
		if (Listing.bRead)
		{
			for (const FTeskuAssetModel& Asset : Listing.Assets)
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
					// The cached record wins, and the listing fills in only a library id or
					// creation date that it lacks.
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
		const int32 ListedRows = All.NumWritten();
		// Only a complete listing shows that a cached asset is gone; an unread or partial one does
		// not, so the cached assets it lacks are added.
		if (!Listing.bRead || !Listing.bComplete)
		{
			for (const TPair<FIdRef, const FTeskuAssetModel*>& Cached : CacheOrder)
			{
				if (!Listed.Contains(Cached.Key)) { FromCache(All.Next(), CachedAsset.FindChecked(Cached.Key)); }
			}
		}
		All.Finish();
		return ListedRows;
	}

	// Sets the cached source or the listed one, not both; both stay null for an unknown asset.
	FRowSource FViewSources::Find(const FString& AssetId) const
	{
		FRowSource Source;
		if (const FCached* Cached = CachedAsset.Find(FIdRef(AssetId)))
		{
			Source.Cached = Cached->Asset;
			Source.CachedProject = Cached->ProjectId;
		}
		else if (const FTeskuAssetModel* const* FromListing = ListingRow.Find(FIdRef(AssetId))) { Source.Listed = *FromListing; }
		return Source;
	}

	FPrebuiltViews FPrebuiltViews::Build(const FTeskuProjectsCache& Cache, const FTeskuAllListing& Listing)
	{
		FPrebuiltViews Built;
		FViewSources Sources(Cache);
		Built.ListedRows = Sources.WriteAll(Built.All, Listing);
		Built.ListedIds.Reserve(Sources.Listed.Num());
		// The ids are copied here because Sources merely points at the records' own strings.
		for (const FIdRef& Id : Sources.Listed) { Built.ListedIds.Add(*Id.Id); }

		// Positions rather than pointers: the game thread gets the cache and listing by a move.
		Built.CachedAt.Reserve(Sources.CachedAsset.Num());
		for (int32 Project = 0; Project < Cache.Projects.Num(); ++Project)
		{
			const TArray<FTeskuAssetModel>& Assets = Cache.Projects[Project].Assets;
			for (int32 Asset = 0; Asset < Assets.Num(); ++Asset)
			{
				const FIdRef Key(Assets[Asset].AssetId);
				const FViewSources::FCached* First = Sources.CachedAsset.Find(Key);
				// The address is compared, not just the id, so a repeat in a later project or a
				// collection is passed over and each asset gets one position.
				if (First && First->Asset == &Assets[Asset]) { Built.CachedAt.Add(FAt{Key.Hash, Project, Asset}); }
			}
		}
		Built.ListedAt.Reserve(Sources.ListingRow.Num());
		for (int32 Asset = 0; Asset < Listing.Assets.Num(); ++Asset)
		{
			const FIdRef Key(Listing.Assets[Asset].AssetId);
			const FTeskuAssetModel* const* First = Sources.ListingRow.Find(Key);
			if (First && *First == &Listing.Assets[Asset]) { Built.ListedAt.Add(FAt{Key.Hash, INDEX_NONE, Asset}); }
		}
		const auto ByHash = [](const FAt& A, const FAt& B) { return A.Hash < B.Hash; };
		Built.CachedAt.Sort(ByHash);
		Built.ListedAt.Sort(ByHash);
		return Built;
	}

	// Needs the same cache and listing contents as Build had, since the stored positions index
	// straight into their arrays. GetTypeHash must also give the hash that FIdRef stored.
	FRowSource FPrebuiltViews::Find(const FString& AssetId, const FTeskuProjectsCache& Cache, const FTeskuAllListing& Listing) const
	{
		const uint32 Hash = GetTypeHash(AssetId);
		const auto Lookup = [Hash, &AssetId](const TArray<FAt>& Sorted, const auto& RecordAt) -> const FAt*
		{
			const FAt* End = Sorted.GetData() + Sorted.Num();
			// Different ids can share a hash, so the whole run of equal hashes is compared by id.
			// For 7 in 5, 7, 7, 9 the search starts at the first 7 and gives up at 9.
			for (const FAt* At = std::lower_bound(Sorted.GetData(), End, Hash, [](const FAt& Entry, uint32 Wanted) { return Entry.Hash < Wanted; });
				 At != End && At->Hash == Hash; ++At)
			{
				if (RecordAt(*At).AssetId == AssetId) { return At; }
			}
			return nullptr;
		};
		FRowSource Source;
		if (const FAt* At = Lookup(CachedAt, [&Cache](const FAt& Entry) -> const FTeskuAssetModel& { return Cache.Projects[Entry.Project].Assets[Entry.Asset]; }))
		{
			Source.Cached = &Cache.Projects[At->Project].Assets[At->Asset];
			Source.CachedProject = &Cache.Projects[At->Project].Id;
		}
		else if (const FAt* Row = Lookup(ListedAt, [&Listing](const FAt& Entry) -> const FTeskuAssetModel& { return Listing.Assets[Entry.Asset]; }))
		{
			Source.Listed = &Listing.Assets[Row->Asset];
		}
		return Source;
	}
}
