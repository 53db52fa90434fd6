/*
 * Turns the registry tags of one mesh into typed fields by plain text lookups, with the asset
 * itself never loaded. FromAssetData does all the reading once; ObjectPath and SizeBand are worked
 * out later from what it stored. Name, category and the lists are filled before the search text,
 * because the fallback text is built from them.
 */
#include "Search/TeskuLocalAsset.h"

#include "Search/TeskuSearchIndex.h"

namespace Tesku::Private::TeskuLocalAsset
{
	FString Tag(const FAssetData& Entry, const TCHAR* Name)
	{
		return Entry.GetTagValueRef(FName(Name));
	}

	float NumberOrZero(const FString& Text)
	{
		// The check covers the whole text: "12.5" gives 12.5, while "12 kg" gives 0 and not the 12
		// that Atof alone would read.
		return Text.IsNumeric() ? FCString::Atof(*Text) : 0.0f;
	}

	bool IsTrue(const FString& Text)
	{
		return Text.Equals(TEXT("true"), ESearchCase::IgnoreCase);
	}
}

FTeskuLocalAsset FTeskuLocalAsset::FromAssetData(const FAssetData& Entry)
{
	using namespace Tesku::Private::TeskuLocalAsset;
	FTeskuLocalAsset Asset;
	Asset.AssetData = Entry;
	Asset.AssetId = Tag(Entry, TEXT("TeskuAssetId"));
	Asset.LibraryAssetId = Tag(Entry, TEXT("TeskuLibraryAssetId"));
	Asset.DefaultLookAssetId = Tag(Entry, TEXT("TeskuDefaultLookAssetId"));
	Asset.Name = Tag(Entry, TEXT("TeskuName"));
	if (Asset.Name.IsEmpty())
	{
		FString Name = Entry.AssetName.ToString();
		// "SM_Oak_Chair" becomes "Oak_Chair" here and "Oak Chair" on the next line.
		if (Name.StartsWith(TEXT("SM_"), ESearchCase::IgnoreCase)) { Name.RightChopInline(3); }
		Asset.Name = Name.Replace(TEXT("_"), TEXT(" "));
	}
	Asset.Project = Tag(Entry, TEXT("TeskuProject"));
	Asset.Category = FTeskuSearchIndex::Token(Tag(Entry, TEXT("TeskuCategory")));
	Asset.Subcategory = Tag(Entry, TEXT("TeskuSubcategory"));
	Asset.SimReady = Tag(Entry, TEXT("TeskuSimReady"));
	Asset.DimensionsCm = Tag(Entry, TEXT("TeskuDimensionsCm"));
	for (const FString& Material : FTeskuSearchIndex::SplitList(Tag(Entry, TEXT("TeskuMaterials"))))
	{
		Asset.Materials.Add(FTeskuSearchIndex::Token(Material));
	}
	Asset.Substrates = FTeskuSearchIndex::SplitList(Tag(Entry, TEXT("TeskuSubstrates")));
	Asset.Finishes = FTeskuSearchIndex::SplitList(Tag(Entry, TEXT("TeskuFinishes")));
	Asset.Conditions = FTeskuSearchIndex::SplitList(Tag(Entry, TEXT("TeskuConditions")));
	Asset.Cleanliness = FTeskuSearchIndex::SplitList(Tag(Entry, TEXT("TeskuCleanliness")));
	Asset.Placements = FTeskuSearchIndex::SplitList(Tag(Entry, TEXT("TeskuPlacements")));
	Asset.Keywords = FTeskuSearchIndex::SplitList(Tag(Entry, TEXT("TeskuKeywords")));
	Asset.SizeCm = NumberOrZero(Tag(Entry, TEXT("TeskuSizeCm")));
	Asset.MassKg = NumberOrZero(Tag(Entry, TEXT("TeskuMassKg")));
	// Text that is no number reads as 0, and a negative count is raised to 0.
	Asset.Looks = FMath::Max(0, FCString::Atoi(*Tag(Entry, TEXT("TeskuLooks"))));
	Asset.bMinted = IsTrue(Tag(Entry, TEXT("TeskuMinted")));
	Asset.bNeedsReview = IsTrue(Tag(Entry, TEXT("TeskuNeedsReview")));
	const FAssetDataTagMapFindResult Version = Entry.FindTag(FTeskuSearchIndex::IndexVersionTag);
	// A missing version counts as stale; a version above the current one still counts as indexed.
	Asset.bIndexed = Version.IsSet() && FCString::Atoi(*Version.GetValue()) >= FTeskuSearchIndex::IndexVersion;

	const FString Stored = Tag(Entry, TEXT("TeskuSearchText"));
	// The name is put in front in lower case, so its words are found even if the stored text lacks
	// them.
	if (!Stored.IsEmpty()) { Asset.SearchText = Asset.Name.ToLower() + TEXT(" ") + Stored; }
	else
	{
		// Tags of an older format have no search text: the name and a few facets still find the asset.
		const TArray<FString> Parts = {Asset.Name, Asset.Category, FString::Join(Asset.Materials, TEXT(" ")), FString::Join(Asset.Placements, TEXT(" ")),
			FString::Join(Asset.Conditions, TEXT(" "))};
		Asset.SearchText = FString::Join(Parts, TEXT(" ")).ToLower();
	}
	return Asset;
}

FString FTeskuLocalAsset::ObjectPath() const
{
	return AssetData.GetSoftObjectPath().ToString();
}

FString FTeskuLocalAsset::SizeBand() const
{
	return FTeskuSearchIndex::SizeBand(SizeCm);
}
