// The Library tab's browse tiles kept between rebuilds.
#include "UI/Library/TeskuLibraryTileCache.h"

#include "Api/TeskuAssetModel.h"
#include "Services/TeskuLibraryIdRef.h"
#include "UI/Kit/TeskuLibraryWidgets.h"
#include "UI/Library/STeskuLibrary.h"

namespace
{
	// The engine's == on FString ignores case, so ids, paths and record text are compared here
	// exactly; "Wood" and "wood" count as different.
	bool SameText(const FString& A, const FString& B)
	{
		return A.Equals(B, ESearchCase::CaseSensitive);
	}

	/** Each part with its length before it (two units, never 0), so that no two lists of parts give the same key. */
	void AddKeyPart(FString& Key, const FString& Part)
	{
		// The low 15 bits of the length go first, then the next 15. A part of 5 characters is led
		// by 0x8005 and 0x8000, one of 40000 by 0x9C40 and 0x8001.
		Key.AppendChar((TCHAR)(0x8000 | (Part.Len() & 0x7FFF)));
		Key.AppendChar((TCHAR)(0x8000 | ((Part.Len() >> 15) & 0x7FFF)));
		Key += Part;
	}

	/** The name and the record's words in one lower-case text, made in one piece. */
	FString SearchTextOf(const FString& Name, const FString& Words)
	{
		FString Text;
		Text.Reserve(Name.Len() + 1 + Words.Len());
		Text += Name;
		Text += TEXT(' ');
		Text += Words;
		Text.ToLowerInline();
		return Text;
	}
}

TSharedPtr<const TMap<FString, TArray<FString>>> FTeskuLibraryTileCache::FacetsOf(const FTeskuAssetModel& Asset, bool bMaterial, bool bMinted)
{
	const FTeskuChipFacts Facts = TeskuLibraryWidgets::ChipFactsOf(Asset);
	FString Key;
	// The letter keeps assets with equal facts but another kind on separate maps. bMaterial is
	// tested first, so a material gets 'm' whether or not it is minted.
	Key += bMaterial ? TEXT('m') : bMinted ? TEXT('s') : TEXT('n');
	AddKeyPart(Key, Facts.Category);
	AddKeyPart(Key, Facts.Size);
	// The materials go in as listed, so the same ones in another order make another key and only
	// lose the sharing.
	for (const FString& Material : Facts.Materials) { AddKeyPart(Key, Material); }
	TArray<TPair<FString, TSharedPtr<const TMap<FString, TArray<FString>>>>>& Known = FacetsByKey.FindOrAdd(Key);
	for (const TPair<FString, TSharedPtr<const TMap<FString, TArray<FString>>>>& Entry : Known)
	{
		if (SameText(Entry.Key, Key)) { return Entry.Value; }
	}
	TSharedPtr<const TMap<FString, TArray<FString>>> Made = MakeShared<const TMap<FString, TArray<FString>>>(STeskuLibrary::FacetValuesOf(Facts, bMaterial, bMinted));
	// Key is moved only now, after the lookup and the comparisons that read it.
	Known.Add({MoveTemp(Key), Made});
	return Made;
}

// Fills a tile from the record and the state alone; Order, ViewIndex, LookNames and the search
// fields keep their defaults. Name has to be set before SearchText, and bMinted before Facets, as
// those lines read them back from the tile.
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
	// The path is copied, so the tile does not depend on the string State points to.
	if (State.LocalPath) { Tile->LocalPath = *State.LocalPath; }
	Tile->SearchText = SearchTextOf(Tile->Name, Asset.SearchText);
	Tile->bListed = State.bListed;
	Tile->bFavourite = State.bFavourite;
	Tile->Facets = FacetsOf(Asset, State.bMaterial, Tile->bMinted);
	return Tile;
}

bool FTeskuLibraryTileCache::SameState(const FTeskuLibraryTile& Tile, const FTeskuLibraryTileState& State)
{
	// What a rebuild adds to a tile after making it (looks, a newer version) is only ever on imported ones.
	return Tile.LocalPath.IsEmpty() && Tile.LookNames.Num() == 0 && Tile.NewerAssetId.IsEmpty() && Tile.bMaterial == State.bMaterial
		&& Tile.bDownloaded == State.bDownloaded && Tile.bListed == State.bListed && Tile.bFavourite == State.bFavourite
		&& SameText(Tile.ThumbnailPath, State.ThumbnailPath);
}

// Enrichment is compared by address, which is cheap and comes first. A new object with equal
// content counts as a change and only costs a new tile.
bool FTeskuLibraryTileCache::SameRecord(const FRecordFields& Record, const FTeskuAssetModel& Asset)
{
	return Record.Enrichment == Asset.Enrichment && SameText(Record.Name, Asset.Name) && SameText(Record.RawName, Asset.RawName)
		&& SameText(Record.Category, Asset.Category) && SameText(Record.EnrichedStatus, Asset.EnrichedStatus) && SameText(Record.SearchText, Asset.SearchText);
}

// Tries the place at Cursor first, then the map by id. With A, B, C, D kept and A, C, D asked for,
// C is found through the map at place 2 and moves Cursor to 3, where D matches at once. An id not
// found leaves Cursor alone, so an inserted asset does not upset those after it. The pointer leads
// into Kept and is good until EndRebuild.
FTeskuLibraryTileCache::FEntry* FTeskuLibraryTileCache::FindKept(const FString& AssetId, int32 Row)
{
	// A taken entry has given its tile away; the record of the same row is the same asset.
	if (Cursor < Kept.Num() && Kept[Cursor].Tile.IsValid() && (IsSameRow(Kept[Cursor], Row) || SameText(Kept[Cursor].Tile->Id, AssetId))) { return &Kept[Cursor++]; }
	if (KeptPlaces.Num() == 0 && Kept.Num() > 0)
	{
		KeptPlaces.Reserve(Kept.Num());
		for (int32 Place = 0; Place < Kept.Num(); ++Place)
		{
			if (Kept[Place].Tile.IsValid()) { KeptPlaces.Add(Kept[Place].Tile->Id, Place); }
		}
	}
	const int32* Place = KeptPlaces.Find(AssetId);
	// The map ignores case and holds one place per id, so the entry found may be taken already or
	// belong to an id in other case; both count as not found.
	if (!Place || !Kept[*Place].Tile.IsValid() || !SameText(Kept[*Place].Tile->Id, AssetId)) { return nullptr; }
	Cursor = *Place + 1;
	return &Kept[*Place];
}

TSharedPtr<FTeskuLibraryTile> FTeskuLibraryTileCache::Take(const FTeskuAssetModel& Asset, int32 Row, FTeskuLibraryTileState&& State)
{
	// Tiles of imported assets never enter Taking, so the next rebuild cannot find them in Kept.
	if (State.LocalPath && !State.LocalPath->IsEmpty()) { return MakeTile(Asset, MoveTemp(State)); }
	FEntry* Old = FindKept(Asset.AssetId, Row);
	// The state is compared even for an unchanged row, since it does not come from the rows.
	if (Old && SameState(*Old->Tile, State) && (IsSameRow(*Old, Row) || SameRecord(*Old->Record, Asset)))
	{
		FEntry& Entry = Taking.Add_GetRef(MoveTemp(*Old));
		Entry.Row = Row;
		// An empty Tile marks the entry as taken. FindKept must not return it again, because its
		// Record has been moved away too.
		Old->Tile.Reset();
		// This is the same object as before, so what a rebuild wrote to it later, such as Order or
		// ViewIndex, is still there until written again.
		return Entry.Tile;
	}
	if (Old) { Old->Tile.Reset(); }
	FEntry& Entry = Taking.AddDefaulted_GetRef();
	Entry.Tile = MakeTile(Asset, MoveTemp(State));
	Entry.Record = MakeUnique<FRecordFields>();
	Entry.Record->Name = Asset.Name;
	Entry.Record->RawName = Asset.RawName;
	Entry.Record->Category = Asset.Category;
	Entry.Record->EnrichedStatus = Asset.EnrichedStatus;
	Entry.Record->SearchText = Asset.SearchText;
	Entry.Record->Enrichment = Asset.Enrichment;
	Entry.Row = Row;
	return Entry.Tile;
}

void FTeskuLibraryTileCache::BeginRebuild(const void* Rows, uint64 Build)
{
	Taking.Reset();
	Taking.Reserve(Kept.Num());
	FacetsByKey.Reset();
	Cursor = 0;
	KeptPlaces.Reset();
	TakingRows = Rows;
	TakingBuild = Build;
	// Without an array or with Build 0 this stays false, and each kept tile is checked field by
	// field.
	bRowsUnchanged = Rows != nullptr && Build != 0 && Rows == KeptRows && Build == KeptBuild;
}

void FTeskuLibraryTileCache::EndRebuild()
{
	// Entries left in Kept are released here; their tiles live on only where something else shares
	// them.
	Kept = MoveTemp(Taking);
	Taking.Reset();
	KeptPlaces.Reset();
	FacetsByKey.Reset();
	KeptRows = TakingRows;
	KeptBuild = TakingBuild;
	bRowsUnchanged = false;
}

const TArray<FTeskuLibraryTileCache::FRowFacts>& FTeskuLibraryTileCache::RowFactsOf(const TArray<FTeskuAssetModel>& Rows)
{
	// The facts have their own array and build number, so they outlast EndRebuild and serve later
	// rebuilds of the same build.
	if (TakingRows == &Rows && TakingBuild != 0 && FactsRows == TakingRows && FactsBuild == TakingBuild && Facts.Num() == Rows.Num()) { return Facts; }
	using UE::Tesku::Library::FIdRef;
	// The map's keys are the records' own ids, which outlive it.
	TMap<FIdRef, int32> FirstRow;
	FirstRow.Reserve(Rows.Num());
	Facts.Reset();
	Facts.Reserve(Rows.Num());
	for (int32 Row = 0; Row < Rows.Num(); ++Row)
	{
		const FTeskuAssetModel& Asset = Rows[Row];
		const FIdRef Key(Asset.LibraryAssetId.IsEmpty() ? Asset.AssetId : Asset.LibraryAssetId);
		const int32* First = FirstRow.Find(Key);
		if (!First) { FirstRow.Add(Key, Row); }
		FRowFacts& Fact = Facts.AddDefaulted_GetRef();
		// Rows with library ids L1, L2, L1 get KeyRow 0, 1, 0.
		Fact.KeyRow = First ? *First : Row;
		Fact.bMintedModel = STeskuLibrary::DragKindOf(Asset, false) == 1;
	}
	// Rows of no view are read anew each time.
	FactsRows = TakingBuild != 0 ? TakingRows : nullptr;
	FactsBuild = TakingBuild;
	return Facts;
}

// Cursor, TakingRows and TakingBuild are left as they are, since BeginRebuild sets them before
// they are used again.
void FTeskuLibraryTileCache::Reset()
{
	Kept.Reset();
	Taking.Reset();
	KeptPlaces.Reset();
	KeptRows = nullptr;
	KeptBuild = 0;
	bRowsUnchanged = false;
	Facts.Reset();
	FacetsByKey.Reset();
	FactsRows = nullptr;
	FactsBuild = 0;
}
