/*
 * Welds triangle corners with equal keys into wedges, hands their positions and indices to
 * meshoptimizer, then rebuilds soup triangles from the indices that come back. Wedges remembers
 * one source triangle and corner per wedge, which is how attributes are found again afterwards.
 * The soup is written only at the end, so a false answer leaves it untouched.
 */
#include "Simplify/WedgeSimplifier.h"

#include <meshoptimizer.h>

namespace Tesku::Private::WedgeSimplifier
{
	struct FWedgeKey
	{
		int32 Vertex = 0;
		int32 Group = 0;
		int32 MaterialID = 0;
		uint32 UVHash = 0;
		bool operator==(const FWedgeKey& Other) const
		{
			return Vertex == Other.Vertex && Group == Other.Group && MaterialID == Other.MaterialID && UVHash == Other.UVHash;
		}
		friend uint32 GetTypeHash(const FWedgeKey& Key)
		{
			return HashCombine(HashCombine(GetTypeHash(Key.Vertex), GetTypeHash(Key.Group)), HashCombine(GetTypeHash(Key.MaterialID), Key.UVHash));
		}
	};
}

namespace UE::Geometry
{
	bool SimplifySoup(FMeshSoup& Soup, int32 TargetTriangles)
	{
		using namespace Tesku::Private::WedgeSimplifier;
		if (TargetTriangles >= Soup.Triangles.Num() || Soup.Triangles.Num() == 0) { return false; }
		TMap<FWedgeKey, uint32> WedgeOf;
		struct FWedge
		{
			int32 Triangle;
			int32 Corner;
		};
		TArray<FWedge> Wedges;
		TArray<float> Positions;
		TArray<uint32> Indices;
		Indices.Reserve(Soup.Triangles.Num() * 3);
		for (int32 Tid = 0; Tid < Soup.Triangles.Num(); ++Tid)
		{
			const FSoupTriangle& T = Soup.Triangles[Tid];
			for (int32 Corner = 0; Corner < 3; ++Corner)
			{
				// The hash starts from the layer mask, so corners that differ in which UV layers
				// are set tend to get separate wedges.
				FWedgeKey Key{T.V[Corner], T.Group, T.MaterialID, T.UVSetMask};
				for (int32 Layer = 0; Layer < Soup.NumUVLayers; ++Layer)
				{
					const FVector2f UV = Soup.GetUV(T, Layer, Corner);
					Key.UVHash = HashCombine(Key.UVHash, HashCombine(GetTypeHash(UV.X), GetTypeHash(UV.Y)));
				}
				const uint32* Found = WedgeOf.Find(Key);
				if (!Found)
				{
					const uint32 Id = uint32(Wedges.Num());
					Wedges.Add({Tid, Corner});
					// Wedges of one vertex get identical floats; meshoptimizer recognises a seam
					// by equal positions under different indices.
					const FVector3d& P = Soup.Positions[T.V[Corner]];
					Positions.Add(float(P.X)); Positions.Add(float(P.Y)); Positions.Add(float(P.Z));
					Found = &WedgeOf.Add(Key, Id);
				}
				Indices.Add(*Found);
			}
		}
		TArray<uint32> Result;
		Result.SetNumUninitialized(Indices.Num());
		float Error = 0.0f;
		// The target counts indices, so 100 triangles are passed as 300, and a target of zero or
		// less becomes one triangle.
		const size_t Count = meshopt_simplify(Result.GetData(), Indices.GetData(), size_t(Indices.Num()), Positions.GetData(), size_t(Wedges.Num()),
			sizeof(float) * 3, size_t(FMath::Max(TargetTriangles, 1)) * 3, 1.0f, 0, &Error);
		if (Count >= size_t(Indices.Num())) { return false; }
		TArray<FSoupTriangle> Simplified;
		Simplified.Reserve(int32(Count / 3));
		for (size_t Index = 0; Index + 2 < Count; Index += 3)
		{
			const FWedge& First = Wedges[Result[Index]];
			// Any corner sharing this wedge had the same group and material id, since both are in
			// the key, so the remembered triangle can speak for it.
			const FSoupTriangle& Source = Soup.Triangles[First.Triangle];
			FSoupTriangle T;
			T.Group = Source.Group;
			T.MaterialID = Source.MaterialID;
			for (int32 Corner = 0; Corner < 3; ++Corner)
			{
				const FWedge& W = Wedges[Result[Index + Corner]];
				const FSoupTriangle& From = Soup.Triangles[W.Triangle];
				T.V[Corner] = From.V[W.Corner];
				for (int32 Layer = 0; Layer < Soup.NumUVLayers; ++Layer)
				{
					if (From.UVSetMask & (1u << Layer)) { FMeshSoup::SetUV(T, Layer, Corner, Soup.GetUV(From, Layer, W.Corner)); }
				}
			}
			T.UVSetMask = Source.UVSetMask;
			// Distinct wedges can map to one vertex: if wedges 4 and 9 both came from vertex 7, a
			// triangle using both has collapsed and is dropped.
			if (T.V.A != T.V.B && T.V.B != T.V.C && T.V.C != T.V.A) { Simplified.Add(MoveTemp(T)); }
		}
		Soup.Triangles = MoveTemp(Simplified);
		return true;
	}
}
