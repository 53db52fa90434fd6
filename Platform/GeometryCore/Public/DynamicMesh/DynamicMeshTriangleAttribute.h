// TDynamicMeshScalarTriangleAttribute: one value per triangle (material ids, polygroup layers).
#pragma once

#include "CoreMinimal.h"
#include "Containers/ArrayView.h"
#include "IndexTypes.h"

namespace UE::Geometry
{
	// Keeps values in an array indexed by triangle id that may be shorter than the mesh's id
	// range. Reads outside it give Default, and writes past the end fill the gap with Default, so
	// growth never changes what an unset triangle reads. Compact rebuilds the array when ids move.
	template <typename TValue>
	class TDynamicMeshScalarTriangleAttribute
	{
	public:
		explicit TDynamicMeshScalarTriangleAttribute(TValue InDefault = TValue()) : Default(InDefault) {}

		TValue GetValue(int32 TriangleID) const { return TriangleID >= 0 && TriangleID < Values.Num() ? Values[TriangleID] : Default; }
		void SetValue(int32 TriangleID, TValue Value)
		{
			if (TriangleID < 0) { return; }
			if (TriangleID >= Values.Num()) { Grow(TriangleID + 1); }
			Values[TriangleID] = Value;
		}
		/** SetValue for each triangle in turn, the values grown once. */
		void SetValues(TArrayView<const int32> TriangleIDs, TArrayView<const TValue> NewValues)
		{
			check(NewValues.Num() == TriangleIDs.Num());
			int32 Last = -1;
			// Stays -1 when there are no ids or only negative ones, so nothing grows.
			for (const int32 TriangleID : TriangleIDs) { Last = FMath::Max(Last, TriangleID); }
			const int32 Had = Values.Num();
			if (Last >= Had) { Values.SetNum(Last + 1); }
			// Taken after SetNum, which may move the storage.
			TValue* Held = Values.GetData();
			for (int32 Index = Had; Index < Values.Num(); ++Index) { Held[Index] = Default; }
			for (int32 Index = 0; Index < TriangleIDs.Num(); ++Index)
			{
				if (TriangleIDs[Index] >= 0) { Held[TriangleIDs[Index]] = NewValues[Index]; }
			}
		}
		/** Renumbers after the mesh was compacted. */
		void Compact(const TArray<int32>& TriangleMap, int32 NewTriangleCount)
		{
			TArray<TValue> NewValues;
			NewValues.Init(Default, NewTriangleCount);
			for (int32 Old = 0; Old < TriangleMap.Num(); ++Old)
			{
				// GetValue covers old ids past the end of Values: with values {7, 8}, map {0, -1,
				// 1} and a new count of 2, the result is {7, Default}. Each mapped id must be
				// below NewTriangleCount.
				if (TriangleMap[Old] >= 0) { NewValues[TriangleMap[Old]] = GetValue(Old); }
			}
			Values = MoveTemp(NewValues);
		}

	private:
		void Grow(int32 Num) { while (Values.Num() < Num) { Values.Add(Default); } }

		TArray<TValue> Values;
		TValue Default;
	};

	using FDynamicMeshMaterialAttribute = TDynamicMeshScalarTriangleAttribute<int32>;
	using FDynamicMeshPolygroupAttribute = TDynamicMeshScalarTriangleAttribute<int32>;
}
