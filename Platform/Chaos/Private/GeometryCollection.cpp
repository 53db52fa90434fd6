/*
 * Keeps a fractured body in parallel arrays, one set per group, and implements growing, trimming
 * and measuring them. AppendGeometry ties the groups together: it records a piece's vertex and
 * face ranges, shifts its triangles to collection-wide vertex numbers, and links bone and geometry
 * both ways. RemoveGeometryElements rebuilds the collection through AppendGeometry, so geometry
 * indices held by callers go stale. The arrays of a group must grow together, because NumElements
 * reads just one of them. These edits do not refresh the bounding box; UpdateBoundingBox does.
 */
#include "GeometryCollection/GeometryCollection.h"

#include "Modules/ModuleManager.h"
#include "UObject/PropertyTable.h"

const FName FTransformCollection::TransformGroup(TEXT("Transform"));
const FName FGeometryCollection::GeometryGroup(TEXT("Geometry"));
const FName FGeometryCollection::VerticesGroup(TEXT("Vertices"));
const FName FGeometryCollection::FacesGroup(TEXT("Faces"));
const FName FGeometryCollection::ConvexGroup(TEXT("Convex"));

IMPLEMENT_STRUCT(FGeometryCollectionConvexHull, TEXT("/Script/Chaos"),
	Struct.Property(TEXT("Points"), &ThisStruct::Points);
	Struct.Property(TEXT("Indices"), &ThisStruct::Indices);
)

IMPLEMENT_STRUCT(FGeometryCollection, TEXT("/Script/Chaos"),
	Struct.Property(TEXT("Transform"), &ThisStruct::Transform);
	Struct.Property(TEXT("Parent"), &ThisStruct::Parent);
	Struct.Property(TEXT("BoneName"), &ThisStruct::BoneName);
	Struct.Property(TEXT("TransformToGeometryIndex"), &ThisStruct::TransformToGeometryIndex);
	Struct.Property(TEXT("TransformIndex"), &ThisStruct::TransformIndex);
	Struct.Property(TEXT("VertexStart"), &ThisStruct::VertexStart);
	Struct.Property(TEXT("VertexCount"), &ThisStruct::VertexCount);
	Struct.Property(TEXT("FaceStart"), &ThisStruct::FaceStart);
	Struct.Property(TEXT("FaceCount"), &ThisStruct::FaceCount);
	Struct.Property(TEXT("InternalMaterialIndex"), &ThisStruct::InternalMaterialIndex);
	Struct.Property(TEXT("Vertex"), &ThisStruct::Vertex);
	Struct.Property(TEXT("BoneMap"), &ThisStruct::BoneMap);
	Struct.Property(TEXT("Indices"), &ThisStruct::Indices);
	Struct.Property(TEXT("MaterialID"), &ThisStruct::MaterialID);
	Struct.Property(TEXT("Internal"), &ThisStruct::Internal);
	Struct.Property(TEXT("Visible"), &ThisStruct::Visible);
	Struct.Property(TEXT("ConvexHull"), &ThisStruct::ConvexHull);
	Struct.Property(TEXT("TransformToConvexIndex"), &ThisStruct::TransformToConvexIndex);
	Struct.Property(TEXT("BoundingBox"), &ThisStruct::BoundingBox);
)

int32 FGeometryCollection::NumElements(FName Group) const
{
	if (Group == TransformGroup) { return Transform.Num(); }
	if (Group == GeometryGroup) { return TransformIndex.Num(); }
	if (Group == VerticesGroup) { return Vertex.Num(); }
	if (Group == FacesGroup) { return Indices.Num(); }
	if (Group == ConvexGroup) { return ConvexHull.Num(); }
	return 0;
}

TArray<FName> FGeometryCollection::GroupNames() const
{
	return {TransformGroup, GeometryGroup, VerticesGroup, FacesGroup, ConvexGroup};
}

int32 FGeometryCollection::AddElements(int32 NumberElements, FName Group)
{
	if (NumberElements <= 0) { return INDEX_NONE; }
	if (Group == TransformGroup)
	{
		const int32 First = Transform.Num();
		for (int32 Index = 0; Index < NumberElements; ++Index)
		{
			Transform.Add(FTransform::Identity);
			Parent.Add(INDEX_NONE);
			BoneName.Add(FString());
			TransformToGeometryIndex.Add(INDEX_NONE);
			// An empty array means that no hulls are known and stays empty. A filled one must keep
			// one entry per bone, or HasConvexHulls turns false.
			if (!TransformToConvexIndex.IsEmpty()) { TransformToConvexIndex.Add(INDEX_NONE); }
		}
		// Bones added by older data have no geometry column yet.
		TransformToGeometryIndex.SetNum(Transform.Num());
		return First;
	}
	if (Group == GeometryGroup)
	{
		const int32 First = TransformIndex.Num();
		for (int32 Index = 0; Index < NumberElements; ++Index)
		{
			TransformIndex.Add(INDEX_NONE);
			// A new geometry starts as an empty range at the current end of the vertices and
			// faces; the caller sets the real range.
			VertexStart.Add(Vertex.Num());
			VertexCount.Add(0);
			FaceStart.Add(Indices.Num());
			FaceCount.Add(0);
			InternalMaterialIndex.Add(INDEX_NONE);
		}
		return First;
	}
	if (Group == VerticesGroup)
	{
		const int32 First = Vertex.Num();
		Vertex.AddZeroed(NumberElements);
		BoneMap.AddUninitialized(NumberElements);
		// The array was grown uninitialized, so each new entry is set here; INDEX_NONE marks a
		// vertex that belongs to no bone.
		for (int32 Index = First; Index < BoneMap.Num(); ++Index) { BoneMap[Index] = INDEX_NONE; }
		return First;
	}
	if (Group == FacesGroup)
	{
		const int32 First = Indices.Num();
		for (int32 Index = 0; Index < NumberElements; ++Index)
		{
			Indices.Add(FIntVector(0, 0, 0));
			MaterialID.Add(0);
			Internal.Add(0);
			Visible.Add(1);
		}
		return First;
	}
	if (Group == ConvexGroup)
	{
		const int32 First = ConvexHull.Num();
		// New hulls are not assigned to a bone; the caller has to set TransformToConvexIndex.
		ConvexHull.AddDefaulted(NumberElements);
		return First;
	}
	return INDEX_NONE;
}

void FGeometryCollection::Empty()
{
	*this = FGeometryCollection();
}

bool FGeometryCollection::IsGeometry(int32 Bone) const
{
	return TransformToGeometryIndex.IsValidIndex(Bone) && TransformToGeometryIndex[Bone] != INDEX_NONE;
}

TArray<int32> FGeometryCollection::GetChildren(int32 Bone) const
{
	TArray<int32> Children;
	for (int32 Index = 0; Index < Parent.Num(); ++Index)
	{
		// Roots have INDEX_NONE as their parent, so without the second test asking for the
		// children of INDEX_NONE would list the roots.
		if (Parent[Index] == Bone && Bone != INDEX_NONE) { Children.Add(Index); }
	}
	return Children;
}

int32 FGeometryCollection::AppendGeometry(int32 Bone, TArrayView<const FVector3f> Positions, TArrayView<const FIntVector> Triangles,
	TArrayView<const int32> MaterialIDs, TArrayView<const uint8> InternalFlags, int32 InternalMaterial)
{
	// Refused before anything is added, so a bad bone leaves the collection unchanged.
	if (!Transform.IsValidIndex(Bone)) { return INDEX_NONE; }
	TransformToGeometryIndex.SetNum(Transform.Num());
	const int32 Geometry = AddElements(1, GeometryGroup);
	// Taken before the positions are appended, as it is both the start of the range and the shift
	// for the triangles. With 100 vertices present, triangle (0, 1, 2) is stored as (100, 101,
	// 102).
	const int32 FirstVertex = Vertex.Num();
	TransformIndex[Geometry] = Bone;
	VertexStart[Geometry] = FirstVertex;
	VertexCount[Geometry] = Positions.Num();
	FaceStart[Geometry] = Indices.Num();
	FaceCount[Geometry] = Triangles.Num();
	InternalMaterialIndex[Geometry] = InternalMaterial;
	for (const FVector3f& Position : Positions)
	{
		Vertex.Add(Position);
		BoneMap.Add(Bone);
	}
	for (int32 Face = 0; Face < Triangles.Num(); ++Face)
	{
		// Faces index the whole collection's vertices.
		Indices.Add(Triangles[Face] + FIntVector(FirstVertex, FirstVertex, FirstVertex));
		// Materials and flags may be shorter than the triangles, or empty; faces without an entry
		// get material 0 and count as not internal.
		MaterialID.Add(MaterialIDs.IsValidIndex(Face) ? MaterialIDs[Face] : 0);
		Internal.Add(InternalFlags.IsValidIndex(Face) && InternalFlags[Face] ? 1 : 0);
		Visible.Add(1);
	}
	// The bone now points at this geometry, even if it pointed at another before.
	TransformToGeometryIndex[Bone] = Geometry;
	return Geometry;
}

// Copies what is kept into a fresh collection and then replaces this one. Later geometries move
// down: removing 1 from 0, 1, 2 turns geometry 2 into 1.
void FGeometryCollection::RemoveGeometryElements(const TArray<int32>& SortedGeometryIndices)
{
	if (SortedGeometryIndices.IsEmpty()) { return; }
	// The set makes the order of the input and repeated indices irrelevant.
	TSet<int32> Removed(SortedGeometryIndices);
	FGeometryCollection Kept;
	Kept.Transform = Transform;
	Kept.Parent = Parent;
	Kept.BoneName = BoneName;
	// Every bone starts without geometry; AppendGeometry below fills in the new index for those
	// that keep theirs.
	Kept.TransformToGeometryIndex.Init(INDEX_NONE, Transform.Num());
	// Hulls are looked up by bone, and bones keep their indices, so both hull arrays carry over as
	// they are.
	Kept.ConvexHull = ConvexHull;
	Kept.TransformToConvexIndex = TransformToConvexIndex;
	for (int32 Geometry = 0; Geometry < TransformIndex.Num(); ++Geometry)
	{
		if (Removed.Contains(Geometry)) { continue; }
		const int32 First = VertexStart[Geometry];
		TArray<FIntVector> Local;
		for (int32 Face = FaceStart[Geometry]; Face < FaceStart[Geometry] + FaceCount[Geometry]; ++Face)
		{
			// Made relative to the piece because AppendGeometry adds the new start. With an old
			// start of 40 and a new one of 25, corner 41 becomes 1 and then 26.
			Local.Add(Indices[Face] - FIntVector(First, First, First));
		}
		Kept.AppendGeometry(TransformIndex[Geometry], TArrayView<const FVector3f>(Vertex.GetData() + First, VertexCount[Geometry]), Local,
			TArrayView<const int32>(MaterialID.GetData() + FaceStart[Geometry], FaceCount[Geometry]),
			TArrayView<const uint8>(Internal.GetData() + FaceStart[Geometry], FaceCount[Geometry]), InternalMaterialIndex[Geometry]);
	}
	// Carried over without being recomputed, so it may be larger than the remaining vertices need.
	Kept.BoundingBox = BoundingBox;
	*this = MoveTemp(Kept);
}

FTransform FGeometryCollection::GlobalTransform(int32 Bone) const
{
	FTransform Result = FTransform::Identity;
	// A parent chain that loops is cut off after as many steps as there are bones.
	for (int32 Step = 0; Transform.IsValidIndex(Bone) && Step < Transform.Num(); ++Step)
	{
		// The left transform applies first, so the product runs from the bone up to its root. With
		// no rotation or scale, a bone at x = 5 under a parent at x = 10 ends at x = 15. An
		// invalid bone yields identity.
		Result = Result * Transform[Bone];
		Bone = Parent.IsValidIndex(Bone) ? Parent[Bone] : INDEX_NONE;
	}
	return Result;
}

void FGeometryCollection::UpdateBoundingBox()
{
	// Starts as an invalid box that the first point defines; without vertices it stays invalid.
	BoundingBox = FBox(ForceInit);
	for (int32 Index = 0; Index < Vertex.Num(); ++Index)
	{
		const int32 Bone = BoneMap.IsValidIndex(Index) ? BoneMap[Index] : INDEX_NONE;
		const FVector Local(Vertex[Index]);
		// A vertex without a valid bone is taken as already being in the collection's space.
		BoundingBox += Transform.IsValidIndex(Bone) ? GlobalTransform(Bone).TransformPosition(Local) : Local;
	}
}

IMPLEMENT_MODULE(FDefaultModuleImpl, Chaos)
