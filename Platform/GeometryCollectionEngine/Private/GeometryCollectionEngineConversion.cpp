/*
 * Copies a static mesh's source triangles into a geometry collection asset as one new bone.
 * Vertices are scaled, transformed and renumbered from zero, each triangle's polygon group is
 * resolved to a material slot, and the slots are shifted to where the mesh's materials sit in the
 * asset. The collection is edited in place through the asset's shared pointer, after the checks
 * that can fail.
 */
#include "GeometryCollection/GeometryCollectionEngineConversion.h"

#include "Engine/StaticMesh.h"
#include "GeometryCollection/GeometryCollectionObject.h"
#include "MeshDescription.h"
#include "StaticMeshAttributes.h"

namespace
{
	/** The mesh's slot for a polygon group: by slot name, then by imported name, then the group's own index. */
	int32 SlotOfGroup(const UStaticMesh& Mesh, const FStaticMeshConstAttributes& Attributes, FPolygonGroupID Group)
	{
		const int32 NumSlots = Mesh.GetStaticMaterials().Num();
		// Leaves early because the clamp below would otherwise have an upper bound of -1.
		if (NumSlots == 0) { return 0; }
		const FName SlotName = Attributes.GetPolygonGroupMaterialSlotNames()[Group];
		int32 Slot = Mesh.GetMaterialIndex(SlotName);
		if (Slot == INDEX_NONE) { Slot = Mesh.GetMaterialIndexFromImportedMaterialSlotName(SlotName); }
		if (Slot == INDEX_NONE) { Slot = Group.GetValue(); }
		// The group index is only a fallback and can exceed the slots: group 5 on a mesh with
		// three slots gives slot 2.
		return FMath::Clamp(Slot, 0, NumSlots - 1);
	}
}

bool FGeometryCollectionEngineConversion::AppendStaticMesh(const UStaticMesh* StaticMesh, const TArray<UMaterialInterface*>& Materials,
	const FTransform& StaticMeshTransform, UGeometryCollection* Asset, bool bReindexMaterials, bool bAddInternalMaterials, bool bSplitComponents,
	bool bSetInternalFromMaterialIndex)
{
	if (!StaticMesh || !Asset) { return false; }
	const FMeshDescription* Description = StaticMesh->GetMeshDescription(0);
	if (!Description || Description->Triangles().Num() == 0) { return false; }
	const FStaticMeshConstAttributes Attributes(*Description);
	const TVertexAttributesConstRef<FVector3f> Positions = Attributes.GetVertexPositions();
	const FVector BuildScale = StaticMesh->GetNumSourceModels() > 0 ? StaticMesh->GetSourceModel(0).BuildSettings.BuildScale3D : FVector::OneVector;
	// Only the sign of the product matters: (-1, 1, 1) mirrors, while (-1, -1, 1) is a rotation
	// and keeps the winding.
	const FVector Scale = BuildScale * StaticMeshTransform.GetScale3D();
	// A mirroring scale turns the faces inside out unless the corners swap.
	const bool bMirrored = Scale.X * Scale.Y * Scale.Z < 0;

	TArray<FVector3f> Vertices;
	TMap<int32, int32> LocalVertex;
	TArray<FIntVector> Triangles;
	TArray<int32> Slots;
	for (const FTriangleID Triangle : Description->Triangles().GetElementIDs())
	{
		const TArrayView<const FVertexID> Corners = Description->GetTriangleVertices(Triangle);
		int32 Local[3];
		for (int32 Corner = 0; Corner < 3; ++Corner)
		{
			const int32 Id = Corners[Corner].GetValue();
			// A mesh vertex used by several triangles is added once, so neighbouring triangles
			// stay connected in the collection.
			if (const int32* Known = LocalVertex.Find(Id)) { Local[Corner] = *Known; continue; }
			const FVector Position = StaticMeshTransform.TransformPosition(FVector(Positions[Corners[Corner]]) * BuildScale);
			Local[Corner] = LocalVertex.Add(Id, Vertices.Add(FVector3f(Position)));
		}
		Triangles.Add(bMirrored ? FIntVector(Local[0], Local[2], Local[1]) : FIntVector(Local[0], Local[1], Local[2]));
		Slots.Add(SlotOfGroup(*StaticMesh, Attributes, Description->GetTrianglePolygonGroup(Triangle)));
	}

	// Materials: the slots, then (when asked) each slot's internal material, which cut faces use.
	const int32 Base = bReindexMaterials ? Asset->Materials.Num() : 0;
	// The base index was taken before this append. With 4 materials in the asset and 2 passed in,
	// the slots become 4 and 5 and their internal materials 6 and 7. Without reindexing, the base
	// is 0 and materials are added only to an asset that has none.
	if (bReindexMaterials || Asset->Materials.IsEmpty())
	{
		Asset->Materials.Append(Materials);
		if (bAddInternalMaterials) { Asset->Materials.Append(Materials); }
	}
	TArray<int32> MaterialIDs;
	TArray<uint8> Internal;
	int32 FirstSlot = INDEX_NONE;
	for (const int32 Slot : Slots)
	{
		MaterialIDs.Add(Base + (Materials.IsEmpty() ? 0 : FMath::Min(Slot, Materials.Num() - 1)));
		// A static mesh has no cut faces of its own: none is internal, whatever its material.
		Internal.Add(0);
		FirstSlot = FirstSlot == INDEX_NONE ? Slot : FMath::Min(FirstSlot, Slot);
	}
	// Takes the internal partner of the lowest slot in use: in the example above, lowest slot 1
	// gives 4 + 2 + 1 = 7.
	const int32 InternalMaterial = bAddInternalMaterials && !Materials.IsEmpty() ? Base + Materials.Num() + FMath::Min(FirstSlot, Materials.Num() - 1) : INDEX_NONE;
	(void)bSplitComponents;
	(void)bSetInternalFromMaterialIndex;

	const TSharedPtr<FGeometryCollection, ESPMode::ThreadSafe> Collection = Asset->GetGeometryCollection();
	const int32 Bone = Collection->AddElements(1, FTransformCollection::TransformGroup);
	Collection->BoneName[Bone] = StaticMesh->GetName();
	Collection->AppendGeometry(Bone, Vertices, Triangles, MaterialIDs, Internal, InternalMaterial);
	// Component bounds read this stored box, so it must follow the new geometry.
	Collection->UpdateBoundingBox();
	return true;
}
