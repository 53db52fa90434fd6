// TDynamicMeshScalarTriangleAttribute: one value per triangle (material ids, polygroup layers).
#pragma once

#include "CoreMinimal.h"
#include "IndexTypes.h"

namespace UE::Geometry
{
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
		/** Renumbers after the mesh was compacted. */
		void Compact(const TArray<int32>& TriangleMap, int32 NewTriangleCount)
		{
			TArray<TValue> NewValues;
			NewValues.Init(Default, NewTriangleCount);
			for (int32 Old = 0; Old < TriangleMap.Num(); ++Old)
			{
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
