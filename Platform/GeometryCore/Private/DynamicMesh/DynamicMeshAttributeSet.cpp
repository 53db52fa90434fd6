/*
 * Owns a mesh's overlays and per-triangle attributes through unique pointers and keeps them in
 * step with edits to the mesh. A new set starts with one UV layer and one normal layer, while
 * material IDs and polygroups stay absent until asked for. Copying clones each layer, so two sets
 * share no storage. Triangle removal and compaction are passed on to the layers, which do the work
 * on their own data.
 */
#include "DynamicMesh/DynamicMeshAttributeSet.h"

namespace UE::Geometry
{
	FDynamicMeshAttributeSet::FDynamicMeshAttributeSet()
	{
		SetNumUVLayers(1);
		SetNumNormalLayers(1);
	}

	FDynamicMeshAttributeSet::FDynamicMeshAttributeSet(const FDynamicMeshAttributeSet& Other)
	{
		CopyFrom(Other);
	}

	FDynamicMeshAttributeSet& FDynamicMeshAttributeSet::operator=(const FDynamicMeshAttributeSet& Other)
	{
		if (this != &Other) { CopyFrom(Other); }
		return *this;
	}

	FDynamicMeshAttributeSet::~FDynamicMeshAttributeSet() = default;

	// Empties each list before cloning, so a set copied onto itself would lose its layers; the
	// assignment operator checks for that first.
	void FDynamicMeshAttributeSet::CopyFrom(const FDynamicMeshAttributeSet& Other)
	{
		UVLayers.Reset();
		for (const TUniquePtr<FDynamicMeshUVOverlay>& Layer : Other.UVLayers) { UVLayers.Add(MakeUnique<FDynamicMeshUVOverlay>(*Layer)); }
		NormalLayers.Reset();
		for (const TUniquePtr<FDynamicMeshNormalOverlay>& Layer : Other.NormalLayers) { NormalLayers.Add(MakeUnique<FDynamicMeshNormalOverlay>(*Layer)); }
		MaterialIDAttrib.Reset();
		if (Other.MaterialIDAttrib.IsValid()) { MaterialIDAttrib = MakeUnique<FDynamicMeshMaterialAttribute>(*Other.MaterialIDAttrib); }
		PolygroupLayers.Reset();
		for (const TUniquePtr<FDynamicMeshPolygroupAttribute>& Layer : Other.PolygroupLayers) { PolygroupLayers.Add(MakeUnique<FDynamicMeshPolygroupAttribute>(*Layer)); }
	}

	// Growing adds empty layers at the end and shrinking drops them from the end, so going from 3
	// to 1 leaves layer 0 as it was. Negative counts act as 0.
	void FDynamicMeshAttributeSet::SetNumUVLayers(int32 Num)
	{
		Num = FMath::Max(Num, 0);
		while (UVLayers.Num() < Num) { UVLayers.Add(MakeUnique<FDynamicMeshUVOverlay>()); }
		while (UVLayers.Num() > Num) { UVLayers.Pop(); }
	}

	void FDynamicMeshAttributeSet::SetNumNormalLayers(int32 Num)
	{
		Num = FMath::Max(Num, 0);
		while (NormalLayers.Num() < Num) { NormalLayers.Add(MakeUnique<FDynamicMeshNormalOverlay>()); }
		while (NormalLayers.Num() > Num) { NormalLayers.Pop(); }
	}

	void FDynamicMeshAttributeSet::SetNumPolygroupLayers(int32 Num)
	{
		Num = FMath::Max(Num, 0);
		while (PolygroupLayers.Num() < Num) { PolygroupLayers.Add(MakeUnique<FDynamicMeshPolygroupAttribute>()); }
		while (PolygroupLayers.Num() > Num) { PolygroupLayers.Pop(); }
	}

	void FDynamicMeshAttributeSet::EnableMaterialID()
	{
		// A second call keeps the values already stored.
		if (!MaterialIDAttrib.IsValid()) { MaterialIDAttrib = MakeUnique<FDynamicMeshMaterialAttribute>(0); }
	}

	// Only the overlays are told; material and polygroup entries stay in place for the removed
	// triangle.
	void FDynamicMeshAttributeSet::OnRemoveTriangle(int32 TriangleID)
	{
		for (TUniquePtr<FDynamicMeshUVOverlay>& Layer : UVLayers) { Layer->UnsetTriangle(TriangleID); }
		for (TUniquePtr<FDynamicMeshNormalOverlay>& Layer : NormalLayers) { Layer->UnsetTriangle(TriangleID); }
	}

	// Layers must all receive the same maps, or their triangle ids would stop agreeing. Overlays
	// take the vertex map too, the per-triangle attributes only the triangle map.
	void FDynamicMeshAttributeSet::CompactInPlace(const TArray<int32>& VertexMap, const TArray<int32>& TriangleMap, int32 NewTriangleCount)
	{
		for (TUniquePtr<FDynamicMeshUVOverlay>& Layer : UVLayers) { Layer->Compact(VertexMap, TriangleMap, NewTriangleCount); }
		for (TUniquePtr<FDynamicMeshNormalOverlay>& Layer : NormalLayers) { Layer->Compact(VertexMap, TriangleMap, NewTriangleCount); }
		if (MaterialIDAttrib.IsValid()) { MaterialIDAttrib->Compact(TriangleMap, NewTriangleCount); }
		for (TUniquePtr<FDynamicMeshPolygroupAttribute>& Layer : PolygroupLayers) { Layer->Compact(TriangleMap, NewTriangleCount); }
	}
}
