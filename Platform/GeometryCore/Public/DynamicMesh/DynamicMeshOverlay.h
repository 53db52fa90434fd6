// TDynamicMeshOverlay: values stored apart from the vertices (UVs, normals), so one vertex can carry
// several (a seam): elements with the vertex they belong to, and three elements per triangle.
#pragma once

#include "CoreMinimal.h"
#include "Containers/ArrayView.h"
#include "IndexTypes.h"

namespace UE::Geometry
{
	template <typename TValue>
	class TDynamicMeshOverlay
	{
	public:
		/** Adds an element; it belongs to a vertex once a triangle uses it. */
		int32 AppendElement(const TValue& Value)
		{
			Elements.Add(Value);
			ParentVertices.Add(IndexConstants::InvalidID);
			ElementValid.Add(1);
			++NumElements;
			return Elements.Num() - 1;
		}
		/** AppendElement for each value in turn; the first new element's id. */
		int32 AppendElements(TArrayView<const TValue> Values)
		{
			const int32 First = Elements.Num();
			Elements.Append(Values.GetData(), Values.Num());
			ParentVertices.SetNum(First + Values.Num());
			ElementValid.SetNum(First + Values.Num());
			for (int32 Index = First; Index < Elements.Num(); ++Index)
			{
				ParentVertices.GetData()[Index] = IndexConstants::InvalidID;
				ElementValid.GetData()[Index] = 1;
			}
			NumElements += Values.Num();
			return First;
		}
		bool IsElement(int32 ElementID) const { return ElementID >= 0 && ElementID < ElementValid.Num() && ElementValid[ElementID] != 0; }
		const TValue& GetElement(int32 ElementID) const { return Elements[ElementID]; }
		void GetElement(int32 ElementID, TValue& Out) const { Out = Elements[ElementID]; }
		void SetElement(int32 ElementID, const TValue& Value) { Elements[ElementID] = Value; }
		int32 GetParentVertex(int32 ElementID) const { return ParentVertices[ElementID]; }
		int32 ElementCount() const { return NumElements; }
		int32 MaxElementID() const { return Elements.Num(); }

		/** Every live element id, in id order. */
		TArray<int32> ElementIndices() const
		{
			TArray<int32> Ids;
			Ids.Reserve(NumElements);
			for (int32 Id = 0; Id < ElementValid.Num(); ++Id) { if (ElementValid[Id]) { Ids.Add(Id); } }
			return Ids;
		}

		/** Gives the triangle its three elements (corner order of the mesh triangle whose vertices are given). */
		void SetTriangle(int32 TriangleID, const FIndex3i& TriElements, const FIndex3i& TriVertices)
		{
			if (TriangleID >= Triangles.Num()) { Triangles.SetNum(TriangleID + 1); }
			ReleaseTriangle(TriangleID);
			Triangles[TriangleID] = TriElements;
			for (int32 Corner = 0; Corner < 3; ++Corner)
			{
				const int32 Element = TriElements[Corner];
				if (!IsElement(Element)) { continue; }
				ParentVertices[Element] = TriVertices[Corner];
				if (Element >= RefCounts.Num()) { RefCounts.SetNumZeroed(Elements.Num()); }
				++RefCounts[Element];
			}
		}
		/**
		 * SetTriangle for each triangle in turn, leaving what those calls would leave, with the arrays
		 * sized once: TriElements and TriVertices hold one entry per id in TriangleIDs.
		 */
		void SetTriangles(TArrayView<const int32> TriangleIDs, TArrayView<const FIndex3i> TriElements, TArrayView<const FIndex3i> TriVertices)
		{
			check(TriElements.Num() == TriangleIDs.Num() && TriVertices.Num() == TriangleIDs.Num());
			const int32 Count = TriangleIDs.Num();
			const int32* Ids = TriangleIDs.GetData();
			const FIndex3i* NewElements = TriElements.GetData();
			const FIndex3i* Corners = TriVertices.GetData();
			const int32 Known = ElementValid.Num();
			const uint8* Valid = ElementValid.GetData();
			auto Live = [Valid, Known](int32 Element) { return Element >= 0 && Element < Known && Valid[Element] != 0; };
			int32 LastTriangle = IndexConstants::InvalidID;
			bool bNewElements = false;
			for (int32 Index = 0; Index < Count; ++Index)
			{
				LastTriangle = FMath::Max(LastTriangle, Ids[Index]);
				for (int32 Corner = 0; Corner < 3; ++Corner)
				{
					const int32 Element = NewElements[Index][Corner];
					bNewElements |= Live(Element) && Element >= RefCounts.Num();
				}
			}
			if (LastTriangle >= Triangles.Num()) { Triangles.SetNum(LastTriangle + 1); }
			// One call at a time grows the counts at the first new element; grown first, they read the same.
			if (bNewElements) { RefCounts.SetNumZeroed(Elements.Num()); }
			int32* Parents = ParentVertices.GetData();
			int32* Counts = RefCounts.GetData();
			FIndex3i* Set = Triangles.GetData();
			for (int32 Index = 0; Index < Count; ++Index)
			{
				const int32 TriangleID = Ids[Index];
				if (Set[TriangleID].A >= 0) { ReleaseTriangle(TriangleID); }
				const FIndex3i& Tri = NewElements[Index];
				Set[TriangleID] = Tri;
				for (int32 Corner = 0; Corner < 3; ++Corner)
				{
					const int32 Element = Tri[Corner];
					if (!Live(Element)) { continue; }
					Parents[Element] = Corners[Index][Corner];
					++Counts[Element];
				}
			}
		}
		void UnsetTriangle(int32 TriangleID)
		{
			if (TriangleID < Triangles.Num()) { ReleaseTriangle(TriangleID); Triangles[TriangleID] = FIndex3i::Invalid(); }
		}
		bool IsSetTriangle(int32 TriangleID) const { return TriangleID >= 0 && TriangleID < Triangles.Num() && Triangles[TriangleID].A >= 0; }
		FIndex3i GetTriangle(int32 TriangleID) const { return TriangleID >= 0 && TriangleID < Triangles.Num() ? Triangles[TriangleID] : FIndex3i::Invalid(); }

		/** Swaps a triangle's second and third corner, as the mesh does when it turns the triangle over. */
		void FlipTriangle(int32 TriangleID)
		{
			if (IsSetTriangle(TriangleID)) { Swap(Triangles[TriangleID].B, Triangles[TriangleID].C); }
		}

		/** Drops elements no triangle uses any more. */
		void FreeUnusedElements()
		{
			RefCounts.SetNumZeroed(Elements.Num());
			for (int32 Id = 0; Id < ElementValid.Num(); ++Id)
			{
				if (ElementValid[Id] && RefCounts[Id] == 0) { ElementValid[Id] = 0; --NumElements; }
			}
		}
		void ClearElements()
		{
			Elements.Reset(); ParentVertices.Reset(); ElementValid.Reset(); RefCounts.Reset(); Triangles.Reset(); NumElements = 0;
		}

		/** Renumbers after the mesh was compacted (TriangleMap: old id to new, or InvalidID) and drops the gaps among elements. */
		void Compact(const TArray<int32>& VertexMap, const TArray<int32>& TriangleMap, int32 NewTriangleCount)
		{
			FreeUnusedElements();
			TArray<int32> ElementMap;
			ElementMap.Init(IndexConstants::InvalidID, Elements.Num());
			TArray<TValue> NewElements;
			TArray<int32> NewParents;
			for (int32 Id = 0; Id < Elements.Num(); ++Id)
			{
				if (!ElementValid[Id]) { continue; }
				ElementMap[Id] = NewElements.Num();
				NewElements.Add(Elements[Id]);
				const int32 Parent = ParentVertices[Id];
				NewParents.Add(Parent >= 0 && Parent < VertexMap.Num() ? VertexMap[Parent] : IndexConstants::InvalidID);
			}
			TArray<FIndex3i> NewTriangles;
			NewTriangles.Init(FIndex3i::Invalid(), NewTriangleCount);
			for (int32 Old = 0; Old < Triangles.Num() && Old < TriangleMap.Num(); ++Old)
			{
				const int32 New = TriangleMap[Old];
				if (New < 0 || Triangles[Old].A < 0) { continue; }
				const FIndex3i& T = Triangles[Old];
				NewTriangles[New] = FIndex3i(ElementMap[T.A], ElementMap[T.B], ElementMap[T.C]);
			}
			Elements = MoveTemp(NewElements);
			ParentVertices = MoveTemp(NewParents);
			ElementValid.Init(1, Elements.Num());
			RefCounts.Init(0, Elements.Num());
			for (const FIndex3i& T : NewTriangles) { if (T.A >= 0) { ++RefCounts[T.A]; ++RefCounts[T.B]; ++RefCounts[T.C]; } }
			Triangles = MoveTemp(NewTriangles);
			NumElements = Elements.Num();
		}

	private:
		void ReleaseTriangle(int32 TriangleID)
		{
			const FIndex3i Old = Triangles[TriangleID];
			if (Old.A < 0) { return; }
			for (int32 Corner = 0; Corner < 3; ++Corner)
			{
				const int32 Element = Old[Corner];
				if (Element >= 0 && Element < RefCounts.Num() && RefCounts[Element] > 0) { --RefCounts[Element]; }
			}
		}

		TArray<TValue> Elements;
		TArray<int32> ParentVertices;
		TArray<uint8> ElementValid;
		TArray<int32> RefCounts;
		TArray<FIndex3i> Triangles;
		int32 NumElements = 0;
	};

	using FDynamicMeshUVOverlay = TDynamicMeshOverlay<FVector2f>;
	using FDynamicMeshNormalOverlay = TDynamicMeshOverlay<FVector3f>;
}
