/*
 * Cuts a triangle mesh by one plane and closes the opening. Vertices are first sorted into inside,
 * outside and on the plane; triangles are then kept, dropped or clipped, and edges left open on
 * the plane are chained into loops that become the cap. Finding those edges relies on neighbouring
 * triangles sharing vertex indices, so positions must be welded beforehand. Clipping can leave
 * vertices that no triangle uses, which Compact removes and SplitIslands removes for its parts.
 */
#include "CutMesh.h"

#include <unordered_map>

namespace UE::PlanarCut
{
	namespace
	{
		// Direction matters: 1 to 2 gives 0x0000000100000002 and 2 to 1 gives 0x0000000200000001,
		// so the cap search can look for an edge's opposite. Crossing orders the ends first to get
		// one key for both.
		uint64 EdgeKey(int32 From, int32 To) { return (uint64(uint32(From)) << 32) | uint64(uint32(To)); }

		/** Chains the cap's edges (From -> To) into closed loops; chains that do not close are dropped. */
		TArray<TArray<int32>> ChainLoops(const TArray<TPair<int32, int32>>& Edges)
		{
			std::unordered_map<int32, TArray<int32>> Outgoing;
			for (int32 Edge = 0; Edge < Edges.Num(); ++Edge) { Outgoing[Edges[Edge].Key].Add(Edge); }
			TArray<uint8> Used;
			Used.Init(0, Edges.Num());
			TArray<TArray<int32>> Loops;
			for (int32 Start = 0; Start < Edges.Num(); ++Start)
			{
				if (Used[Start]) { continue; }
				TArray<int32> Loop;
				int32 Edge = Start;
				bool bClosed = false;
				while (Edge != INDEX_NONE && !Used[Edge])
				{
					Used[Edge] = 1;
					Loop.Add(Edges[Edge].Key);
					const int32 To = Edges[Edge].Value;
					// Edges 5-7, 7-9 and 9-5 give the loop {5, 7, 9}, as only start vertices are
					// stored. Edges of a chain that fails to close stay used, so no later loop
					// picks them up.
					if (To == Edges[Start].Key) { bClosed = true; break; }
					Edge = INDEX_NONE;
					auto Found = Outgoing.find(To);
					if (Found == Outgoing.end()) { break; }
					for (const int32 Next : Found->second)
					{
						if (!Used[Next]) { Edge = Next; break; }
					}
				}
				if (bClosed && Loop.Num() >= 3) { Loops.Add(MoveTemp(Loop)); }
			}
			return Loops;
		}
	}

	FCutMesh ClipAndCap(const FCutMesh& Mesh, const FPlane& Plane, int32 CapMaterial, double Tolerance)
	{
		const int32 NumVertices = Mesh.Positions.Num();
		TArray<double> Distance;
		TArray<int8> Side;
		Distance.SetNum(NumVertices);
		Side.SetNum(NumVertices);
		bool bAnyOutside = false;
		bool bAnyInside = false;
		for (int32 Vertex = 0; Vertex < NumVertices; ++Vertex)
		{
			Distance[Vertex] = Plane.PlaneDot(Mesh.Positions[Vertex]);
			Side[Vertex] = Distance[Vertex] > Tolerance ? 1 : (Distance[Vertex] < -Tolerance ? -1 : 0);
			bAnyOutside |= Side[Vertex] > 0;
			bAnyInside |= Side[Vertex] < 0;
		}
		// With nothing beyond the tolerance the mesh comes back unchanged, and no cap is made even
		// where it is open at the plane.
		if (!bAnyOutside) { return Mesh; }
		FCutMesh Out;
		if (!bAnyInside) { return Out; }

		const FVector Normal(Plane.X, Plane.Y, Plane.Z);
		TArray<int32> Kept;
		TArray<uint8> OnPlane;
		Kept.Init(INDEX_NONE, NumVertices);
		for (int32 Vertex = 0; Vertex < NumVertices; ++Vertex)
		{
			if (Side[Vertex] > 0) { continue; }
			Kept[Vertex] = Out.Positions.Add(Mesh.Positions[Vertex]);
			// OnPlane must grow in step with Out.Positions, here and in Crossing, because the
			// outline search indexes it by new vertex.
			OnPlane.Add(Side[Vertex] == 0 ? 1 : 0);
		}
		// One new vertex per crossed edge, shared by both triangles of the edge, computed from the
		// edge's lower index so both get the same point.
		std::unordered_map<uint64, int32> Crossings;
		auto Crossing = [&](int32 A, int32 B)
		{
			if (B < A) { Swap(A, B); }
			const uint64 Key = EdgeKey(A, B);
			auto Found = Crossings.find(Key);
			if (Found != Crossings.end()) { return Found->second; }
			// The ends lie on opposite sides, both beyond the tolerance, so the divisor is not
			// zero: distances -1 and 3 give T = -1 / -4 = 0.25.
			const double T = Distance[A] / (Distance[A] - Distance[B]);
			FVector Point = Mesh.Positions[A] + (Mesh.Positions[B] - Mesh.Positions[A]) * T;
			// Takes out the rounding error of the interpolation; the point lands on the plane only
			// if the normal has unit length.
			Point -= Normal * Plane.PlaneDot(Point);
			const int32 Index = Out.Positions.Add(Point);
			OnPlane.Add(1);
			Crossings.emplace(Key, Index);
			return Index;
		};

		for (int32 Triangle = 0; Triangle < Mesh.Triangles.Num(); ++Triangle)
		{
			const FIntVector& T = Mesh.Triangles[Triangle];
			const int32 Corners[3] = {T.X, T.Y, T.Z};
			const int8 S[3] = {Side[T.X], Side[T.Y], Side[T.Z]};
			if (S[0] <= 0 && S[1] <= 0 && S[2] <= 0)
			{
				if (S[0] == 0 && S[1] == 0 && S[2] == 0)
				{
					// A face lying in the plane stays only when it faces out of the kept side.
					const FVector& A = Mesh.Positions[T.X];
					// The third corner comes first to suit the winding: corners (0,0,0), (1,0,0),
					// (0,1,0) face (0,0,-1), so a plane with normal +Z drops them.
					const FVector Facing = (Mesh.Positions[T.Z] - A) ^ (Mesh.Positions[T.Y] - A);
					if ((Facing | Normal) <= 0) { continue; }
				}
				Out.AddTriangle(FIntVector(Kept[T.X], Kept[T.Y], Kept[T.Z]), Mesh.MaterialIDs[Triangle], Mesh.Internal[Triangle]);
				continue;
			}
			if (S[0] >= 0 && S[1] >= 0 && S[2] >= 0) { continue; }
			int32 Polygon[4];
			int32 Count = 0;
			for (int32 Corner = 0; Corner < 3; ++Corner)
			{
				const int32 Next = (Corner + 1) % 3;
				if (S[Corner] <= 0) { Polygon[Count++] = Kept[Corners[Corner]]; }
				// Sides {-1, 1, -1} give corner 0, two crossings and corner 2, a quad and the
				// largest case. Sides {-1, 0, 1} give two corners and one crossing, since a corner
				// on the plane has product 0 and is not crossed again.
				if (S[Corner] * S[Next] < 0) { Polygon[Count++] = Crossing(Corners[Corner], Corners[Next]); }
			}
			for (int32 Fan = 1; Fan + 1 < Count; ++Fan)
			{
				Out.AddTriangle(FIntVector(Polygon[0], Polygon[Fan], Polygon[Fan + 1]), Mesh.MaterialIDs[Triangle], Mesh.Internal[Triangle]);
			}
		}

		// The cut's outline: edges on the plane that only one kept triangle uses. The cap runs the
		// other way round them, so it faces out of the kept side.
		// Only edges with both ends on the plane can be part of it.
		TArray<TPair<int32, int32>> OnPlaneEdges;
		for (const FIntVector& T : Out.Triangles)
		{
			const int32 Corners[3] = {T.X, T.Y, T.Z};
			for (int32 Corner = 0; Corner < 3; ++Corner)
			{
				const int32 From = Corners[Corner];
				const int32 To = Corners[(Corner + 1) % 3];
				if (OnPlane[From] && OnPlane[To]) { OnPlaneEdges.Emplace(From, To); }
			}
		}
		std::unordered_map<uint64, int32> Directed;
		Directed.reserve(OnPlaneEdges.Num());
		for (const TPair<int32, int32>& Edge : OnPlaneEdges) { ++Directed[EdgeKey(Edge.Key, Edge.Value)]; }
		TArray<TPair<int32, int32>> CapEdges;
		for (const TPair<int32, int32>& Edge : OnPlaneEdges)
		{
			// An edge 4 to 9 without a 9 to 4 is open, and the cap receives it as 9 to 4.
			if (Directed.find(EdgeKey(Edge.Value, Edge.Key)) == Directed.end()) { CapEdges.Emplace(Edge.Value, Edge.Key); }
		}
		if (CapEdges.IsEmpty()) { return Out; }
		const TArray<TArray<int32>> Loops = ChainLoops(CapEdges);
		for (const FIntVector& Cap : TriangulateLoops(Out.Positions, Loops, Normal)) { Out.AddTriangle(Cap, CapMaterial, 1); }
		return Out;
	}

	FCutMesh Compact(const FCutMesh& Mesh)
	{
		FCutMesh Out;
		TArray<int32> Remap;
		Remap.Init(INDEX_NONE, Mesh.Positions.Num());
		auto Use = [&](int32 Vertex)
		{
			if (Remap[Vertex] == INDEX_NONE) { Remap[Vertex] = Out.Positions.Add(Mesh.Positions[Vertex]); }
			return Remap[Vertex];
		};
		for (int32 Triangle = 0; Triangle < Mesh.Triangles.Num(); ++Triangle)
		{
			const FIntVector& T = Mesh.Triangles[Triangle];
			// Separate statements fix the order of numbering, which the order of evaluating call
			// arguments would not: triangle (7, 2, 5) coming first becomes (0, 1, 2).
			const int32 A = Use(T.X);
			const int32 B = Use(T.Y);
			const int32 C = Use(T.Z);
			Out.AddTriangle(FIntVector(A, B, C), Mesh.MaterialIDs[Triangle], Mesh.Internal[Triangle]);
		}
		return Out;
	}

	TArray<FCutMesh> SplitIslands(const FCutMesh& Mesh)
	{
		TArray<int32> Root;
		Root.SetNum(Mesh.Positions.Num());
		for (int32 Vertex = 0; Vertex < Root.Num(); ++Vertex) { Root[Vertex] = Vertex; }
		auto Find = [&Root](int32 Vertex)
		{
			while (Root[Vertex] != Vertex)
			{
				// Pointing each visited vertex at its grandparent shortens the path for later
				// searches without changing the root.
				Root[Vertex] = Root[Root[Vertex]];
				Vertex = Root[Vertex];
			}
			return Vertex;
		};
		auto Join = [&](int32 A, int32 B)
		{
			A = Find(A);
			B = Find(B);
			if (A != B) { Root[FMath::Max(A, B)] = FMath::Min(A, B); }
		};
		for (const FIntVector& T : Mesh.Triangles)
		{
			Join(T.X, T.Y);
			Join(T.Y, T.Z);
		}
		// Islands in the order of their first triangle, so the same mesh always splits the same way.
		std::unordered_map<int32, int32> IslandOfRoot;
		TArray<FCutMesh> Parts;
		for (int32 Triangle = 0; Triangle < Mesh.Triangles.Num(); ++Triangle)
		{
			const int32 Island = Find(Mesh.Triangles[Triangle].X);
			auto Found = IslandOfRoot.find(Island);
			int32 Part = 0;
			if (Found != IslandOfRoot.end()) { Part = Found->second; }
			else
			{
				Part = Parts.AddDefaulted();
				IslandOfRoot.emplace(Island, Part);
			}
			Parts[Part].AddTriangle(Mesh.Triangles[Triangle], Mesh.MaterialIDs[Triangle], Mesh.Internal[Triangle]);
		}
		// The triangles still hold the whole mesh's indices, so each part needs all positions
		// until Compact renumbers it.
		for (FCutMesh& Part : Parts) { Part.Positions = Mesh.Positions; }
		for (FCutMesh& Part : Parts) { Part = Compact(Part); }
		return Parts;
	}
}
