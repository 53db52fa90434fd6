// The local query: word and facet matching over the local assets, facet counts with each facet's
// own filter relaxed, the sort and the limit.
#include "Search/TeskuLocalLibrary.h"

namespace Tesku::Private::TeskuLocalQuery
{
	// One shared value is enough: a list of oak and steel against a filter of Steel gives true. An
	// empty list on either side gives false, which is why Passes tests that a filter has entries
	// before it calls this.
	bool AnyEquals(const TArray<FString>& Values, const TArray<FString>& Wanted)
	{
		for (const FString& Value : Values)
		{
			for (const FString& Want : Wanted)
			{
				if (Value.Equals(Want, ESearchCase::IgnoreCase)) { return true; }
			}
		}
		return false;
	}

	// Whole values are compared, so a wanted "chair" does not accept "armchair".
	bool OneEquals(const FString& Value, const TArray<FString>& Wanted)
	{
		return Wanted.ContainsByPredicate([&Value](const FString& Want) { return Value.Equals(Want, ESearchCase::IgnoreCase); });
	}

	// Splits at whitespace, so "Oak  Table" gives "oak" and "table". Blank text gives no words,
	// and the word test in Passes then lets every asset through.
	TArray<FString> Words(const FString& Text)
	{
		TArray<FString> Words;
		Text.ToLower().ParseIntoArrayWS(Words);
		return Words;
	}

	// All conditions must hold, and the first that fails ends the check. Values within one facet
	// are alternatives, while the facets, flags, ids and words narrow each other. IgnoredFacet
	// lifts the filter of that one facet; null lifts none.
	bool Passes(const FTeskuLocalAsset& Asset, const FTeskuLocalQuery& Query, const TArray<FString>& Words, const TCHAR* IgnoredFacet)
	{
		// Facet names are compared exactly, so the names QueryOver passes must be spelt as in the
		// tests below. An unknown name lifts no filter.
		auto Checked = [IgnoredFacet](const TCHAR* Facet) { return !IgnoredFacet || FCString::Strcmp(IgnoredFacet, Facet) != 0; };
		if (Query.Ids.IsSet())
		{
			// A set that is present but empty lets no asset through, unlike an empty facet list,
			// which filters nothing.
			const TSet<FString>& Ids = Query.Ids.GetValue();
			if (!Ids.Contains(Asset.AssetId) && (Asset.LibraryAssetId.IsEmpty() || !Ids.Contains(Asset.LibraryAssetId))) { return false; }
		}
		if (Query.bHasLooks && Asset.Looks == 0) { return false; }
		if (Query.bMinted && !Asset.bMinted) { return false; }
		if (Checked(TEXT("category")) && Query.Categories.Num() > 0 && !OneEquals(Asset.Category, Query.Categories)) { return false; }
		if (Checked(TEXT("material")) && Query.Materials.Num() > 0 && !AnyEquals(Asset.Materials, Query.Materials)) { return false; }
		if (Checked(TEXT("placement")) && Query.Placements.Num() > 0 && !AnyEquals(Asset.Placements, Query.Placements)) { return false; }
		if (Checked(TEXT("condition")) && Query.Conditions.Num() > 0 && !AnyEquals(Asset.Conditions, Query.Conditions)) { return false; }
		if (Checked(TEXT("sim_ready")) && Query.SimReady.Num() > 0 && !OneEquals(Asset.SimReady, Query.SimReady)) { return false; }
		if (Checked(TEXT("size")) && Query.Sizes.Num() > 0 && !OneEquals(Asset.SizeBand(), Query.Sizes)) { return false; }
		for (const FString& Word : Words)
		{
			// Finds parts of words too: "oak" matches "cloak". The query words are already
			// lower-cased, so the exact comparison relies on search text in lower case.
			if (!Asset.SearchText.Contains(Word, ESearchCase::CaseSensitive)) { return false; }
		}
		return true;
	}

	void Count(TMap<FString, int32>& Facet, const FString& Value)
	{
		if (!Value.IsEmpty()) { ++Facet.FindOrAdd(Value); }
	}

	// An asset with two materials counts once under each, so a facet's counts can add up to more
	// than the assets counted.
	void CountAll(TMap<FString, int32>& Facet, const TArray<FString>& Values)
	{
		for (const FString& Value : Values) { Count(Facet, Value); }
	}

	// The object path settles equal names, so assets that share a name still get a definite order.
	bool NameOrder(const FTeskuLocalAsset& A, const FTeskuLocalAsset& B)
	{
		const int32 ByName = A.Name.Compare(B.Name, ESearchCase::IgnoreCase);
		if (ByName != 0) { return ByName < 0; }
		return A.ObjectPath().Compare(B.ObjectPath(), ESearchCase::IgnoreCase) < 0;
	}

	/** The position of the asset's id, else its library id, in the ranked ids; unranked after all. */
	int32 Rank(const FTeskuLocalAsset& Asset, const TMap<FString, int32>& Ranks)
	{
		if (const int32* Found = Ranks.Find(Asset.AssetId)) { return *Found; }
		if (!Asset.LibraryAssetId.IsEmpty())
		{
			if (const int32* Found = Ranks.Find(Asset.LibraryAssetId)) { return *Found; }
		}
		return MAX_int32;
	}

	void SortMatches(TArray<FTeskuLocalAsset>& Matches, const FTeskuLocalQuery& Query)
	{
		// Only an empty sort key picks a default. An unknown key, or "relevance" without ranked
		// ids, ends in the name order of the last branch.
		const FString Key = !Query.Sort.IsEmpty() ? Query.Sort : (Query.RankedIds.Num() > 0 ? FString(TEXT("relevance")) : FString(TEXT("name")));
		if (Key.Equals(TEXT("size"), ESearchCase::IgnoreCase))
		{
			Matches.StableSort([](const FTeskuLocalAsset& A, const FTeskuLocalAsset& B) { return A.SizeCm != B.SizeCm ? A.SizeCm > B.SizeCm : NameOrder(A, B); });
		}
		else if (Key.Equals(TEXT("mass"), ESearchCase::IgnoreCase))
		{
			Matches.StableSort([](const FTeskuLocalAsset& A, const FTeskuLocalAsset& B) { return A.MassKg != B.MassKg ? A.MassKg > B.MassKg : NameOrder(A, B); });
		}
		else if (Key.Equals(TEXT("category"), ESearchCase::IgnoreCase))
		{
			Matches.StableSort([](const FTeskuLocalAsset& A, const FTeskuLocalAsset& B) {
				const int32 ByCategory = A.Category.Compare(B.Category, ESearchCase::IgnoreCase);
				return ByCategory != 0 ? ByCategory < 0 : NameOrder(A, B);
			});
		}
		else if (Key.Equals(TEXT("relevance"), ESearchCase::IgnoreCase) && Query.RankedIds.Num() > 0)
		{
			TMap<FString, int32> Ranks;
			for (int32 Index = 0; Index < Query.RankedIds.Num(); ++Index)
			{
				// A repeated id keeps its first and best position: for a, b, a the rank of a stays
				// 0.
				if (!Ranks.Contains(Query.RankedIds[Index])) { Ranks.Add(Query.RankedIds[Index], Index); }
			}
			// Equal ranks, such as those of all unranked assets, keep the order of the scanned
			// list because the sort is stable.
			Matches.StableSort([&Ranks](const FTeskuLocalAsset& A, const FTeskuLocalAsset& B) { return Rank(A, Ranks) < Rank(B, Ranks); });
		}
		else { Matches.StableSort([](const FTeskuLocalAsset& A, const FTeskuLocalAsset& B) { return NameOrder(A, B); }); }
	}
}

bool FTeskuLocalLibrary::Matches(const FTeskuLocalAsset& Asset, const FTeskuLocalQuery& Query, const TCHAR* IgnoredFacet)
{
	using namespace Tesku::Private::TeskuLocalQuery;
	return Passes(Asset, Query, Words(Query.Text), IgnoredFacet);
}

// One pass collects matches and facet counts. With three chairs, two tables and a category filter
// of chair, the category facet still shows chair 3 and table 2, while the other facets count only
// the chairs.
FTeskuLocalResult FTeskuLocalLibrary::QueryOver(const TArray<FTeskuLocalAsset>& List, const FTeskuLocalQuery& Query)
{
	using namespace Tesku::Private::TeskuLocalQuery;
	FTeskuLocalResult Result;
	Result.Scanned = List.Num();
	const TArray<FString> QueryWords = Words(Query.Text);
	FTeskuLocalFacets& Facets = Result.Facets;
	for (const FTeskuLocalAsset& Asset : List)
	{
		if (Passes(Asset, Query, QueryWords, nullptr)) { Result.Assets.Add(Asset); }
		if (Passes(Asset, Query, QueryWords, TEXT("category"))) { Count(Facets.Category, Asset.Category); }
		if (Passes(Asset, Query, QueryWords, TEXT("material"))) { CountAll(Facets.Materials, Asset.Materials); }
		if (Passes(Asset, Query, QueryWords, TEXT("placement"))) { CountAll(Facets.Placements, Asset.Placements); }
		if (Passes(Asset, Query, QueryWords, TEXT("condition"))) { CountAll(Facets.Conditions, Asset.Conditions); }
		if (Passes(Asset, Query, QueryWords, TEXT("sim_ready"))) { Count(Facets.SimReady, Asset.SimReady); }
		if (Passes(Asset, Query, QueryWords, TEXT("size"))) { Count(Facets.Size, Asset.SizeBand()); }
	}
	// Taken before the cut: five matches with a limit of 2 give a Total of 5 and two assets.
	// Sorting also comes before the cut, so the limit keeps the first in order.
	Result.Total = Result.Assets.Num();
	SortMatches(Result.Assets, Query);
	if (Query.Limit > 0 && Query.Limit < Result.Assets.Num()) { Result.Assets.SetNum(Query.Limit); }
	return Result;
}
