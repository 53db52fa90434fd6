// FGeometryCollection: a fractured body as groups of elements.
// - Transform: per bone its transform (relative to its parent), parent (-1 for a root), name and
//   the geometry it carries (-1 for none, as a root that holds only its pieces).
// - Geometry: per piece its bone and its ranges of vertices and faces, and the internal material
//   that new cut faces of it get (-1 when none is known).
// - Vertices: positions in the bone's space, with the bone each belongs to.
// - Faces: triangles of vertex indices in the engine's winding ((C - A) x (B - A) points out),
//   their material and whether they are internal (made by a cut) and visible.
// - Convex: hull points per hull, and per bone the hull it uses.
// Plus the whole collection's bounding box.
#pragma once

#include "CoreMinimal.h"
#include "Containers/ArrayView.h"
#include "GeometryCollection/TransformCollection.h"
#include "UObject/ObjectMacros.h"

USTRUCT()
struct CHAOS_API FGeometryCollectionConvexHull
{
	GENERATED_BODY()
	DECLARE_STRUCT(FGeometryCollectionConvexHull)

	TArray<FVector> Points;
	/** Three per triangle into Points, in the engine's winding. */
	TArray<int32> Indices;
};

USTRUCT()
struct CHAOS_API FGeometryCollection : public FTransformCollection
{
	GENERATED_BODY()
	DECLARE_STRUCT(FGeometryCollection)

	static const FName GeometryGroup;
	static const FName VerticesGroup;
	static const FName FacesGroup;
	static const FName ConvexGroup;

	int32 NumElements(FName Group) const override;
	TArray<FName> GroupNames() const override;
	/** Appends elements to the group with default values (identity transforms, no parent, no geometry); answers the first new index or INDEX_NONE. */
	int32 AddElements(int32 NumberElements, FName Group);
	void Empty();

	/** True for a bone that carries geometry. */
	bool IsGeometry(int32 TransformIndex) const;
	/** The bone's children, in index order. */
	TArray<int32> GetChildren(int32 TransformIndex) const;
	/** Adds a piece's geometry to a bone: vertices in the bone's space, triangles indexing them. Answers the geometry index. */
	int32 AppendGeometry(int32 TransformIndex, TArrayView<const FVector3f> Positions, TArrayView<const FIntVector> Triangles,
		TArrayView<const int32> MaterialIDs, TArrayView<const uint8> InternalFlags, int32 InternalMaterial = INDEX_NONE);
	/** Removes geometries (and their vertices and faces); the bones stay, without geometry. */
	void RemoveGeometryElements(const TArray<int32>& SortedGeometryIndices);
	/** The bounding box of every vertex in the collection's space. */
	void UpdateBoundingBox();
	/** The bone's transform in the collection's space (its parents' transforms applied). */
	FTransform GlobalTransform(int32 TransformIndex) const;
	/** True when hulls are known for the bones. */
	bool HasConvexHulls() const { return !ConvexHull.IsEmpty() && TransformToConvexIndex.Num() == Transform.Num(); }

	// Transform group
	TArray<FTransform> Transform;
	TArray<int32> Parent;
	TArray<FString> BoneName;
	TArray<int32> TransformToGeometryIndex;

	// Geometry group
	TArray<int32> TransformIndex;
	TArray<int32> VertexStart;
	TArray<int32> VertexCount;
	TArray<int32> FaceStart;
	TArray<int32> FaceCount;
	TArray<int32> InternalMaterialIndex;

	// Vertices group
	TArray<FVector3f> Vertex;
	TArray<int32> BoneMap;

	// Faces group
	TArray<FIntVector> Indices;
	TArray<int32> MaterialID;
	/** 1 for a face a cut made, 0 for the source's own surface (bytes, so the saved tables can address every entry). */
	TArray<uint8> Internal;
	TArray<uint8> Visible;

	// Convex group, and per bone its hull (-1 for a bone without one)
	TArray<FGeometryCollectionConvexHull> ConvexHull;
	TArray<int32> TransformToConvexIndex;

	FBox BoundingBox = FBox(ForceInit);
};
