/*
 * Records which materials a mesh asset or mesh component had and puts them back on request.
 * CurrentBaseline reads the slots, RememberOriginalMaterials stores that list in the object's
 * asset record, and RestoreOriginalMaterials writes it back and empties it. An entry's position is
 * its slot number, and a non-empty list is what marks a baseline as recorded.
 */
#include "Texture/TeskuBaselineMaterials.h"

#include "Components/StaticMeshComponent.h"
#include "Engine/StaticMesh.h"
#include "Materials/MaterialInterface.h"
#include "TeskuAssetUserData.h"
#include "Templates/Casts.h"
#include "Texture/TeskuMeshLookups.h"

namespace Tesku::Private::BaselineMaterials
{
	/** A recorded entry as a material: loaded when it is not in memory; null when it does not resolve to one. */
	UMaterialInterface* Resolve(const TSoftObjectPtr<UMaterialInterface>& Entry)
	{
		return Entry.IsNull() ? nullptr : Entry.LoadSynchronous();
	}
}

TArray<TSoftObjectPtr<UMaterialInterface>> TeskuTexture::CurrentBaseline(UObject* Object)
{
	TArray<TSoftObjectPtr<UMaterialInterface>> Baseline;
	if (const UStaticMesh* Mesh = Cast<UStaticMesh>(Object))
	{
		for (const FStaticMaterial& Slot : Mesh->GetStaticMaterials()) { Baseline.Add(TSoftObjectPtr<UMaterialInterface>(Slot.MaterialInterface)); }
	}
	else if (const UStaticMeshComponent* Component = Cast<UStaticMeshComponent>(Object))
	{
		const UStaticMesh* Shown = Component->GetStaticMesh();
		const int32 Count = Shown ? Shown->GetStaticMaterials().Num() : Component->GetNumMaterials();
		for (int32 Slot = 0; Slot < Count; ++Slot)
		{
			// OverrideMaterials can be shorter than the slot count, so missing positions become
			// null entries and keep the numbering aligned.
			Baseline.Add(TSoftObjectPtr<UMaterialInterface>(Component->OverrideMaterials.IsValidIndex(Slot) ? Component->OverrideMaterials[Slot] : nullptr));
		}
		// One null entry still counts as recorded.
		if (Count == 0) { Baseline.Add(TSoftObjectPtr<UMaterialInterface>()); }
	}
	return Baseline;
}

void TeskuTexture::RememberOriginalMaterials(UObject* Object)
{
	UTeskuAssetUserData* Record = FindOrAddAssetUserData(Object, true);
	// The first recording wins. Overwriting it on a later call would store a generated look as the
	// original.
	if (!Record || !Record->OriginalMaterials.IsEmpty()) { return; }
	TArray<TSoftObjectPtr<UMaterialInterface>> Baseline = CurrentBaseline(Object);
	if (Baseline.IsEmpty()) { return; }
	// Called before the change so that undo can bring back the earlier record.
	Record->Modify();
	Record->OriginalMaterials = MoveTemp(Baseline);
}

bool TeskuTexture::HasOriginalMaterials(UObject* Object)
{
	const UTeskuAssetUserData* Record = FindOrAddAssetUserData(Object, false);
	return Record && !Record->OriginalMaterials.IsEmpty();
}

bool TeskuTexture::RestoreOriginalMaterials(UObject* Object)
{
	using Tesku::Private::BaselineMaterials::Resolve;
	UTeskuAssetUserData* Record = FindOrAddAssetUserData(Object, false);
	if (!Record || Record->OriginalMaterials.IsEmpty()) { return false; }
	Record->Modify();
	const TArray<TSoftObjectPtr<UMaterialInterface>>& Entries = Record->OriginalMaterials;
	if (UStaticMesh* Mesh = Cast<UStaticMesh>(Object))
	{
		Mesh->Modify();
		// The slot count may have changed since recording: with 3 entries and 5 slots, slots 0 to
		// 2 are restored and 3 and 4 keep their materials.
		const int32 Slots = FMath::Min(Entries.Num(), Mesh->GetStaticMaterials().Num());
		for (int32 Slot = 0; Slot < Slots; ++Slot) { Mesh->GetStaticMaterials()[Slot].MaterialInterface = Resolve(Entries[Slot]); }
		Mesh->MarkPackageDirty();
	}
	else if (UStaticMeshComponent* Component = Cast<UStaticMeshComponent>(Object))
	{
		Component->Modify();
		if (const UStaticMesh* Shown = Component->GetStaticMesh())
		{
			// A null material clears the override: the slot shows the mesh's own again.
			for (int32 Slot = 0; Slot < Shown->GetStaticMaterials().Num(); ++Slot)
			{
				// Goes through all the mesh's present slots, so one beyond the recorded entries
				// loses its override.
				Component->SetMaterial(Slot, Entries.IsValidIndex(Slot) ? Resolve(Entries[Slot]) : nullptr);
			}
		}
	}
	// Must follow the loops, because Entries refers to this same array. Once it is empty, the next
	// RememberOriginalMaterials can record a new baseline.
	Record->OriginalMaterials.Reset();
	return true;
}
