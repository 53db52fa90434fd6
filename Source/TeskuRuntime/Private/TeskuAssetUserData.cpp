/*
 * Registers the reflected fields of the record attached to static meshes and answers queries on
 * it. A record holds the asset's own figures plus a list of looks, and a look may carry data of
 * its own when bHasData is set. Which look a component wears is not read from a stored flag:
 * ActiveLookOf works it out from the materials shown, and MaterialsFor, PhysicsFor and
 * SlotMaterialsFor go through it before choosing between the look's data and the record's own.
 * Pointers and references handed out here point into the record's arrays and members, so they must
 * not be kept across a change to it.
 */
#include "TeskuAssetUserData.h"

#include "Components/PrimitiveComponent.h"
#include "Engine/StaticMesh.h"
#include "Materials/MaterialInterface.h"
#include "PhysicalMaterials/PhysicalMaterial.h"
#include "TeskuLookSlots.h"
#include "TeskuPropertyFlags.h"
#include "TeskuPcgRow.h"
#include "UObject/PropertyTable.h"

// These fields take TeskuField's default flags, so they can be edited in the details view, while
// look data and the mesh record pass TeskuVisibleField and are shown there read-only.
// RawEnrichmentJson goes further and leaves out the Blueprint flags, so graphs cannot read the raw
// text as a property.
IMPLEMENT_STRUCT(FTeskuPcgRow, TEXT("/Script/TeskuRuntime"),
	TeskuField(Struct, TEXT("Mesh"), &ThisStruct::Mesh);
	TeskuField(Struct, TEXT("AssetId"), &ThisStruct::AssetId);
	TeskuField(Struct, TEXT("DisplayName"), &ThisStruct::DisplayName);
	TeskuField(Struct, TEXT("Category"), &ThisStruct::Category);
	TeskuField(Struct, TEXT("Subcategory"), &ThisStruct::Subcategory);
	TeskuField(Struct, TEXT("Placements"), &ThisStruct::Placements);
	TeskuField(Struct, TEXT("MaterialClass"), &ThisStruct::MaterialClass);
	TeskuField(Struct, TEXT("SizeM"), &ThisStruct::SizeM);
	TeskuField(Struct, TEXT("MaxSizeM"), &ThisStruct::MaxSizeM);
	TeskuField(Struct, TEXT("Tags"), &ThisStruct::Tags);
	TeskuField(Struct, TEXT("DensityKgM3"), &ThisStruct::DensityKgM3);
	TeskuField(Struct, TEXT("bSimReady"), &ThisStruct::bSimReady);
	TeskuField(Struct, TEXT("Weight"), &ThisStruct::Weight);
)

IMPLEMENT_STRUCT(FTeskuLookData, TEXT("/Script/TeskuRuntime"),
	TeskuField(Struct, TEXT("AssetId"), &ThisStruct::AssetId, TeskuVisibleField);
	TeskuField(Struct, TEXT("LibraryAssetId"), &ThisStruct::LibraryAssetId, TeskuVisibleField);
	TeskuField(Struct, TEXT("DisplayName"), &ThisStruct::DisplayName, TeskuVisibleField);
	TeskuField(Struct, TEXT("DescriptionShort"), &ThisStruct::DescriptionShort, TeskuVisibleField);
	TeskuField(Struct, TEXT("Materials"), &ThisStruct::Materials, TeskuVisibleField);
	TeskuField(Struct, TEXT("SlotMaterials"), &ThisStruct::SlotMaterials, TeskuVisibleField);
	TeskuField(Struct, TEXT("Conditions"), &ThisStruct::Conditions, TeskuVisibleField);
	TeskuField(Struct, TEXT("Cleanliness"), &ThisStruct::Cleanliness, TeskuVisibleField);
	TeskuField(Struct, TEXT("Physics"), &ThisStruct::Physics, TeskuVisibleField);
	TeskuField(Struct, TEXT("MassKg"), &ThisStruct::MassKg, TeskuVisibleField);
	TeskuField(Struct, TEXT("bShellInertia"), &ThisStruct::bShellInertia, TeskuVisibleField);
	TeskuField(Struct, TEXT("DimensionsM"), &ThisStruct::DimensionsM, TeskuVisibleField);
	TeskuField(Struct, TEXT("PhysicalMaterial"), &ThisStruct::PhysicalMaterial, TeskuVisibleField);
	TeskuField(Struct, TEXT("GameplayTags"), &ThisStruct::GameplayTags, TeskuVisibleField);
	TeskuField(Struct, TEXT("RawEnrichmentJson"), &ThisStruct::RawEnrichmentJson, CPF_Edit | CPF_EditConst).Meta(TEXT("MultiLine"), TEXT("true"));
)

IMPLEMENT_STRUCT(FTeskuLook, TEXT("/Script/TeskuRuntime"),
	TeskuField(Struct, TEXT("Name"), &ThisStruct::Name);
	TeskuField(Struct, TEXT("PbrAssetId"), &ThisStruct::PbrAssetId);
	TeskuField(Struct, TEXT("MaterialsBySlot"), &ThisStruct::MaterialsBySlot);
	TeskuField(Struct, TEXT("bHasData"), &ThisStruct::bHasData);
	TeskuField(Struct, TEXT("Data"), &ThisStruct::Data);
)

IMPLEMENT_CLASS(UTeskuAssetUserData,
	Class.Meta(TEXT("DisplayName"), TEXT("Tesku Asset Data"));
	Class.Meta(TEXT("ToolTip"), TEXT("The record attached to every imported static mesh, so that Blueprints, PCG and gameplay code can read it at run time."));
	const auto Field = [&Class](const TCHAR* Name, auto Member, const TCHAR* Category) { return TeskuField(Class, Name, Member, TeskuVisibleField, Category); };
	Field(TEXT("AssetId"), &ThisClass::AssetId, TEXT("Tesku|Identity"));
	Field(TEXT("ProjectId"), &ThisClass::ProjectId, TEXT("Tesku|Identity"));
	Field(TEXT("ProjectName"), &ThisClass::ProjectName, TEXT("Tesku|Identity"));
	Field(TEXT("DisplayName"), &ThisClass::DisplayName, TEXT("Tesku|Identity"));
	Field(TEXT("bMinted"), &ThisClass::bMinted, TEXT("Tesku|Identity"));
	Field(TEXT("DescriptionShort"), &ThisClass::DescriptionShort, TEXT("Tesku|Description"));
	Field(TEXT("DescriptionLong"), &ThisClass::DescriptionLong, TEXT("Tesku|Description"));
	Field(TEXT("Category"), &ThisClass::Category, TEXT("Tesku|Taxonomy"));
	Field(TEXT("Subcategory"), &ThisClass::Subcategory, TEXT("Tesku|Taxonomy"));
	Field(TEXT("Detail"), &ThisClass::Detail, TEXT("Tesku|Taxonomy"));
	Field(TEXT("Tags"), &ThisClass::Tags, TEXT("Tesku|Taxonomy"));
	Field(TEXT("SearchAliases"), &ThisClass::SearchAliases, TEXT("Tesku|Taxonomy"));
	Field(TEXT("Materials"), &ThisClass::Materials, TEXT("Tesku|Materials"));
	Field(TEXT("SlotMaterials"), &ThisClass::SlotMaterials, TEXT("Tesku|Materials"));
	Field(TEXT("Conditions"), &ThisClass::Conditions, TEXT("Tesku|Context"));
	Field(TEXT("Cleanliness"), &ThisClass::Cleanliness, TEXT("Tesku|Context"));
	Field(TEXT("Placements"), &ThisClass::Placements, TEXT("Tesku|Context"));
	Field(TEXT("Setting"), &ThisClass::Setting, TEXT("Tesku|Context"));
	Field(TEXT("StylePeriod"), &ThisClass::StylePeriod, TEXT("Tesku|Context"));
	Field(TEXT("Region"), &ThisClass::Region, TEXT("Tesku|Context"));
	Field(TEXT("DimensionsM"), &ThisClass::DimensionsM, TEXT("Tesku|Physics"));
	Field(TEXT("Physics"), &ThisClass::Physics, TEXT("Tesku|Physics"));
	Field(TEXT("SimReadyLevel"), &ThisClass::SimReadyLevel, TEXT("Tesku|Physics"));
	Field(TEXT("ClassLabels"), &ThisClass::ClassLabels, TEXT("Tesku|Labels"));
	Field(TEXT("MaterialLabels"), &ThisClass::MaterialLabels, TEXT("Tesku|Metadata"));
	Field(TEXT("ClassQCodes"), &ThisClass::ClassQCodes, TEXT("Tesku|Labels"));
	Field(TEXT("MaterialQCodes"), &ThisClass::MaterialQCodes, TEXT("Tesku|Labels"));
	Field(TEXT("WikidataQCodes"), &ThisClass::WikidataQCodes, TEXT("Tesku|Labels"));
	Field(TEXT("OntologyVersions"), &ThisClass::OntologyVersions, TEXT("Tesku|Metadata"));
	Field(TEXT("UsdRootScale"), &ThisClass::UsdRootScale, TEXT("Tesku|Metadata"));
	Field(TEXT("GameplayTags"), &ThisClass::GameplayTags, TEXT("Tesku|Labels"));
	Field(TEXT("bNeedsReview"), &ThisClass::bNeedsReview, TEXT("Tesku|Review"));
	Field(TEXT("ReviewReasons"), &ThisClass::ReviewReasons, TEXT("Tesku|Review"));
	Field(TEXT("EnrichmentSchemaVersion"), &ThisClass::EnrichmentSchemaVersion, TEXT("Tesku|Review"));
	Field(TEXT("Lineage"), &ThisClass::Lineage, TEXT("Tesku|Lineage"));
	Field(TEXT("Looks"), &ThisClass::Looks, TEXT("Tesku|Looks"));
	Field(TEXT("ActiveLook"), &ThisClass::ActiveLook, TEXT("Tesku|Looks"));
	Field(TEXT("OriginalPhysicalMaterial"), &ThisClass::OriginalPhysicalMaterial, TEXT("Tesku|Looks"));
	Field(TEXT("OriginalMassKg"), &ThisClass::OriginalMassKg, TEXT("Tesku|Looks"));
	Field(TEXT("OriginalMaterials"), &ThisClass::OriginalMaterials, TEXT("Tesku|Looks"));
	TeskuField(Class, TEXT("RawEnrichmentJson"), &ThisClass::RawEnrichmentJson, CPF_Edit | CPF_EditConst, TEXT("Tesku|Raw")).Meta(TEXT("MultiLine"), TEXT("true"));
)

const TSoftObjectPtr<UMaterialInterface>* TeskuLookMaterialForSlot(const FTeskuLook& Look, FName SlotName, int32 NumSlots)
{
	// A named entry wins over "default". With one slot "Body" and a look holding just "default",
	// that entry is used.
	if (const TSoftObjectPtr<UMaterialInterface>* Found = Look.MaterialsBySlot.Find(SlotName)) { return Found; }
	// On a component with several slots "default" is ignored: it could not say which slot it
	// means, so the slot gets null and callers leave it out.
	return NumSlots == 1 ? Look.MaterialsBySlot.Find(FName(TEXT("default"))) : nullptr;
}

// Names are compared without case and the first match in Looks wins, so a second look of the same
// name is never returned. Null when none matches.
const FTeskuLook* UTeskuAssetUserData::FindLook(const FString& Name) const
{
	return Looks.FindByPredicate([&Name](const FTeskuLook& Look) { return Look.Name.Equals(Name, ESearchCase::IgnoreCase); });
}

const FTeskuLook* UTeskuAssetUserData::FindLookByAssetId(const FString& InAssetId) const
{
	// Without this an empty id would equal the empty id of a look that has none, and that look
	// would be returned.
	if (InAssetId.IsEmpty()) { return nullptr; }
	return Looks.FindByPredicate([&InAssetId](const FTeskuLook& Look)
		{
			// The look's own PbrAssetId is tried first, then the two ids in its data. All three
			// are tested on one look before the next, so the order of Looks decides between looks
			// that share an id.
			if (Look.PbrAssetId.Equals(InAssetId, ESearchCase::IgnoreCase)) { return true; }
			// The ids inside Data count only when bHasData says that the look's data was filled
			// in.
			return Look.bHasData
				&& (Look.Data.AssetId.Equals(InAssetId, ESearchCase::IgnoreCase) || Look.Data.LibraryAssetId.Equals(InAssetId, ESearchCase::IgnoreCase));
		});
}

// FName equality ignores case. The first entry for the slot wins, and null means that the record
// says nothing about it.
const FTeskuSlotMaterial* UTeskuAssetUserData::FindSlotMaterial(FName SlotName) const
{
	return SlotMaterials.FindByPredicate([SlotName](const FTeskuSlotMaterial& Slot) { return Slot.SlotName == SlotName; });
}

FString UTeskuAssetUserData::GetPrimaryMaterialClass() const
{
	// The first entry of Materials counts as the primary one, so the order of that array matters.
	// A record without materials answers an empty string.
	return Materials.IsEmpty() ? FString() : Materials[0].MaterialClass.Value;
}

bool UTeskuAssetUserData::HasTag(FGameplayTag Tag) const
{
	// HasTag also accepts parents: a record tagged A.B answers true for A, but one tagged A does
	// not answer true for A.B.
	return Tag.IsValid() && GameplayTags.HasTag(Tag);
}

// Compares the materials the component shows with each look in turn and returns the first that
// fits. If two looks fit, the earlier one in Looks wins. Null means that no look could be
// recognised, which covers both the mesh's original materials and a hand-made mix.
const FTeskuLook* UTeskuAssetUserData::ActiveLookOf(const UPrimitiveComponent* Component) const
{
	if (!Component || Looks.IsEmpty()) { return nullptr; }
	const TArray<FName> SlotNames = Component->GetMaterialSlotNames();
	for (const FTeskuLook& Look : Looks)
	{
		// A look without materials leaves nothing to compare, so it can never be recognised from
		// the component.
		if (Look.MaterialsBySlot.IsEmpty()) { continue; }
		// Counts the slots the look has an opinion on. With slots A, B and C and a look naming A
		// and B, both showing its materials, Compared ends at 2 and the look is accepted whatever
		// C shows.
		int32 Compared = 0;
		bool bRejected = false;
		for (int32 Slot = 0; Slot < SlotNames.Num() && !bRejected; ++Slot)
		{
			const TSoftObjectPtr<UMaterialInterface>* Wanted = TeskuLookMaterialForSlot(Look, SlotNames[Slot], SlotNames.Num());
			// A slot that the look does not name neither supports nor rejects it.
			if (!Wanted) { continue; }
			++Compared;
			// Paths, not objects: a look whose materials are not loaded is still recognised.
			const UMaterialInterface* Shown = Component->GetMaterial(Slot);
			// One differing slot is enough to reject the look, and so is a slot that shows no
			// material.
			bRejected = !Shown || FSoftObjectPath(Shown) != Wanted->ToSoftObjectPath();
		}
		// Without the Compared test a look whose entries fit none of this mesh's slots would pass
		// unrejected and be reported as active.
		if (!bRejected && Compared > 0) { return &Look; }
	}
	return nullptr;
}

// The look's list replaces the record's as a whole, the two are never merged. An empty list in the
// look falls back to the record's own, as does a null component.
const TArray<FTeskuMaterialInfo>& UTeskuAssetUserData::MaterialsFor(const UPrimitiveComponent* Component) const
{
	const FTeskuLook* Look = ActiveLookOf(Component);
	return Look && Look->bHasData && !Look->Data.Materials.IsEmpty() ? Look->Data.Materials : Materials;
}

// Unlike the lists, physics has no emptiness test: once the look has data its whole struct is
// used, including fields left at their defaults.
const FTeskuPhysicsInfo& UTeskuAssetUserData::PhysicsFor(const UPrimitiveComponent* Component) const
{
	const FTeskuLook* Look = ActiveLookOf(Component);
	return Look && Look->bHasData ? Look->Data.Physics : Physics;
}

// Follows the same rule as MaterialsFor: the look's slot list is used only when it has entries,
// otherwise the record's.
const TArray<FTeskuSlotMaterial>& UTeskuAssetUserData::SlotMaterialsFor(const UPrimitiveComponent* Component) const
{
	const FTeskuLook* Look = ActiveLookOf(Component);
	return Look && Look->bHasData && !Look->Data.SlotMaterials.IsEmpty() ? Look->Data.SlotMaterials : SlotMaterials;
}
