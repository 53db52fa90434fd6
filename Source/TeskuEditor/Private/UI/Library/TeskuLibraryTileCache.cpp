// The Library tab's browse tiles kept between rebuilds.
#include "UI/Library/TeskuLibraryTileCache.h"

#include "Api/TeskuAssetModel.h"
#include "UI/Kit/TeskuLibraryWidgets.h"
#include "UI/Library/STeskuLibrary.h"

namespace
{
	bool SameText(const FString& A, const FString& B)
	{
		return A.Equals(B, ESearchCase::CaseSensitive);
	}
}

TSharedPtr<FTeskuLibraryTile> FTeskuLibraryTileCache::MakeTile(const FTeskuAssetModel& Asset, FTeskuLibraryTileState&& State)
{
	const TSharedPtr<FTeskuLibraryTile> Tile = MakeShared<FTeskuLibraryTile>();
	Tile->Id = Asset.AssetId;
	Tile->Name = Asset.Name.IsEmpty() ? Asset.RawName : Asset.Name;
	Tile->ThumbnailPath = MoveTemp(State.ThumbnailPath);
	Tile->Category = Asset.Category;
	Tile->bMinted = Asset.IsMinted();
	Tile->bPending = Asset.IsPending();
	Tile->bDownloaded = State.bDownloaded;
	Tile->bMaterial = State.bMaterial;
	if (State.LocalPath) { Tile->LocalPath = *State.LocalPath; }
	Tile->SearchText = (Tile->Name + TEXT(" ") + Asset.SearchText).ToLower();
	Tile->bListed = State.bListed;
	Tile->bFavourite = State.bFavourite;
	Tile->Facets = STeskuLibrary::FacetValuesOf(TeskuLibraryWidgets::ChipFactsOf(Asset), State.bMaterial, Tile->bMinted);
	return Tile;
}

bool FTeskuLibraryTileCache::Same(const FEntry& Entry, const FTeskuAssetModel& Asset, const FTeskuLibraryTileState& State)
{
	// The id matched already: FindKept only answers the entry of the same id.
	const FTeskuLibraryTile& Tile = *Entry.Tile;
	// What a rebuild adds to a tile after making it (looks, a newer version) is only ever on imported ones.
	return Tile.LocalPath.IsEmpty() && Tile.LookNames.Num() == 0 && Tile.NewerAssetId.IsEmpty() && Tile.bMaterial == State.bMaterial
		&& Tile.bDownloaded == State.bDownloaded && Tile.bListed == State.bListed && Tile.bFavourite == State.bFavourite
		&& SameText(Tile.ThumbnailPath, State.ThumbnailPath) && Entry.Enrichment == Asset.Enrichment && SameText(Entry.Name, Asset.Name)
		&& SameText(Entry.RawName, Asset.RawName) && SameText(Entry.Category, Asset.Category) && SameText(Entry.EnrichedStatus, Asset.EnrichedStatus)
		&& SameText(Entry.SearchText, Asset.SearchText);
}

FTeskuLibraryTileCache::FEntry* FTeskuLibraryTileCache::FindKept(const FString& AssetId)
{
	// A taken entry has given its tile away.
	if (Cursor < Kept.Num() && Kept[Cursor].Tile.IsValid() && SameText(Kept[Cursor].Tile->Id, AssetId)) { return &Kept[Cursor++]; }
	if (KeptPlaces.Num() == 0 && Kept.Num() > 0)
	{
		KeptPlaces.Reserve(Kept.Num());
		for (int32 Place = 0; Place < Kept.Num(); ++Place)
		{
			if (Kept[Place].Tile.IsValid()) { KeptPlaces.Add(Kept[Place].Tile->Id, Place); }
		}
	}
	const int32* Place = KeptPlaces.Find(AssetId);
	if (!Place || !Kept[*Place].Tile.IsValid() || !SameText(Kept[*Place].Tile->Id, AssetId)) { return nullptr; }
	Cursor = *Place + 1;
	return &Kept[*Place];
}

TSharedPtr<FTeskuLibraryTile> FTeskuLibraryTileCache::Take(const FTeskuAssetModel& Asset, FTeskuLibraryTileState&& State)
{
	if (State.LocalPath && !State.LocalPath->IsEmpty()) { return MakeTile(Asset, MoveTemp(State)); }
	FEntry* Old = FindKept(Asset.AssetId);
	if (Old && Same(*Old, Asset, State))
	{
		Taking.Add(MoveTemp(*Old));
		Old->Tile.Reset();
		return Taking.Last().Tile;
	}
	if (Old) { Old->Tile.Reset(); }
	FEntry& Entry = Taking.AddDefaulted_GetRef();
	Entry.Tile = MakeTile(Asset, MoveTemp(State));
	Entry.Name = Asset.Name;
	Entry.RawName = Asset.RawName;
	Entry.Category = Asset.Category;
	Entry.EnrichedStatus = Asset.EnrichedStatus;
	Entry.SearchText = Asset.SearchText;
	Entry.Enrichment = Asset.Enrichment;
	return Entry.Tile;
}

void FTeskuLibraryTileCache::BeginRebuild()
{
	Taking.Reset();
	Taking.Reserve(Kept.Num());
	Cursor = 0;
	KeptPlaces.Reset();
}

void FTeskuLibraryTileCache::EndRebuild()
{
	Kept = MoveTemp(Taking);
	Taking.Reset();
	KeptPlaces.Reset();
}

void FTeskuLibraryTileCache::Reset()
{
	Kept.Reset();
	Taking.Reset();
	KeptPlaces.Reset();
}
