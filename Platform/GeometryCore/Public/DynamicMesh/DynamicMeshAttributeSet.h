// FDynamicMeshAttributeSet: what a dynamic mesh carries besides positions: UV layers and normal
// layers (overlays, elements apart from vertices), material ids and polygroup layers per triangle.
#pragma once

#include "CoreMinimal.h"
#include "DynamicMesh/DynamicMeshOverlay.h"
#include "DynamicMesh/DynamicMeshTriangleAttribute.h"

namespace UE::Geometry
{
	class GEOMETRYCORE_API FDynamicMeshAttributeSet
	{
	public:
		/** A new set has one UV layer and one normal layer, as the engine's has. */
		FDynamicMeshAttributeSet();
		FDynamicMeshAttributeSet(const FDynamicMeshAttributeSet& Other);
		FDynamicMeshAttributeSet& operator=(const FDynamicMeshAttributeSet& Other);
		~FDynamicMeshAttributeSet();

		int32 NumUVLayers() const { return UVLayers.Num(); }
		/** Adds empty layers or drops the last ones. */
		void SetNumUVLayers(int32 Num);
		FDynamicMeshUVOverlay* GetUVLayer(int32 Index) { return UVLayers.IsValidIndex(Index) ? UVLayers[Index].Get() : nullptr; }
		const FDynamicMeshUVOverlay* GetUVLayer(int32 Index) const { return UVLayers.IsValidIndex(Index) ? UVLayers[Index].Get() : nullptr; }
		FDynamicMeshUVOverlay* PrimaryUV() { return GetUVLayer(0); }
		const FDynamicMeshUVOverlay* PrimaryUV() const { return GetUVLayer(0); }

		int32 NumNormalLayers() const { return NormalLayers.Num(); }
		void SetNumNormalLayers(int32 Num);
		FDynamicMeshNormalOverlay* PrimaryNormals() { return NormalLayers.Num() > 0 ? NormalLayers[0].Get() : nullptr; }
		const FDynamicMeshNormalOverlay* PrimaryNormals() const { return NormalLayers.Num() > 0 ? NormalLayers[0].Get() : nullptr; }

		bool HasMaterialID() const { return MaterialIDAttrib.IsValid(); }
		void EnableMaterialID();
		void DisableMaterialID() { MaterialIDAttrib.Reset(); }
		FDynamicMeshMaterialAttribute* GetMaterialID() { return MaterialIDAttrib.Get(); }
		const FDynamicMeshMaterialAttribute* GetMaterialID() const { return MaterialIDAttrib.Get(); }

		int32 NumPolygroupLayers() const { return PolygroupLayers.Num(); }
		void SetNumPolygroupLayers(int32 Num);
		FDynamicMeshPolygroupAttribute* GetPolygroupLayer(int32 Index) { return PolygroupLayers.IsValidIndex(Index) ? PolygroupLayers[Index].Get() : nullptr; }
		const FDynamicMeshPolygroupAttribute* GetPolygroupLayer(int32 Index) const { return PolygroupLayers.IsValidIndex(Index) ? PolygroupLayers[Index].Get() : nullptr; }

		/** The mesh removed a triangle: its overlay corners are released. */
		void OnRemoveTriangle(int32 TriangleID);
		/** The mesh was compacted: every layer follows the new ids. */
		void CompactInPlace(const TArray<int32>& VertexMap, const TArray<int32>& TriangleMap, int32 NewTriangleCount);

	private:
		void CopyFrom(const FDynamicMeshAttributeSet& Other);

		TArray<TUniquePtr<FDynamicMeshUVOverlay>> UVLayers;
		TArray<TUniquePtr<FDynamicMeshNormalOverlay>> NormalLayers;
		TUniquePtr<FDynamicMeshMaterialAttribute> MaterialIDAttrib;
		TArray<TUniquePtr<FDynamicMeshPolygroupAttribute>> PolygroupLayers;
	};
}
