/*
 * Switches a mesh component between the looks in its mesh's record and tells which one it shows.
 * SetTeskuLook turns a name into a look, with null standing for the original, and ApplyLook sets
 * materials, physical material override and mass on the component; the mesh asset itself is not
 * changed. GetActiveTeskuLook stores nothing and reads the answer back from the materials shown.
 */
#include "TeskuLooks.h"

#include "Components/StaticMeshComponent.h"
#include "Engine/StaticMesh.h"
#include "Materials/MaterialInterface.h"
#include "PhysicalMaterials/PhysicalMaterial.h"
#include "TeskuAssetUserData.h"
#include "TeskuLookSlots.h"
#include "Templates/Casts.h"
#include "UObject/PropertyTable.h"

IMPLEMENT_CLASS(UTeskuLooksLibrary)

const FString UTeskuLooksLibrary::OriginalLook = TEXT("Original");

namespace Tesku::Private::Looks
{
	/** The object in memory, else loaded; one of another class counts as none. */
	template <class T>
	T* LoadSoft(const TSoftObjectPtr<T>& Reference)
	{
		// An object already in memory is returned without a load. Otherwise TryLoad blocks the
		// calling thread until the object is there or the load has failed.
		if (T* Loaded = Reference.Get()) { return Loaded; }
		if (Reference.IsNull()) { return nullptr; }
		return Cast<T>(Reference.ToSoftObjectPath().TryLoad());
	}

	UTeskuAssetUserData* RecordOf(const UStaticMeshComponent* Component)
	{
		UStaticMesh* Mesh = Component ? Component->GetStaticMesh() : nullptr;
		return Mesh ? Mesh->GetAssetUserData<UTeskuAssetUserData>() : nullptr;
	}
}

// Look is null for the original, or else must point into Data.Looks, because it is compared by
// address below.
bool UTeskuLooksLibrary::ApplyLook(UStaticMeshComponent* Component, const UTeskuAssetUserData& Data, const FTeskuLook* Look)
{
	using namespace Tesku::Private::Looks;
	if (!Component || !Component->GetStaticMesh()) { return false; }
	const TArray<FName> SlotNames = Component->GetMaterialSlotNames();
	const FTeskuLook* AssetDefault = Data.ActiveLook.IsEmpty() ? nullptr : Data.FindLook(Data.ActiveLook);
	// Both sides are null when the original is asked for and the asset has no active look, so that
	// case also ends in clearing the overrides.
	if (Look == AssetDefault)
	{
		// What the mesh asset carries is already that look: drop the component's own choices.
		Component->OverrideMaterials.Empty();
		Component->SetPhysMaterialOverride(nullptr);
		return true;
	}

	for (int32 Slot = 0; Slot < SlotNames.Num(); ++Slot)
	{
		const TSoftObjectPtr<UMaterialInterface>* Reference = nullptr;
		if (Look) { Reference = TeskuLookMaterialForSlot(*Look, SlotNames[Slot], SlotNames.Num()); }
		else if (Data.OriginalMaterials.IsValidIndex(Slot)) { Reference = &Data.OriginalMaterials[Slot]; }
		// A slot that the look does not cover, or whose material fails to load, keeps what it
		// shows now.
		if (!Reference) { continue; }
		if (UMaterialInterface* Material = LoadSoft(*Reference)) { Component->SetMaterial(Slot, Material); }
	}

	// A look without data leaves the physical material override as it was. Passing null removes
	// the override, so the mesh's own choice applies again.
	if (!Look) { Component->SetPhysMaterialOverride(LoadSoft(Data.OriginalPhysicalMaterial)); }
	else if (Look->bHasData) { Component->SetPhysMaterialOverride(LoadSoft(Look->Data.PhysicalMaterial)); }

	FBodyInstance* Body = Component->GetBodyInstance();
	// The look's mass is applied only when it is above zero and the body already overrides its
	// mass; a body with computed mass keeps it.
	if (Look && Look->bHasData && Look->Data.MassKg > 0.0f && Body && Body->bOverrideMass)
	{
		Body->SetMassOverride(Look->Data.MassKg, true);
		Body->UpdateMassProperties();
	}
	return true;
}

// Answers the look's name, OriginalLook, or an empty string when there is no record or the
// materials fit neither.
FString UTeskuLooksLibrary::GetActiveTeskuLook(const UStaticMeshComponent* Component)
{
	const UTeskuAssetUserData* Data = Tesku::Private::Looks::RecordOf(Component);
	if (!Data) { return FString(); }
	if (const FTeskuLook* Look = Data->ActiveLookOf(Component)) { return Look->Name; }
	const UStaticMesh* Mesh = Component->GetStaticMesh();
	for (int32 Index = 0; Index < Component->GetNumMaterials(); ++Index)
	{
		// Only what is in memory counts: finding out loads nothing.
		const UMaterialInterface* Own = nullptr;
		if (Data->ActiveLook.IsEmpty()) { Own = Mesh->GetMaterial(Index); }
		else if (Data->OriginalMaterials.IsValidIndex(Index)) { Own = Data->OriginalMaterials[Index].Get(); }
		// A slot whose own material is unknown or not in memory is passed over, so it cannot rule
		// out the original.
		if (Own && Own != Component->GetMaterial(Index)) { return FString(); }
	}
	return OriginalLook;
}

// The original comes first, then the looks in record order; the list is empty without a record.
TArray<FString> UTeskuLooksLibrary::GetTeskuLooks(const UStaticMeshComponent* Component)
{
	TArray<FString> Names;
	const UTeskuAssetUserData* Data = Tesku::Private::Looks::RecordOf(Component);
	if (!Data) { return Names; }
	Names.Add(OriginalLook);
	for (const FTeskuLook& Look : Data->Looks) { Names.Add(Look.Name); }
	return Names;
}

bool UTeskuLooksLibrary::SetTeskuLook(UStaticMeshComponent* Component, const FString& Look)
{
	const UTeskuAssetUserData* Data = Tesku::Private::Looks::RecordOf(Component);
	if (!Data) { return false; }
	// The original's name is tested before the record's looks, so it always means null here. An
	// unknown name answers false and leaves the component alone.
	if (Look.Equals(OriginalLook, ESearchCase::IgnoreCase)) { return ApplyLook(Component, *Data, nullptr); }
	const FTeskuLook* Found = Data->FindLook(Look);
	return Found && ApplyLook(Component, *Data, Found);
}
