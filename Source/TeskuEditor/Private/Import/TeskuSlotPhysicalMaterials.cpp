/*
 * Gives the material instances lying under the import folder their physical material, then
 * switches physical material masks on the mesh to match. A slot starts from the asset's physical
 * material and gets one of its own when its record points to another entry whose class and surface
 * type both differ. That one is built by BuildAssetPhysicalMaterial from a copy of the package
 * info narrowed to the one entry. The slot loop has to finish before the mesh is touched, because
 * it gathers whether any such slot has a class mask.
 */
#include "TeskuPhysicsBuilder.h"

#include "Engine/StaticMesh.h"
#include "Import/TeskuImportPipeline.h"
#include "Import/TeskuUsdAssetInfo.h"
#include "Materials/MaterialInstanceConstant.h"
#include "PhysicalMaterials/PhysicalMaterial.h"
#include "PhysicsEngine/BodySetup.h"
#include "TeskuSlotMaterialRecords.h"
#include "Templates/Casts.h"

namespace Tesku::Private::SlotPhysicalMaterials
{
	const FTeskuSlotMaterial* FindRecord(const TArray<FTeskuSlotMaterial>& Records, FName SlotName)
	{
		return Records.FindByPredicate([SlotName](const FTeskuSlotMaterial& Record) { return Record.SlotName == SlotName; });
	}

	/** The package as far as one slot's material goes: only that material, no material labels. */
	FTeskuUsdAssetInfo InfoOfSlot(const FTeskuUsdAssetInfo& Info, int32 MaterialIndex)
	{
		FTeskuUsdAssetInfo Slot = Info;
		// Indexes without a check: the caller has already tested MaterialIndex with IsValidIndex.
		Slot.Enrichment.Materials = {Info.Enrichment.Materials[MaterialIndex]};
		Slot.MaterialLabels.Reset();
		return Slot;
	}
}

void FTeskuPhysicsBuilder::BuildSlotPhysicalMaterials(UStaticMesh* Mesh, const TArray<FTeskuSlotMaterial>& SlotRecords, const FTeskuUsdAssetInfo& Info,
	UPhysicalMaterial* AssetPhysicalMaterial, const FString& Folder, const FString& AssetName, float HollowDensityFactor,
	TArray<UPhysicalMaterial*>& Created, TArray<FString>& Warnings)
{
	using namespace Tesku::Private::SlotPhysicalMaterials;
	if (!Mesh) { return; }
	const TArray<FTeskuMaterialInfo>& Materials = Info.Enrichment.Materials;
	// Entry 0 goes through MakeSlotRecord so that its class is written the same way as the classes
	// in SlotRecords, which it is compared with below.
	const FString AssetClass = Materials.IsEmpty() ? FString() : FTeskuSlotMaterialRecords::MakeSlotRecord(NAME_None, Materials, 0, TEXT("asset")).MaterialClass;
	const FString Prefix = Folder + TEXT("/");
	bool bMasks = false;
	for (const FStaticMaterial& Slot : Mesh->GetStaticMaterials())
	{
		UMaterialInstanceConstant* Instance = Cast<UMaterialInstanceConstant>(Slot.MaterialInterface);
		// Only the instances this import made: a shared or hand-made material is not ours to change.
		if (!Instance || !IsValid(Instance) || !Instance->GetPathName().StartsWith(Prefix, ESearchCase::IgnoreCase)) { continue; }
		const FTeskuSlotMaterial* Record = FindRecord(SlotRecords, Slot.MaterialSlotName);
		bMasks |= Record && Record->HasClassMask();

		UPhysicalMaterial* SlotMaterial = AssetPhysicalMaterial;
		// Index 0 is the asset's own entry and a negative index means no match, so both keep the
		// asset's material. With classes wood, metal, wood, index 1 goes on and index 2 stops at
		// the class comparison.
		if (AssetPhysicalMaterial && Record && Record->MaterialIndex > 0 && Materials.IsValidIndex(Record->MaterialIndex)
			&& !Record->MaterialClass.IsEmpty() && !Record->MaterialClass.Equals(AssetClass, ESearchCase::IgnoreCase))
		{
			const FTeskuUsdAssetInfo SlotInfo = InfoOfSlot(Info, Record->MaterialIndex);
			if (SurfaceTypeFor(SlotInfo) != (uint8)AssetPhysicalMaterial->SurfaceType)
			{
				const FString Name = FString::Printf(TEXT("PM_%s_%s"), *FTeskuImportPipeline::SanitizeAssetName(AssetName),
					*FTeskuImportPipeline::SanitizeAssetName(Slot.MaterialSlotName.ToString()));
				if (UPhysicalMaterial* Made = BuildAssetPhysicalMaterial(Folder, Name, SlotInfo, HollowDensityFactor, Warnings))
				{
					Created.AddUnique(Made);
					SlotMaterial = Made;
				}
			}
		}
		// Comparing first keeps an instance that already has the right material from being marked
		// dirty on a repeated import.
		if (Instance->PhysMaterial != SlotMaterial)
		{
			Instance->Modify();
			Instance->PhysMaterial = SlotMaterial;
			Instance->PostEditChange();
			Instance->MarkPackageDirty();
		}
	}

	if (bMasks != Mesh->bSupportPhysicalMaterialMasks)
	{
		Mesh->Modify();
		Mesh->bSupportPhysicalMaterialMasks = bMasks;
		// Hits report a UV only when the body keeps them, and the mask is read at that UV.
		if (UBodySetup* Body = Mesh->GetBodySetup())
		{
			Body->Modify();
			Body->bSupportUVsAndFaceRemap = bMasks;
			// The existing collision data was made under the old UV setting, so it is dropped
			// before being created again.
			Body->InvalidatePhysicsData();
			Body->CreatePhysicsMeshes();
		}
		Mesh->MarkPackageDirty();
	}
}
