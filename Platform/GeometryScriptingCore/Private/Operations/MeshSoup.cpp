/*
 * Unpacks a dynamic mesh into flat arrays and packs such arrays back into a mesh. FromMesh copies
 * the live vertices and triangles; the soup can then be welded, flipped or given carried-over UVs
 * before BuildInto writes it out. Triangles refer to positions by index, so whatever renumbers
 * Positions must remap them in the same step, as Weld does. Source normals are not carried:
 * BuildInto ends with RecomputeGroupNormals, which derives them from the geometry and the
 * polygroups.
 */
#include "Operations/MeshSoup.h"

#include <cstring>

namespace UE::Geometry
{
	FMeshSoup FMeshSoup::FromMesh(const FDynamicMesh3& Mesh)
	{
		FMeshSoup Soup;
		const FDynamicMeshAttributeSet* Layers = Mesh.Attributes();
		// UVSetMask has one bit per layer in 32 bits, so layers past the 32nd are left behind.
		Soup.NumUVLayers = Layers ? FMath::Min(Layers->NumUVLayers(), 32) : 0;
		Soup.bHasMaterialIDs = Layers && Layers->HasMaterialID();
		Soup.bHasGroups = Mesh.HasTriangleGroups();
		TArray<int32> VertexMap;
		// Ids can have gaps, so the map is sized by the id range: vertices 0, 2 and 5 need six
		// entries and become 0, 1 and 2.
		VertexMap.Init(IndexConstants::InvalidID, Mesh.MaxVertexID());
		Soup.Positions.Reserve(Mesh.VertexCount());
		for (const int32 Vid : Mesh.VertexIndices()) { VertexMap[Vid] = Soup.AddVertex(Mesh.GetVertex(Vid)); }
		Soup.Triangles.Reserve(Mesh.TriangleCount());
		for (const int32 Tid : Mesh.TriangleIndices())
		{
			const FIndex3i Tri = Mesh.GetTriangle(Tid);
			FSoupTriangle& T = Soup.Triangles.AddDefaulted_GetRef();
			T.V = FIndex3i(VertexMap[Tri.A], VertexMap[Tri.B], VertexMap[Tri.C]);
			T.Group = Mesh.GetTriangleGroup(Tid);
			T.MaterialID = Soup.bHasMaterialIDs ? Layers->GetMaterialID()->GetValue(Tid) : 0;
			for (int32 Layer = 0; Layer < Soup.NumUVLayers; ++Layer)
			{
				const FDynamicMeshUVOverlay* UVs = Layers->GetUVLayer(Layer);
				// The layer's mask bit stays off, which makes BuildInto leave the triangle unset
				// in that layer too.
				if (!UVs->IsSetTriangle(Tid)) { continue; }
				const FIndex3i Elements = UVs->GetTriangle(Tid);
				for (int32 Corner = 0; Corner < 3; ++Corner) { SetUV(T, Layer, Corner, UVs->GetElement(Elements[Corner])); }
			}
		}
		return Soup;
	}

	FPlaneAxes::FPlaneAxes(const FVector3d& Normal)
	{
		// Ties prefer X, then Y. U and V follow the dropped axis in cyclic order, which keeps the
		// winding for a positive normal; a negative one needs the swap. Normal (0, 0, -1) drops Z
		// and maps (x, y, z) to (y, x).
		const int32 Drop = FMath::Abs(Normal.X) >= FMath::Abs(Normal.Y) && FMath::Abs(Normal.X) >= FMath::Abs(Normal.Z) ? 0 : (FMath::Abs(Normal.Y) >= FMath::Abs(Normal.Z) ? 1 : 2);
		U = (Drop + 1) % 3;
		V = (Drop + 2) % 3;
		bSwap = Normal[Drop] < 0.0;
	}

	void FMeshSoup::CarryUVs(const FSoupTriangle& Source, const FVector3d (&SourceCorners)[3], const FVector3d (&Points)[3], FSoupTriangle& Out) const
	{
		// Out is emptied before Source is read, so the two must not be the same triangle.
		Out.UVs.Reset();
		Out.UVSetMask = 0;
		const FPlaneAxes Flat(FVector3d::CrossProduct(SourceCorners[1] - SourceCorners[0], SourceCorners[2] - SourceCorners[0]));
		const FVector2d F0 = Flat(SourceCorners[0]), F1 = Flat(SourceCorners[1]), F2 = Flat(SourceCorners[2]);
		// Twice the signed area of the flattened source. With corners (0, 0), (2, 0), (0, 2) and
		// the point (1, 0.5) it is 4, L1 is 2 / 4 and L2 is 1 / 4, leaving 0.25 for the first
		// corner.
		const double Denominator = (F1 - F0) ^ (F2 - F0);
		for (int32 Corner = 0; Corner < 3; ++Corner)
		{
			// Barycentric weights in the plane; a source of no area gives its first corner's UVs.
			const FVector2d Q = Flat(Points[Corner]);
			const double L1 = Denominator != 0.0 ? ((Q - F0) ^ (F2 - F0)) / Denominator : 0.0;
			const double L2 = Denominator != 0.0 ? ((F1 - F0) ^ (Q - F0)) / Denominator : 0.0;
			for (int32 Layer = 0; Layer < NumUVLayers; ++Layer)
			{
				if (!(Source.UVSetMask & (1u << Layer))) { continue; }
				const FVector2f UV = GetUV(Source, Layer, 0) * float(1.0 - L1 - L2) + GetUV(Source, Layer, 1) * float(L1) + GetUV(Source, Layer, 2) * float(L2);
				SetUV(Out, Layer, Corner, UV);
			}
		}
	}

	void FMeshSoup::SetUV(FSoupTriangle& T, int32 Layer, int32 Corner, const FVector2f& UV)
	{
		// Setting layer 1 on an empty triangle makes six entries; those of layer 0 are zeros with
		// their mask bit still off.
		if (T.UVs.Num() < Layer * 3 + 3) { T.UVs.SetNumZeroed(Layer * 3 + 3); }
		T.UVs[Layer * 3 + Corner] = UV;
		T.UVSetMask |= 1u << Layer;
	}

	FVector3d FMeshSoup::Normal(const FSoupTriangle& T) const
	{
		const FVector3d& A = Positions[T.V.A];
		return FVector3d::CrossProduct(Positions[T.V.B] - A, Positions[T.V.C] - A).GetSafeNormal();
	}

	void FMeshSoup::Flip(FSoupTriangle& T)
	{
		Swap(T.V.B, T.V.C);
		for (int32 Base = 0; Base + 2 < T.UVs.Num(); Base += 3) { Swap(T.UVs[Base + 1], T.UVs[Base + 2]); }
	}

	// The first vertex of a cluster keeps its exact place, so the result depends on order and
	// merges do not chain: at tolerance 0.1, x = 0, 0.08 and 0.16 leave 0 and 0.16, as only kept
	// vertices are compared.
	void FMeshSoup::Weld(double Tolerance)
	{
		const double Cell = FMath::Max(Tolerance, 1e-12);
		TMap<FIntVector, TArray<int32>> Grid;
		TArray<int32> Map;
		Map.SetNum(Positions.Num());
		TArray<FVector3d> Kept;
		for (int32 Index = 0; Index < Positions.Num(); ++Index)
		{
			const FVector3d& P = Positions[Index];
			const FIntVector Key(FMath::FloorToInt32(P.X / Cell), FMath::FloorToInt32(P.Y / Cell), FMath::FloorToInt32(P.Z / Cell));
			int32 Found = INDEX_NONE;
			// A cell is at least Tolerance wide, so a match lies in this cell or a direct
			// neighbour: with cells of 0.1, x = 0.19 and 0.21 fall in cells 1 and 2.
			for (int32 DX = -1; DX <= 1 && Found == INDEX_NONE; ++DX)
			{
				for (int32 DY = -1; DY <= 1 && Found == INDEX_NONE; ++DY)
				{
					for (int32 DZ = -1; DZ <= 1 && Found == INDEX_NONE; ++DZ)
					{
						if (const TArray<int32>* Bucket = Grid.Find(FIntVector(Key.X + DX, Key.Y + DY, Key.Z + DZ)))
						{
							for (const int32 Candidate : *Bucket)
							{
								if (FVector3d::DistSquared(Kept[Candidate], P) <= Tolerance * Tolerance) { Found = Candidate; break; }
							}
						}
					}
				}
			}
			if (Found == INDEX_NONE)
			{
				Found = Kept.Add(P);
				Grid.FindOrAdd(Key).Add(Found);
			}
			Map[Index] = Found;
		}
		Positions = MoveTemp(Kept);
		TArray<FSoupTriangle> Remaining;
		Remaining.Reserve(Triangles.Num());
		for (FSoupTriangle& T : Triangles)
		{
			T.V = FIndex3i(Map[T.V.A], Map[T.V.B], Map[T.V.C]);
			if (T.V.A != T.V.B && T.V.B != T.V.C && T.V.C != T.V.A) { Remaining.Add(MoveTemp(T)); }
		}
		Triangles = MoveTemp(Remaining);
	}

	void FMeshSoup::BuildInto(FDynamicMesh3& Out) const
	{
		Out.Clear();
		if (bHasGroups) { Out.EnableTriangleGroups(); }
		Out.EnableAttributes();
		Out.Attributes()->SetNumUVLayers(NumUVLayers);
		if (bHasMaterialIDs) { Out.Attributes()->EnableMaterialID(); }
		// Only the vertices a triangle uses; the rest (left by collapses or cuts) are dropped.
		TArray<int32> VertexMap;
		VertexMap.Init(IndexConstants::InvalidID, Positions.Num());
		for (const FSoupTriangle& T : Triangles)
		{
			for (int32 Corner = 0; Corner < 3; ++Corner)
			{
				int32& Mapped = VertexMap[T.V[Corner]];
				if (Mapped == IndexConstants::InvalidID) { Mapped = Out.AppendVertex(Positions[T.V[Corner]]); }
			}
		}
		TArray<TMap<uint64, int32>> Elements;
		Elements.SetNum(NumUVLayers);
		for (const FSoupTriangle& T : Triangles)
		{
			FIndex3i V(VertexMap[T.V.A], VertexMap[T.V.B], VertexMap[T.V.C]);
			int32 Tid = Out.AppendTriangle(V, T.Group);
			// The mesh refuses a third triangle on an edge and a repeat of the same three
			// vertices. New vertices at the same positions let it in, detached; V is updated
			// because the UV elements below must belong to them.
			if (Tid == FDynamicMesh3::NonManifoldID || Tid == FDynamicMesh3::DuplicateTriangleID)
			{
				for (int32 Corner = 0; Corner < 3; ++Corner) { V[Corner] = Out.AppendVertex(Positions[T.V[Corner]]); }
				Tid = Out.AppendTriangle(V, T.Group);
			}
			if (Tid < 0) { continue; }
			if (bHasMaterialIDs) { Out.Attributes()->GetMaterialID()->SetValue(Tid, T.MaterialID); }
			for (int32 Layer = 0; Layer < NumUVLayers; ++Layer)
			{
				if (!(T.UVSetMask & (1u << Layer))) { continue; }
				FDynamicMeshUVOverlay* UVs = Out.Attributes()->GetUVLayer(Layer);
				FIndex3i Ids;
				for (int32 Corner = 0; Corner < 3; ++Corner)
				{
					const FVector2f UV = GetUV(T, Layer, Corner);
					uint32 BitsU, BitsV;
					std::memcpy(&BitsU, &UV.X, 4);
					std::memcpy(&BitsV, &UV.Y, 4);
					// The vertex id and both coordinates fit one key only hashed; a clash is checked below.
					const uint64 Key = (uint64(uint32(V[Corner])) * 0x9E3779B97F4A7C15ull) ^ (uint64(BitsU) << 32 | BitsV);
					const int32* Found = Elements[Layer].Find(Key);
					// An overlay element belongs to one vertex, so equal UVs at different vertices
					// cannot share it. On a clash the key stays with its first element.
					if (Found && UVs->GetParentVertex(*Found) == V[Corner] && UVs->GetElement(*Found) == UV) { Ids[Corner] = *Found; continue; }
					Ids[Corner] = UVs->AppendElement(UV);
					if (!Found) { Elements[Layer].Add(Key, Ids[Corner]); }
				}
				UVs->SetTriangle(Tid, Ids, V);
			}
		}
		RecomputeGroupNormals(Out);
	}

	void RecomputeGroupNormals(FDynamicMesh3& Mesh)
	{
		Mesh.EnableAttributes();
		if (Mesh.Attributes()->NumNormalLayers() == 0) { Mesh.Attributes()->SetNumNormalLayers(1); }
		FDynamicMeshNormalOverlay* Normals = Mesh.Attributes()->PrimaryNormals();
		Normals->ClearElements();
		// One element per (vertex, group), area-weighted.
		TMap<uint64, int32> ElementOf;
		TArray<FVector3d> Sums;
		TArray<FIndex3i> Corners;
		Corners.SetNum(Mesh.MaxTriangleID());
		for (const int32 Tid : Mesh.TriangleIndices())
		{
			const FIndex3i Tri = Mesh.GetTriangle(Tid);
			FVector3d A, B, C;
			Mesh.GetTriVertices(Tid, A, B, C);
			// Left unnormalised: its length is twice the triangle's area, which makes large faces
			// count for more.
			const FVector3d Weighted = FVector3d::CrossProduct(B - A, C - A);
			const uint32 Group = uint32(Mesh.GetTriangleGroup(Tid));
			for (int32 Corner = 0; Corner < 3; ++Corner)
			{
				// A vertex on the border of groups 1 and 2 gets two keys and so two normals, which
				// makes that edge hard.
				const uint64 Key = (uint64(uint32(Tri[Corner])) << 32) | Group;
				int32* Found = ElementOf.Find(Key);
				const int32 Element = Found ? *Found : ElementOf.Add(Key, Sums.Add(FVector3d::ZeroVector));
				Sums[Element] += Weighted;
				Corners[Tid][Corner] = Element;
			}
		}
		TArray<int32> Ids;
		// Contributions that cancel out leave no direction to normalise, so (0, 0, 1) is used.
		for (const FVector3d& Sum : Sums) { Ids.Add(Normals->AppendElement(FVector3f(Sum.GetSafeNormal(UE_SMALL_NUMBER, FVector3d(0, 0, 1))))); }
		for (const int32 Tid : Mesh.TriangleIndices())
		{
			const FIndex3i E = Corners[Tid];
			Normals->SetTriangle(Tid, FIndex3i(Ids[E.A], Ids[E.B], Ids[E.C]), Mesh.GetTriangle(Tid));
		}
	}
}
