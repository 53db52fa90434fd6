/*
 * Turns the Tesku record attached to a static mesh into text tags that the asset registry can be
 * queried by. WriteTags drives the work: it fills in a missing geometry key, registers the tag
 * names, has ComputeTags build the whole set of values and writes those that differ from the
 * mesh's metadata. TagNames is the shared list behind both registration and computing, so a new
 * tag has to be added there as well as set in ComputeTags. Filter values go through Token, while
 * the free search text keeps its words apart with spaces.
 */
#include "Search/TeskuSearchIndex.h"

#include "AssetRegistry/IAssetRegistry.h"
#include "Editor.h"
#include "EditorAssetSubsystem.h"
#include "Engine/StaticMesh.h"
#include "Mesh/TeskuGeometryKey.h"
#include "Mesh/TeskuMeshMass.h"
#include "Tags/TeskuTagSafe.h"
#include "TeskuAssetUserData.h"
#include "UObject/Object.h"

const FName FTeskuSearchIndex::IndexVersionTag(TEXT("TeskuIndexVersion"));

namespace Tesku::Private::TeskuSearchIndex
{
	bool ContainsIgnoringCase(const TArray<FString>& Items, const FString& Item)
	{
		return Items.ContainsByPredicate([&Item](const FString& Known) { return Known.Equals(Item, ESearchCase::IgnoreCase); });
	}

	// The first spelling stays: adding "Oak" and then "oak" leaves "Oak" alone.
	void AddOnce(TArray<FString>& Items, const FString& Item)
	{
		if (!Item.IsEmpty() && !ContainsIgnoringCase(Items, Item)) { Items.Add(Item); }
	}

	// A term without a token of its own falls back to its display value, and both take the same
	// normalisation.
	FString TermToken(const FTeskuTerm& Term)
	{
		return FTeskuSearchIndex::Token(Term.Token.IsEmpty() ? Term.Value : Term.Token);
	}

	/** A comma list of tokens: empty ones and repeats (without case) left out. */
	struct FTokenList
	{
		TArray<FString> Items;
		void Add(const FString& Token) { AddOnce(Items, Token); }
		void AddTerm(const FTeskuTerm& Term) { Add(TermToken(Term)); }
		FString Join() const { return FString::Join(Items, TEXT(",")); }
	};

	/** One decimal, a trailing ".0" dropped: 45 -> "45", 1.84 -> "1.8", 12.96 -> "13". */
	FString Number(float Value)
	{
		// Adding a half before the floor rounds to the nearest tenth: 1.84 becomes 18.9, then 18,
		// then 1.8.
		const float Rounded = FMath::FloorToFloat(Value * 10.0f + 0.5f) * 0.1f;
		FString Text = FString::Printf(TEXT("%.1f"), Rounded);
		if (Text.EndsWith(TEXT(".0"))) { Text.LeftChopInline(2); }
		return Text;
	}

	/** The pieces of the search text: trimmed, lower-cased, no empty piece, no repeat. */
	struct FSearchPieces
	{
		TArray<FString> Pieces;
		void Add(const FString& Piece)
		{
			// Lower case is needed because the local query lower-cases its words and then compares
			// them exactly.
			FString Clean = Piece.TrimStartAndEnd().ToLower();
			AddOnce(Pieces, Clean);
		}
		void AddTerm(const FTeskuTerm& Term)
		{
			Add(Term.Value);
			// Underscores become spaces, so a token such as "painted_metal" reads as two words.
			// When that equals the value just added, it is dropped as a repeat.
			Add(Term.Token.Replace(TEXT("_"), TEXT(" ")));
		}
		void AddAll(const TArray<FString>& Items)
		{
			for (const FString& Item : Items) { Add(Item); }
		}
	};

	/** The first Max units of the text, never ending inside a surrogate pair. */
	FString CutText(FString Text, int32 Max)
	{
		if (Text.Len() <= Max) { return Text; }
		int32 Keep = Max;
		const TCHAR Last = Text[Keep - 1];
		// A high surrogate in the last kept place would lose its other half. With Max 8 and a pair
		// in the eighth and ninth units, seven units are kept.
		if (Keep > 0 && Last >= 0xD800 && Last <= 0xDBFF) { --Keep; }
		Text.LeftInline(Keep);
		return Text;
	}

	// The order of the pieces decides what survives the length cut: names, terms and tags come
	// first, and the descriptions stand last so that they are lost first. Repeats are found by
	// whole piece, so "oak" and "oak table" both stay.
	FString SearchText(const UTeskuAssetUserData& Record)
	{
		FSearchPieces Text;
		Text.Add(Record.DisplayName);
		Text.AddTerm(Record.Category);
		Text.AddTerm(Record.Subcategory);
		Text.AddTerm(Record.Detail);
		Text.AddAll(Record.Tags);
		Text.AddAll(Record.SearchAliases);
		for (const FTeskuMaterialInfo& Material : Record.Materials)
		{
			Text.AddTerm(Material.MaterialClass);
			Text.AddTerm(Material.Substrate);
			Text.AddTerm(Material.SubstrateDetail);
			Text.AddTerm(Material.Finish);
		}
		for (const TArray<FTeskuTerm>* Terms : {&Record.Conditions, &Record.Cleanliness, &Record.Placements})
		{
			for (const FTeskuTerm& Term : *Terms) { Text.AddTerm(Term); }
		}
		Text.AddTerm(Record.Setting);
		Text.AddTerm(Record.StylePeriod);
		Text.AddTerm(Record.Region);
		Text.AddAll(Record.ClassLabels);
		// A look's name and materials count too, so a mesh is also found by a material that only
		// one of its looks has.
		for (const FTeskuLook& Look : Record.Looks)
		{
			Text.Add(Look.Name);
			for (const FTeskuMaterialInfo& Material : Look.Data.Materials)
			{
				Text.AddTerm(Material.MaterialClass);
				Text.AddTerm(Material.Substrate);
			}
		}
		Text.Add(Record.DescriptionShort);
		Text.Add(Record.DescriptionLong);
		return CutText(FString::Join(Text.Pieces, TEXT(" ")), FTeskuSearchIndex::MaxSearchTextLength);
	}
}

const TArray<FName>& FTeskuSearchIndex::TagNames()
{
	// Built once, on the first call, and shared by every later one.
	static const TArray<FName> Names = [] {
		TArray<FName> List;
		for (const TCHAR* Name : {TEXT("TeskuAssetId"), TEXT("TeskuLibraryAssetId"), TEXT("TeskuProject"), TEXT("TeskuName"), TEXT("TeskuMinted"),
				 TEXT("TeskuCategory"), TEXT("TeskuSubcategory"), TEXT("TeskuKeywords"), TEXT("TeskuMaterials"), TEXT("TeskuSubstrates"),
				 TEXT("TeskuFinishes"), TEXT("TeskuConditions"), TEXT("TeskuCleanliness"), TEXT("TeskuPlacements"), TEXT("TeskuSetting"),
				 TEXT("TeskuStyle"), TEXT("TeskuRegion"), TEXT("TeskuWikidata"), TEXT("TeskuSizeCm"), TEXT("TeskuDimensionsCm"), TEXT("TeskuMassKg"),
				 TEXT("TeskuSimReady"), TEXT("TeskuLooks"), TEXT("TeskuLookAssetIds"), TEXT("TeskuDefaultLookAssetId"), TEXT("TeskuGeometryKey"),
				 TEXT("TeskuNeedsReview"), TEXT("TeskuTags"), TEXT("TeskuSearchText"), TEXT("TeskuIndexVersion")})
		{
			List.Add(FName(Name));
		}
		return List;
	}();
	return Names;
}

void FTeskuSearchIndex::RegisterTags()
{
	// This is the engine's own set of metadata names to publish as registry tags. Adding a name
	// again changes nothing, so WriteTags can call this each time.
	TSet<FName>& Published = UObject::GetMetaDataTagsForAssetRegistry();
	Published.Append(TagNames());
	// The texture jobs find their materials by this id; the import finds entities and parts of a
	// package by the other three.
	for (const TCHAR* Name : {TEXT("TeskuMaterialAssetId"), TEXT("TeskuEntity"), TEXT("TeskuEntityTransform"), TEXT("TeskuPart")})
	{
		Published.Add(FName(Name));
	}
}

// Only reads the record and returns the values, leaving it to WriteTags to store them. SizeCm and
// MassKg are the mesh's own measurements: the size is a fallback, while a positive mass is
// preferred to the record's.
TMap<FName, FString> FTeskuSearchIndex::ComputeTags(const UTeskuAssetUserData& Record, const FVector& SizeCm, float MassKg)
{
	using namespace Tesku::Private::TeskuSearchIndex;
	TMap<FName, FString> Tags;
	// Every name starts with an empty value, so a field that has been cleared since the last write
	// also clears its old tag.
	for (const FName& Name : TagNames()) { Tags.Add(Name, FString()); }
	// FindChecked asserts on a name that TagNames does not list.
	auto Set = [&Tags](const TCHAR* Name, FString Value) { Tags.FindChecked(FName(Name)) = MoveTemp(Value); };
	auto Flag = [](bool bValue) { return FString(bValue ? TEXT("true") : TEXT("false")); };

	Set(TEXT("TeskuAssetId"), Record.AssetId);
	Set(TEXT("TeskuLibraryAssetId"), Record.Lineage.LibraryAssetId);
	Set(TEXT("TeskuProject"), Record.ProjectName);
	Set(TEXT("TeskuName"), Record.DisplayName);
	Set(TEXT("TeskuMinted"), Flag(Record.bMinted));
	Set(TEXT("TeskuCategory"), TermToken(Record.Category));
	Set(TEXT("TeskuSubcategory"), TermToken(Record.Subcategory));

	FTokenList Keywords;
	// Tags and aliases share one list, so a word found in both appears once.
	for (const TArray<FString>* Items : {&Record.Tags, &Record.SearchAliases})
	{
		for (const FString& Item : *Items) { Keywords.Add(Token(Item)); }
	}
	Set(TEXT("TeskuKeywords"), Keywords.Join());

	FTokenList Materials;
	FTokenList Substrates;
	FTokenList Finishes;
	for (const FTeskuMaterialInfo& Material : Record.Materials)
	{
		Materials.AddTerm(Material.MaterialClass);
		Substrates.AddTerm(Material.Substrate);
		Finishes.AddTerm(Material.Finish);
	}
	Set(TEXT("TeskuMaterials"), Materials.Join());
	Set(TEXT("TeskuSubstrates"), Substrates.Join());
	Set(TEXT("TeskuFinishes"), Finishes.Join());
	const TPair<const TCHAR*, const TArray<FTeskuTerm>*> TermLists[] = {
		{TEXT("TeskuConditions"), &Record.Conditions}, {TEXT("TeskuCleanliness"), &Record.Cleanliness}, {TEXT("TeskuPlacements"), &Record.Placements}};
	for (const auto& List : TermLists)
	{
		FTokenList Tokens;
		for (const FTeskuTerm& Term : *List.Value) { Tokens.AddTerm(Term); }
		Set(List.Key, Tokens.Join());
	}
	Set(TEXT("TeskuSetting"), TermToken(Record.Setting));
	Set(TEXT("TeskuStyle"), TermToken(Record.StylePeriod));
	Set(TEXT("TeskuRegion"), TermToken(Record.Region));
	Set(TEXT("TeskuWikidata"), FString::Join(Record.WikidataQCodes, TEXT(",")));

	// The record's real-world dimensions win over the mesh's bounds.
	const FVector& Dimensions = Record.DimensionsM;
	// One positive axis is enough, and then all three come from the record. Metres become
	// centimetres: 0.45 gives 45.
	const bool bHasDimensions = (float)Dimensions.GetMax() > 0.0f;
	const FVector Size = bHasDimensions ? Dimensions * 100.0 : SizeCm;
	const float Largest = (float)Size.GetMax();
	if (Largest > 0.0f)
	{
		Set(TEXT("TeskuSizeCm"), Number(Largest));
		Set(TEXT("TeskuDimensionsCm"), FString::Printf(TEXT("%s x %s x %s"), *Number((float)Size.X), *Number((float)Size.Y), *Number((float)Size.Z)));
	}
	// The first positive mass wins: measured, then authored, then estimated. With none, the tag
	// stays empty.
	for (const float Mass : {MassKg, Record.Physics.AuthoredMassKg, Record.Physics.EstimatedMassKg})
	{
		if (Mass > 0.0f)
		{
			// The floor of 0.1 keeps a very light object from being rounded to "0": 0.02 kg is
			// written as "0.1".
			Set(TEXT("TeskuMassKg"), Number(FMath::Max(Mass, 0.1f)));
			break;
		}
	}
	Set(TEXT("TeskuSimReady"), FTeskuSearchIndex::SimReadyValue(Record.SimReadyLevel));

	TArray<FString> LookIds;
	for (const FTeskuLook& Look : Record.Looks)
	{
		// All ids a look is known by go into one list, so that any of them leads back to this
		// mesh.
		AddOnce(LookIds, Look.PbrAssetId);
		AddOnce(LookIds, Look.Data.AssetId);
		AddOnce(LookIds, Look.Data.LibraryAssetId);
	}
	Set(TEXT("TeskuLooks"), FString::FromInt(Record.Looks.Num()));
	Set(TEXT("TeskuLookAssetIds"), FString::Join(LookIds, TEXT(",")));
	// The tag stays empty when no look is active or the active name matches none of the looks.
	const FTeskuLook* Default = Record.ActiveLook.IsEmpty() ? nullptr : Record.FindLook(Record.ActiveLook);
	if (Default) { Set(TEXT("TeskuDefaultLookAssetId"), Default->bHasData ? Default->Data.AssetId : Default->PbrAssetId); }
	Set(TEXT("TeskuGeometryKey"), Record.Lineage.GeometryKey);
	Set(TEXT("TeskuNeedsReview"), Flag(Record.bNeedsReview));

	TArray<FString> GameplayTagNames;
	for (const FGameplayTag& Tag : Record.GameplayTags) { GameplayTagNames.Add(Tag.ToString()); }
	Set(TEXT("TeskuTags"), FString::Join(GameplayTagNames, TEXT(",")));
	Set(TEXT("TeskuSearchText"), SearchText(Record));
	Set(TEXT("TeskuIndexVersion"), FString::FromInt(IndexVersion));
	return Tags;
}

// Returns false when the mesh, its record or the editor's asset subsystem is missing. True means
// the tags are up to date, even if nothing had to be written.
bool FTeskuSearchIndex::WriteTags(UStaticMesh* Mesh)
{
	UTeskuAssetUserData* Record = Mesh ? Mesh->GetAssetUserData<UTeskuAssetUserData>() : nullptr;
	UEditorAssetSubsystem* Assets = GEditor ? UEditorAssetSubsystem::Get() : nullptr;
	if (!Record || !Assets) { return false; }

	// Entities of a multi-object package share their package's geometry and get no key of their own.
	if (Record->Lineage.GeometryKey.IsEmpty() && Mesh->IsMeshDescriptionValid(0) && Assets->GetMetadataTag(Mesh, TEXT("TeskuEntity")).IsEmpty())
	{
		// The key is computed only while the record has none, and before ComputeTags, which copies
		// it into a tag.
		const FTeskuGeometryKey Key = FTeskuGeometryKey::Compute(Mesh);
		if (Key.IsValid())
		{
			// Modify has to come before the fields change, so that an undo transaction can hold
			// their old values.
			Record->Modify();
			Record->Lineage.GeometryKey = Key.Hash;
			Record->Lineage.GeometryAspect = Key.Proportions;
			(void)Mesh->MarkPackageDirty();
		}
	}

	RegisterTags();
	const FBox Bounds = Mesh->GetBoundingBox();
	// Without valid bounds the size is zero, and ComputeTags then writes size tags only if the
	// record has dimensions of its own.
	const FVector SizeCm = Bounds.IsValid ? Bounds.Max - Bounds.Min : FVector::ZeroVector;
	bool bChanged = false;
	for (const TPair<FName, FString>& Tag : ComputeTags(*Record, SizeCm, TeskuMeshMass::MassKg(Mesh)))
	{
		// Case counts: a name changed only in case is a change the user asked for.
		if (Assets->GetMetadataTag(Mesh, Tag.Key).Equals(Tag.Value, ESearchCase::CaseSensitive)) { continue; }
		// Only differing values are written, so a second run on an unchanged mesh does not mark
		// its package dirty.
		Assets->SetMetadataTag(Mesh, Tag.Key, Tag.Value);
		bChanged = true;
	}
	if (bChanged)
	{
		// Registry queries see the new values before the package is saved.
		IAssetRegistry::GetChecked().AssetTagsFinalized(*Mesh);
		(void)Mesh->MarkPackageDirty();
	}
	return true;
}

const TCHAR* FTeskuSearchIndex::SimReadyValue(ETeskuSimReadyLevel Level)
{
	switch (Level)
	{
	case ETeskuSimReadyLevel::SimReady: return TEXT("sim_ready");
	case ETeskuSimReadyLevel::CollidersOnly: return TEXT("colliders_only");
	// Any other level counts as visual only, so the tag is never empty.
	default: return TEXT("visual_only");
	}
}

FString FTeskuSearchIndex::SizeBand(float SizeCm)
{
	// Written as a negated test so that a NaN size also gets no band, as zero and negative sizes
	// do.
	if (!(SizeCm > 0.0f)) { return FString(); }
	if (SizeCm < 30.0f) { return TEXT("small"); }
	// Both limits belong to the middle band: 30 and 150 are medium, 29.9 is small and 150.1 is
	// large.
	return SizeCm <= 150.0f ? TEXT("medium") : TEXT("large");
}

// Trimming each piece lets "oak, steel" give the same two values as "oak,steel".
TArray<FString> FTeskuSearchIndex::SplitList(const FString& List)
{
	TArray<FString> Pieces;
	List.ParseIntoArray(Pieces, TEXT(","), true);
	for (FString& Piece : Pieces) { Piece.TrimStartAndEndInline(); }
	return Pieces;
}

// Text to be compared with a token tag needs this same form.
FString FTeskuSearchIndex::Token(const FString& Text)
{
	return TeskuTags::MakeTagSafe(Text).ToLower();
}
