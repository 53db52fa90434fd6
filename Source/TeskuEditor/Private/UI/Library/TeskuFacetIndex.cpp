#include "UI/Library/TeskuFacetIndex.h"

FTeskuFacetIndex::FTeskuFacetIndex(const TArray<const FTeskuFacetValues*>& Tiles)
{
	TileStarts.Reserve(Tiles.Num() + 1);
	TileStarts.Add(0);
	// Tiles often share one set of values: the entries of a set met before are copied, not looked up again.
	TMap<const FTeskuFacetValues*, int32> FirstTileOf;
	for (const FTeskuFacetValues* Tile : Tiles)
	{
		const int32* First = Tile ? FirstTileOf.Find(Tile) : nullptr;
		if (First)
		{
			for (int32 Entry = TileStarts[*First]; Entry < TileStarts[*First + 1]; ++Entry)
			{
				// Copied out first: adding may move the entries.
				const FEntry Same = Entries[Entry];
				Entries.Add(Same);
			}
		}
		else if (Tile)
		{
			FirstTileOf.Add(Tile, TileStarts.Num() - 1);
			for (const TPair<FString, TArray<FString>>& Facet : *Tile)
			{
				int32 FacetIndex = FacetOf(Facet.Key);
				if (FacetIndex == INDEX_NONE)
				{
					FacetIndex = GroupByValue.Num();
					FacetByKey.Add(Facet.Key, FacetIndex);
					GroupByValue.AddDefaulted();
				}
				for (const FString& Value : Facet.Value)
				{
					// Keys without case, as the chips compare them; each spelling kept for the rows.
					int32 Group = INDEX_NONE;
					if (const int32* Known = GroupByValue[FacetIndex].Find(Value)) { Group = *Known; }
					else
					{
						Group = Groups.Num();
						GroupByValue[FacetIndex].Add(Value, Group);
						Groups.AddDefaulted_GetRef().bEmpty = Value.IsEmpty();
					}
					TArray<FString>& Spellings = Groups[Group].Spellings;
					int32 Spelling = Spellings.IndexOfByPredicate([&Value](const FString& Known) { return Known.Equals(Value, ESearchCase::CaseSensitive); });
					if (Spelling == INDEX_NONE) { Spelling = Spellings.Add(Value); }
					Entries.Add({FacetIndex, Group, Spelling});
				}
			}
		}
		TileStarts.Add(Entries.Num());
	}
	FailedFacets.SetNumZeroed(Tiles.Num());
	LastFailed.Init(INDEX_NONE, Tiles.Num());
}

int32 FTeskuFacetIndex::FacetOf(const FString& Key) const
{
	const int32* Found = FacetByKey.Find(Key);
	return Found ? *Found : INDEX_NONE;
}

int32 FTeskuFacetIndex::ActiveIndexOf(const FString& Key) const
{
	return ActiveKeys.IndexOfByPredicate([&Key](const FString& Active) { return Active == Key; });
}

bool FTeskuFacetIndex::PassesExcept(int32 Tile, int32 SkippedActive) const
{
	return FailedFacets[Tile] == 0 || (FailedFacets[Tile] == 1 && LastFailed[Tile] == SkippedActive);
}

bool FTeskuFacetIndex::PassesChipsExcept(int32 Tile, const FString& SkipFacet) const
{
	return PassesExcept(Tile, SkipFacet.IsEmpty() ? INDEX_NONE : ActiveIndexOf(SkipFacet));
}

void FTeskuFacetIndex::SetChips(const FTeskuActiveChips& Chips)
{
	ActiveChips = Chips;
	ActiveKeys.Reset();
	TArray<uint8> GroupActive;
	GroupActive.SetNumZeroed(Groups.Num());
	TArray<int32> ActiveFacets;
	for (const TPair<FString, TSet<FString>>& Chip : Chips)
	{
		if (Chip.Value.Num() == 0) { continue; }
		ActiveKeys.Add(Chip.Key);
		const int32 Facet = FacetOf(Chip.Key);
		ActiveFacets.Add(Facet);
		if (Facet == INDEX_NONE) { continue; }
		for (const TPair<FString, int32>& Value : GroupByValue[Facet])
		{
			if (Chip.Value.Contains(Value.Key)) { GroupActive[Value.Value] = 1; }
		}
	}
	for (int32 Tile = 0; Tile < Num(); ++Tile)
	{
		FailedFacets[Tile] = 0;
		LastFailed[Tile] = INDEX_NONE;
		for (int32 Active = 0; Active < ActiveFacets.Num(); ++Active)
		{
			bool bMet = false;
			for (int32 Entry = TileStarts[Tile]; Entry < TileStarts[Tile + 1] && !bMet; ++Entry)
			{
				bMet = Entries[Entry].Facet == ActiveFacets[Active] && GroupActive[Entries[Entry].Group];
			}
			if (!bMet)
			{
				++FailedFacets[Tile];
				LastFailed[Tile] = Active;
			}
		}
	}
}

TArray<FTeskuChipFacet> FTeskuFacetIndex::Count(const TArray<int32>& Tiles, const TArray<TPair<FString, FText>>& Facets) const
{
	TArray<FTeskuChipFacet> Rows;
	// Per facet of the index: the row it counts into and the chips relaxed for it (its own facet's:
	// a tile that fails only that one still counts). A facet asked for again copies its first row.
	TArray<int32> RowOfFacet;
	RowOfFacet.Init(INDEX_NONE, GroupByValue.Num());
	TArray<int32> RelaxedOfFacet;
	RelaxedOfFacet.Init(INDEX_NONE, GroupByValue.Num());
	TArray<int32> SameAs;
	TArray<int32> FacetOfRow;
	for (const TPair<FString, FText>& Facet : Facets)
	{
		FTeskuChipFacet& Row = Rows.AddDefaulted_GetRef();
		Row.Key = Facet.Key;
		Row.Label = Facet.Value;
		const int32 FacetIndex = FacetOf(Facet.Key);
		FacetOfRow.Add(FacetIndex);
		SameAs.Add(FacetIndex != INDEX_NONE ? RowOfFacet[FacetIndex] : INDEX_NONE);
		if (FacetIndex != INDEX_NONE && RowOfFacet[FacetIndex] == INDEX_NONE)
		{
			RowOfFacet[FacetIndex] = Rows.Num() - 1;
			RelaxedOfFacet[FacetIndex] = ActiveIndexOf(Facet.Key);
		}
	}
	// One walk over the tiles for every row. Per value: the row entry it counts into, and the last
	// tile counted (a tile counts a value once). Each value belongs to one facet, so one slot serves.
	TArray<int32> RowSlot;
	RowSlot.Init(INDEX_NONE, Groups.Num());
	TArray<int32> CountedAt;
	CountedAt.Init(INDEX_NONE, Groups.Num());
	const int32* Starts = TileStarts.GetData();
	const FEntry* AllEntries = Entries.GetData();
	const int32* Failed = FailedFacets.GetData();
	for (int32 Position = 0; Position < Tiles.Num(); ++Position)
	{
		const int32 Tile = Tiles[Position];
		// Failing two facets' chips fails with any one of them relaxed.
		if (Failed[Tile] > 1) { continue; }
		for (int32 Entry = Starts[Tile]; Entry < Starts[Tile + 1]; ++Entry)
		{
			const FEntry& Value = AllEntries[Entry];
			const int32 RowIndex = RowOfFacet[Value.Facet];
			if (RowIndex == INDEX_NONE || !PassesExcept(Tile, RelaxedOfFacet[Value.Facet])) { continue; }
			if (Groups[Value.Group].bEmpty || CountedAt[Value.Group] == Position) { continue; }
			CountedAt[Value.Group] = Position;
			TArray<FTeskuChipValue>& Values = Rows[RowIndex].Values;
			if (RowSlot[Value.Group] != INDEX_NONE)
			{
				++Values[RowSlot[Value.Group]].Count;
				continue;
			}
			RowSlot[Value.Group] = Values.Num();
			Values.Add({Groups[Value.Group].Spellings[Value.Spelling], 1});
		}
	}
	for (int32 RowIndex = 0; RowIndex < Rows.Num(); ++RowIndex)
	{
		if (SameAs[RowIndex] != INDEX_NONE) { continue; }
		FTeskuChipFacet& Row = Rows[RowIndex];
		const int32 FacetIndex = FacetOfRow[RowIndex];
		// An active chip never disappears while it is on.
		if (const TSet<FString>* Active = ActiveChips.Find(Row.Key))
		{
			for (const FString& Value : *Active)
			{
				const int32* Group = FacetIndex != INDEX_NONE ? GroupByValue[FacetIndex].Find(Value) : nullptr;
				if (Group && RowSlot[*Group] != INDEX_NONE) { continue; }
				if (Group) { RowSlot[*Group] = Row.Values.Num(); }
				Row.Values.Add({Value, 0});
			}
		}
	}
	for (int32 RowIndex = 0; RowIndex < Rows.Num(); ++RowIndex)
	{
		if (SameAs[RowIndex] != INDEX_NONE) { Rows[RowIndex].Values = Rows[SameAs[RowIndex]].Values; }
	}
	return Rows;
}
