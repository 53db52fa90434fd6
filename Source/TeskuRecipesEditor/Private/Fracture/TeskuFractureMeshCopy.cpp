/*
 * Carries a static mesh's first LOD into a geometry collection in two steps, so the slow one never
 * touches the mesh object. Read copies triangles, slots, positions, name and build scale into
 * members; AppendTo turns those into vertices, faces and material indices under one new bone. Read
 * must have returned true first: AppendTo trusts the ids it stored and checks none of them.
 */
#include "Fracture/TeskuFractureMeshCopy.h"

#include "Engine/StaticMesh.h"
#include "GeometryCollection/GeometryCollection.h"
#include "MeshDescription.h"
#include "StaticMeshAttributes.h"

// A false return comes before any member is assigned, so an earlier copy stays as it was.
bool FTeskuFractureMeshCopy::Read(const UStaticMesh& Mesh, const FTransform& InTransform)
{
	const FMeshDescription* Description = Mesh.GetMeshDescription(0);
	if (!Description || Description->Triangles().Num() == 0) { return false; }
	Transform = InTransform;
	BuildScale = Mesh.GetNumSourceModels() > 0 ? Mesh.GetSourceModel(0).BuildSettings.BuildScale3D : FVector::OneVector;
	Name = Mesh.GetName();

	// Slots by the group's slot name, then its imported name, then the group's own index, held to the slots there are.
	const FStaticMeshConstAttributes Attributes(*Description);
	const int32 NumSlots = Mesh.GetStaticMaterials().Num();
	TArray<int32> GroupSlots;
	// Sized by the highest id rather than the number of groups, since ids can have gaps and index
	// this array directly. Positions is sized the same way.
	GroupSlots.Init(0, Description->PolygonGroups().GetArraySize());
	for (const FPolygonGroupID Group : Description->PolygonGroups().GetElementIDs())
	{
		// Without slots the clamp below would have an upper bound of -1; leaving here keeps every
		// group at slot 0.
		if (NumSlots == 0) { break; }
		const FName SlotName = Attributes.GetPolygonGroupMaterialSlotNames()[Group];
		int32 Slot = Mesh.GetMaterialIndex(SlotName);
		if (Slot == INDEX_NONE) { Slot = Mesh.GetMaterialIndexFromImportedMaterialSlotName(SlotName); }
		if (Slot == INDEX_NONE) { Slot = Group.GetValue(); }
		// With 3 slots, an unmatched group 5 ends in slot 2.
		GroupSlots[Group.GetValue()] = FMath::Clamp(Slot, 0, NumSlots - 1);
	}

	const int32 NumTriangles = Description->Triangles().Num();
	Corners.Reset(NumTriangles);
	Slots.Reset(NumTriangles);
	for (const FTriangleID Triangle : Description->Triangles().GetElementIDs())
	{
		const TArrayView<const FVertexID> Vertices = Description->GetTriangleVertices(Triangle);
		Corners.Emplace(Vertices[0].GetValue(), Vertices[1].GetValue(), Vertices[2].GetValue());
		Slots.Add(GroupSlots[Description->GetTrianglePolygonGroup(Triangle).GetValue()]);
	}
	const TVertexAttributesConstRef<FVector3f> VertexPositions = Attributes.GetVertexPositions();
	Positions.Init(FVector3f::ZeroVector, Description->Vertices().GetArraySize());
	for (const FVertexID Vertex : Description->Vertices().GetElementIDs()) { Positions[Vertex.GetValue()] = VertexPositions[Vertex]; }
	return true;
}

void FTeskuFractureMeshCopy::AppendTo(FGeometryCollection& Collection, int32 MaterialBase, int32 NumMaterials) const
{
	// Used only for its sign. The positions take BuildScale first and then the whole Transform.
	const FVector Scale = BuildScale * Transform.GetScale3D();
	// A mirroring scale turns the faces inside out unless the corners swap.
	const bool bMirrored = Scale.X * Scale.Y * Scale.Z < 0;

	TArray<FVector3f> Vertices;
	// Each vertex's place in the collection, in the order triangles first use it.
	TArray<int32> LocalVertex;
	LocalVertex.Init(INDEX_NONE, Positions.Num());
	TArray<FIntVector> Triangles;
	TArray<int32> MaterialIDs;
	Triangles.Reserve(Corners.Num());
	MaterialIDs.Reserve(Corners.Num());
	int32 FirstSlot = INDEX_NONE;
	for (int32 Triangle = 0; Triangle < Corners.Num(); ++Triangle)
	{
		int32 Local[3];
		for (int32 Corner = 0; Corner < 3; ++Corner)
		{
			const int32 Id = Corners[Triangle][Corner];
			int32& Known = LocalVertex[Id];
			// Vertices no triangle uses are dropped. If the first triangle has ids 7, 2, 9, they
			// become 0, 1, 2, and a later 2 reuses 1.
			if (Known == INDEX_NONE) { Known = Vertices.Add(FVector3f(Transform.TransformPosition(FVector(Positions[Id]) * BuildScale))); }
			Local[Corner] = Known;
		}
		Triangles.Add(bMirrored ? FIntVector(Local[0], Local[2], Local[1]) : FIntVector(Local[0], Local[1], Local[2]));
		const int32 Slot = Slots[Triangle];
		MaterialIDs.Add(MaterialBase + (NumMaterials == 0 ? 0 : FMath::Min(Slot, NumMaterials - 1)));
		FirstSlot = FirstSlot == INDEX_NONE ? Slot : FMath::Min(FirstSlot, Slot);
	}
	// A static mesh has no cut faces of its own: none is internal, whatever its material.
	TArray<uint8> Internal;
	Internal.Init(0, Triangles.Num());
	// Internal materials follow the NumMaterials outer ones. With base 0, 3 materials and lowest
	// slot 1, this gives 0 + 3 + 1 = 4.
	const int32 InternalMaterial = NumMaterials > 0 ? MaterialBase + NumMaterials + FMath::Min(FirstSlot, NumMaterials - 1) : INDEX_NONE;

	const int32 Bone = Collection.AddElements(1, FTransformCollection::TransformGroup);
	Collection.BoneName[Bone] = Name;
	Collection.AppendGeometry(Bone, Vertices, Triangles, MaterialIDs, Internal, InternalMaterial);
	Collection.UpdateBoundingBox();
}
