/*
 * Copies geometry between static mesh assets and dynamic meshes, with a mesh description as the
 * step between them. Reading converts one LOD's description into a fresh mesh and hands that to
 * the target. Writing fills the description of one LOD, adding source models where needed, then
 * commits and builds the asset. Both set the outcome to failure first and to success at the end,
 * and both return the dynamic mesh they were given, even on failure.
 */
#include "GeometryScript/MeshAssetFunctions.h"

#include "Engine/StaticMesh.h"
#include "MeshDescription.h"
#include "Operations/MeshConversion.h"
#include "StaticMeshAttributes.h"
#include "UDynamicMesh.h"

using namespace UE::Geometry;

IMPLEMENT_CLASS(UGeometryScriptLibrary_StaticMeshFunctions)

namespace Tesku::Private::MeshAssetFunctions
{
	/** Which material slot each polygon group of the description shows: matched by slot name, else its own index. */
	TArray<int32> GroupMaterials(const UStaticMesh& Mesh, const FMeshDescription& Description)
	{
		TArray<int32> Map;
		const FStaticMeshConstAttributes Attributes(Description);
		const TPolygonGroupAttributesConstRef<FName> Names = Attributes.GetPolygonGroupMaterialSlotNames();
		// Indexed by the id's value, not by position, since ids can have gaps: with groups 0 and 2
		// the map has an entry for 1 too, which stays 0.
		Map.Init(0, Description.PolygonGroups().GetArraySize());
		int32 Ordinal = 0;
		for (const FPolygonGroupID Group : Description.PolygonGroups().GetElementIDs())
		{
			// The imported name is tried before the slot's present name, because a slot may have
			// been renamed since import. If neither matches, the group's position among the live
			// groups is used: the third one gets slot 2.
			int32 Slot = Names.IsValid() ? Mesh.GetMaterialIndexFromImportedMaterialSlotName(Names[Group]) : INDEX_NONE;
			if (Slot == INDEX_NONE && Names.IsValid()) { Slot = Mesh.GetMaterialIndex(Names[Group]); }
			Map[Group.GetValue()] = Slot != INDEX_NONE ? Slot : Ordinal;
			++Ordinal;
		}
		return Map;
	}
}

UDynamicMesh* UGeometryScriptLibrary_StaticMeshFunctions::CopyMeshFromStaticMeshV2(UStaticMesh* FromStaticMeshAsset, UDynamicMesh* ToDynamicMesh,
	FGeometryScriptCopyMeshFromAssetOptions AssetOptions, FGeometryScriptMeshReadLOD RequestedLOD, EGeometryScriptOutcomePins& Outcome,
	bool bUseSectionMaterials, UGeometryScriptDebug* Debug)
{
	Outcome = EGeometryScriptOutcomePins::Failure;
	if (!FromStaticMeshAsset || !ToDynamicMesh)
	{
		AppendError(Debug, EGeometryScriptErrorType::InvalidInputs, FText::FromString(TEXT("The static mesh or the dynamic mesh is null.")));
		return ToDynamicMesh;
	}
	const int32 LOD = FMath::Max(RequestedLOD.LODIndex, 0);
	const FMeshDescription* Description = FromStaticMeshAsset->GetMeshDescription(LOD);
	if (!Description)
	{
		AppendError(Debug, EGeometryScriptErrorType::InvalidInputs,
			FText::FromString(FString::Printf(TEXT("%s has no source geometry for LOD %d."), *FromStaticMeshAsset->GetName(), LOD)));
		return ToDynamicMesh;
	}
	TArray<int32> Groups = bUseSectionMaterials ? Tesku::Private::MeshAssetFunctions::GroupMaterials(*FromStaticMeshAsset, *Description) : TArray<int32>();
	if (!bUseSectionMaterials) { Groups.Init(0, Description->PolygonGroups().GetArraySize()); }
	// Converted apart from the target, which keeps its old content until the result is complete.
	FDynamicMesh3 Converted;
	ConvertMeshDescriptionToDynamicMesh(*Description, Converted, Groups);
	ToDynamicMesh->SetMesh(MoveTemp(Converted));
	Outcome = EGeometryScriptOutcomePins::Success;
	return ToDynamicMesh;
}

UDynamicMesh* UGeometryScriptLibrary_StaticMeshFunctions::CopyMeshToStaticMesh(UDynamicMesh* FromDynamicMesh, UStaticMesh* ToStaticMeshAsset,
	FGeometryScriptCopyMeshToAssetOptions Options, FGeometryScriptMeshWriteLOD TargetLOD, EGeometryScriptOutcomePins& Outcome,
	bool bUseSectionMaterials, UGeometryScriptDebug* Debug)
{
	Outcome = EGeometryScriptOutcomePins::Failure;
	if (!FromDynamicMesh || !ToStaticMeshAsset)
	{
		AppendError(Debug, EGeometryScriptErrorType::InvalidInputs, FText::FromString(TEXT("The dynamic mesh or the static mesh is null.")));
		return FromDynamicMesh;
	}
	// Has to run before the first change below, as it records the asset's present state for undo.
	if (Options.bEmitTransaction) { ToStaticMeshAsset->Modify(); }
	const int32 LOD = FMath::Max(TargetLOD.LODIndex, 0);
	// LOD n needs n + 1 source models: an asset with one model and a target LOD of 2 gets two
	// more.
	while (ToStaticMeshAsset->GetNumSourceModels() <= LOD) { ToStaticMeshAsset->AddSourceModel(); }
	// The conversion needs the slot names now, though the material list itself is replaced only
	// after it. Without a replacement the asset's own imported names are used, so the groups still
	// match its slots.
	TArray<FName> SlotNames = Options.bReplaceMaterials ? Options.NewMaterialSlotNames : TArray<FName>();
	if (!Options.bReplaceMaterials)
	{
		for (const FStaticMaterial& Material : ToStaticMeshAsset->GetStaticMaterials()) { SlotNames.Add(Material.ImportedMaterialSlotName); }
	}
	FMeshDescription* Description = ToStaticMeshAsset->CreateMeshDescription(LOD);
	FromDynamicMesh->ProcessMesh([&](const FDynamicMesh3& Mesh) { ConvertDynamicMeshToMeshDescription(Mesh, *Description, SlotNames); });
	if (Options.bReplaceMaterials)
	{
		TArray<FStaticMaterial> Materials;
		for (int32 Index = 0; Index < Options.NewMaterials.Num(); ++Index)
		{
			// A material without a name of its own is named by its index, so the name list may be
			// shorter than the material list.
			const FName Name = Options.NewMaterialSlotNames.IsValidIndex(Index) ? Options.NewMaterialSlotNames[Index] : FName(*FString::Printf(TEXT("Slot_%d"), Index));
			Materials.Add(FStaticMaterial(Options.NewMaterials[Index], Name, Name));
		}
		ToStaticMeshAsset->SetStaticMaterials(Materials);
	}
	ToStaticMeshAsset->CommitMeshDescription(LOD);
	ToStaticMeshAsset->Build(true);
	if (!Options.bDeferMeshPostEditChange) { ToStaticMeshAsset->PostEditChange(); }
	ToStaticMeshAsset->MarkPackageDirty();
	Outcome = EGeometryScriptOutcomePins::Success;
	return FromDynamicMesh;
}
