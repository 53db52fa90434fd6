/*
 * Collects a shape's points, UVs, normals and triangles in the builder's own arrays, then copies
 * them into a dynamic mesh. AddGrid lays out a surface from a point function, and AddCap fills a
 * planar outline by way of TriangulateSimplePolygon. AddTriangle picks the winding from the
 * normals, so points and normals must be stored before the triangles that use them. AppendTo comes
 * last: it transforms everything, renumbers indices to the mesh's ids and fills the layers the
 * mesh has.
 */
#include "Operations/PrimitiveBuilder.h"

namespace UE::Geometry
{
	FVector3d TransformNormal(const FTransform& Transform, const FVector3d& Normal)
	{
		const FVector3d Scale = Transform.GetScale3D();
		// A normal scales by the inverse, or it would lean on a stretched surface: with scale (2,
		// 1, 1) the tangent (1, -1, 0) becomes (2, -1, 0) and the normal (1, 1, 0) becomes (0.5,
		// 1, 0), still at right angles. An axis scaled to zero is left undivided.
		const FVector3d Unscaled(Normal.X / (Scale.X != 0 ? Scale.X : 1), Normal.Y / (Scale.Y != 0 ? Scale.Y : 1), Normal.Z / (Scale.Z != 0 ? Scale.Z : 1));
		return Transform.TransformVectorNoScale(Unscaled).GetSafeNormal();
	}

	void FPrimitiveBuilder::AddTriangle(const FIndex3i& V, const FIndex3i& UV, const FIndex3i& N, int32 Group)
	{
		if (V.A == V.B || V.B == V.C || V.C == V.A) { return; }
		FTriangle Triangle{V, UV, N, Group};
		const FVector3d* Points = Positions.GetData();
		const FVector3f* Wants = Normals.GetData();
		const FVector3d& A = Points[V.A];
		const FVector3d Face = FVector3d::CrossProduct(Points[V.B] - A, Points[V.C] - A);
		const FVector3f Wanted = Wants[N.A] + Wants[N.B] + Wants[N.C];
		// Callers may pass either order. For A (0, 0, 0), B (0, 1, 0), C (1, 0, 0) with normals
		// along +Z, Face is (0, 0, -1), so B and C are swapped along with their UVs and normals.
		if (FVector3d::DotProduct(Face, FVector3d(Wanted)) < 0.0)
		{
			Swap(Triangle.V.B, Triangle.V.C);
			Swap(Triangle.UV.B, Triangle.UV.C);
			Swap(Triangle.N.B, Triangle.N.C);
		}
		Triangles.Add(Triangle);
		MaxGroup = FMath::Max(MaxGroup, Group);
	}

	// Returns the vertex ids row by row, Columns to a row, so a row of them can serve a later grid
	// as SharedFirstRow. Point is called more than once for the same position and must give the
	// same answer each time.
	TArray<int32> FPrimitiveBuilder::AddGrid(int32 Rows, int32 Columns, bool bWrap, TFunctionRef<void(int32, int32, FVector3d&, FVector3d&)> Point,
		int32 Group, const FBox2f& UVRect, bool bWrapRows, const TArray<int32>& SharedFirstRow)
	{
		// Vertex per point, except a wrapped last column (the first again) and collapsed rows.
		TArray<int32> VertexIds;
		TArray<int32> NormalIds;
		TArray<int32> UVIds;
		VertexIds.SetNum(Rows * Columns);
		NormalIds.SetNum(Rows * Columns);
		UVIds.SetNum(Rows * Columns);
		// Grown once: a fine sphere's grid is a hundred thousand triangles.
		Positions.Reserve(Positions.Num() + Rows * Columns);
		Normals.Reserve(Normals.Num() + Rows * Columns);
		UVs.Reserve(UVs.Num() + Rows * Columns);
		Triangles.Reserve(Triangles.Num() + 2 * FMath::Max(Rows - 1, 0) * FMath::Max(Columns - 1, 0));
		for (int32 Row = 0; Row < Rows; ++Row)
		{
			FVector3d First, FirstNormal;
			Point(Row, 0, First, FirstNormal);
			bool bCollapsed = Columns > 1;
			for (int32 Column = 1; Column < Columns && bCollapsed; ++Column)
			{
				FVector3d P, N;
				Point(Row, Column, P, N);
				bCollapsed = FVector3d::DistSquared(P, First) < 1e-12;
			}
			const bool bShared = Row == 0 && SharedFirstRow.Num() >= Columns;
			const int32 RowVertex = bShared ? INDEX_NONE : (bCollapsed ? AddVertex(First) : INDEX_NONE);
			for (int32 Column = 0; Column < Columns; ++Column)
			{
				FVector3d P, N;
				Point(Row, Column, P, N);
				const int32 Index = Row * Columns + Column;
				const bool bSeam = bWrap && Column == Columns - 1;
				const bool bRowSeam = bWrapRows && Row == Rows - 1;
				// The order of these cases matters: a given row wins over the rest, and a closing
				// row reuses row 0 before a collapse or column seam is considered. Copied ids come
				// from entries already filled.
				if (bShared) { VertexIds[Index] = SharedFirstRow[Column]; }
				else if (bRowSeam) { VertexIds[Index] = VertexIds[Column]; }
				else if (RowVertex != INDEX_NONE) { VertexIds[Index] = RowVertex; }
				else if (bSeam) { VertexIds[Index] = VertexIds[Row * Columns]; }
				else { VertexIds[Index] = AddVertex(P); }
				// Normals and UVs stay separate even where vertices are shared. With five wrapped
				// columns, column 4 has column 0's vertex but U = 1 instead of 0, so the texture
				// does not run backwards across the last strip.
				NormalIds[Index] = AddNormal(FVector3f(N));
				const float U = Columns > 1 ? float(Column) / float(Columns - 1) : 0.0f;
				const float V = Rows > 1 ? float(Row) / float(Rows - 1) : 0.0f;
				UVIds[Index] = AddUV(FVector2f(FMath::Lerp(UVRect.Min.X, UVRect.Max.X, U), FMath::Lerp(UVRect.Min.Y, UVRect.Max.Y, V)));
			}
		}
		for (int32 Row = 0; Row + 1 < Rows; ++Row)
		{
			for (int32 Column = 0; Column + 1 < Columns; ++Column)
			{
				const int32 I00 = Row * Columns + Column, I01 = I00 + 1, I10 = I00 + Columns, I11 = I10 + 1;
				AddQuad(FIndex3i(VertexIds[I00], VertexIds[I01], VertexIds[I11]), FIndex3i(UVIds[I00], UVIds[I01], UVIds[I11]), FIndex3i(NormalIds[I00], NormalIds[I01], NormalIds[I11]),
					FIndex3i(VertexIds[I00], VertexIds[I11], VertexIds[I10]), FIndex3i(UVIds[I00], UVIds[I11], UVIds[I10]), FIndex3i(NormalIds[I00], NormalIds[I11], NormalIds[I10]), Group);
			}
		}
		return VertexIds;
	}

	void FPrimitiveBuilder::AddCap(const TArray<FVector3d>& Points, const TArray<int32>& Vertices, const FVector3d& Normal, int32 Group)
	{
		if (Points.Num() < 3) { return; }
		// The helper axis changes when the normal is near Z, as the cross product of parallel
		// vectors vanishes. Normal is expected at unit length; (0, 0, 1) gives Axis (0, 1, 0) and
		// Other (-1, 0, 0).
		FVector3d Axis = FVector3d::CrossProduct(Normal, FMath::Abs(Normal.Z) < 0.9 ? FVector3d(0, 0, 1) : FVector3d(1, 0, 0)).GetSafeNormal();
		const FVector3d Other = FVector3d::CrossProduct(Normal, Axis);
		TArray<FVector2d> Flat;
		FBox2d Box(ForceInit);
		for (const FVector3d& P : Points)
		{
			Flat.Add(FVector2d(FVector3d::DotProduct(P, Axis), FVector3d::DotProduct(P, Other)));
			Box += Flat.Last();
		}
		const FVector2d Size = Box.GetSize();
		// One scale for both directions keeps proportions: a 4 by 2 outline gets UVs up to (1,
		// 0.5). The floor avoids dividing by zero.
		const double Scale = FMath::Max3(Size.X, Size.Y, 1e-12);
		const int32 NormalId = AddNormal(FVector3f(Normal));
		TArray<int32> Ids;
		TArray<int32> UVIds;
		for (int32 Index = 0; Index < Points.Num(); ++Index)
		{
			Ids.Add(Vertices.IsValidIndex(Index) ? Vertices[Index] : AddVertex(Points[Index]));
			const FVector2d UV = (Flat[Index] - Box.Min) / Scale;
			UVIds.Add(AddUV(FVector2f(float(UV.X), float(UV.Y))));
		}
		for (const FIndex3i& T : TriangulateSimplePolygon(Flat))
		{
			AddTriangle(FIndex3i(Ids[T.A], Ids[T.B], Ids[T.C]), FIndex3i(UVIds[T.A], UVIds[T.B], UVIds[T.C]), FIndex3i(NormalId, NormalId, NormalId), Group);
		}
	}

	void FPrimitiveBuilder::AppendTo(FDynamicMesh3& Mesh, const FTransform& Transform, bool bFlip, int32 GroupMode) const
	{
		TArray<int32> VertexMap;
		VertexMap.SetNum(Positions.Num());
		int32* Vertices = VertexMap.GetData();
		for (int32 Index = 0; Index < Positions.Num(); ++Index) { Vertices[Index] = Mesh.AppendVertex(Transform.TransformPosition(Positions.GetData()[Index])); }
		FDynamicMeshUVOverlay* UVLayer = Mesh.HasAttributes() ? Mesh.Attributes()->PrimaryUV() : nullptr;
		FDynamicMeshNormalOverlay* NormalLayer = Mesh.HasAttributes() ? Mesh.Attributes()->PrimaryNormals() : nullptr;
		FDynamicMeshMaterialAttribute* MaterialIDs = Mesh.HasAttributes() ? Mesh.Attributes()->GetMaterialID() : nullptr;
		TArray<int32> UVMap, NormalMap;
		// Elements go in as one block each: their ids follow on from the layer's last.
		if (UVLayer)
		{
			const int32 First = UVLayer->AppendElements(UVs);
			UVMap.SetNumUninitialized(UVs.Num());
			for (int32 Index = 0; Index < UVs.Num(); ++Index) { UVMap.GetData()[Index] = First + Index; }
		}
		// A mirroring transform turns faces inside out; the corners are swapped back.
		const bool bMirror = Transform.GetDeterminant() < 0.0;
		// Flipping and mirroring each reverse the winding, so together they cancel. Normals
		// differ: TransformNormal already accounts for the mirror through the signed scale, so
		// only bFlip negates them.
		const bool bSwap = bFlip != bMirror;
		if (NormalLayer)
		{
			TArray<FVector3f> Turned;
			Turned.SetNumUninitialized(Normals.Num());
			for (int32 Index = 0; Index < Normals.Num(); ++Index)
			{
				const FVector3d N = TransformNormal(Transform, FVector3d(Normals.GetData()[Index]));
				Turned.GetData()[Index] = FVector3f(bFlip ? -N : N);
			}
			const int32 First = NormalLayer->AppendElements(Turned);
			NormalMap.SetNumUninitialized(Normals.Num());
			for (int32 Index = 0; Index < Normals.Num(); ++Index) { NormalMap.GetData()[Index] = First + Index; }
		}
		// MaxGroupID is one past the largest group, so new groups do not run into old ones: with 0
		// to 5 in use, group 2 is stored as 8.
		const int32 GroupBase = Mesh.HasTriangleGroups() && Mesh.TriangleCount() > 0 ? Mesh.MaxGroupID() : 0;
		const int32 Count = Triangles.Num();
		TArray<FIndex3i> Corners, UVCorners, NormalCorners;
		TArray<int32> Groups;
		Corners.SetNumUninitialized(Count);
		UVCorners.SetNumUninitialized(Count);
		NormalCorners.SetNumUninitialized(Count);
		Groups.SetNumUninitialized(Count);
		for (int32 Index = 0; Index < Count; ++Index)
		{
			const FTriangle& T = Triangles.GetData()[Index];
			FIndex3i V(Vertices[T.V.A], Vertices[T.V.B], Vertices[T.V.C]);
			FIndex3i UV = T.UV;
			FIndex3i N = T.N;
			if (bSwap) { Swap(V.B, V.C); Swap(UV.B, UV.C); Swap(N.B, N.C); }
			Corners.GetData()[Index] = V;
			UVCorners.GetData()[Index] = UV;
			NormalCorners.GetData()[Index] = N;
			// Mode 0 puts everything in one group, mode 2 pairs triangles in stored order (0 and
			// 1, then 2 and 3), and other values keep the builder's groups.
			Groups.GetData()[Index] = GroupBase + (GroupMode == 0 ? 0 : (GroupMode == 2 ? Index / 2 : T.Group));
		}
		// All triangles in one go; the layers then set on the ones the mesh took, in the same order.
		TArray<int32> Answers;
		Mesh.AppendTriangles(Corners, Groups, Answers);
		// The triangles it took close up in place, their corners now the layers' elements: no second copy of each list.
		int32* Tids = Answers.GetData();
		FIndex3i* TidCorners = Corners.GetData();
		FIndex3i* UVElements = UVCorners.GetData();
		FIndex3i* NormalElements = NormalCorners.GetData();
		const int32* UVIds = UVMap.GetData();
		const int32* NormalIds = NormalMap.GetData();
		// Kept never passes Index, so writing in place cannot overwrite an entry still to be read.
		// Answers 10, -1, 11 become 10, 11 with Kept at 2, and the lists are then cut to that
		// length.
		int32 Kept = 0;
		for (int32 Index = 0; Index < Count; ++Index)
		{
			const int32 Tid = Tids[Index];
			if (Tid < 0) { continue; }
			Tids[Kept] = Tid;
			TidCorners[Kept] = TidCorners[Index];
			const FIndex3i UV = UVElements[Index];
			const FIndex3i N = NormalElements[Index];
			if (UVLayer) { UVElements[Kept] = FIndex3i(UVIds[UV.A], UVIds[UV.B], UVIds[UV.C]); }
			if (NormalLayer) { NormalElements[Kept] = FIndex3i(NormalIds[N.A], NormalIds[N.B], NormalIds[N.C]); }
			++Kept;
		}
		Answers.SetNum(Kept);
		Corners.SetNum(Kept);
		UVCorners.SetNum(Kept);
		NormalCorners.SetNum(Kept);
		if (UVLayer) { UVLayer->SetTriangles(Answers, UVCorners, Corners); }
		if (NormalLayer) { NormalLayer->SetTriangles(Answers, NormalCorners, Corners); }
		if (MaterialIDs)
		{
			TArray<int32> Zeros;
			Zeros.Init(0, Answers.Num());
			MaterialIDs->SetValues(Answers, Zeros);
		}
	}

	// Clips ears off the outline and returns indices into Polygon. Each ear takes one corner and
	// the final fan handles the rest, so three or more corners give Count - 2 triangles whichever
	// way the clipping loop ends.
	TArray<FIndex3i> TriangulateSimplePolygon(const TArray<FVector2d>& Polygon)
	{
		TArray<FIndex3i> Result;
		const int32 Count = Polygon.Num();
		if (Count < 3) { return Result; }
		double Area = 0.0;
		for (int32 Index = 0; Index < Count; ++Index)
		{
			const FVector2d& A = Polygon[Index];
			const FVector2d& B = Polygon[(Index + 1) % Count];
			Area += A.X * B.Y - B.X * A.Y;
		}
		TArray<int32> Ring;
		// A clockwise outline is walked backwards so that a positive Cross means a convex corner.
		// The square (0, 0), (0, 1), (1, 1), (1, 0) has an Area sum of -2 and gives the ring 3, 2,
		// 1, 0.
		for (int32 Index = 0; Index < Count; ++Index) { Ring.Add(Area >= 0.0 ? Index : Count - 1 - Index); }
		auto Cross = [&Polygon](int32 A, int32 B, int32 C)
		{
			const FVector2d AB = Polygon[B] - Polygon[A];
			const FVector2d AC = Polygon[C] - Polygon[A];
			return AB.X * AC.Y - AB.Y * AC.X;
		};
		// Corners in a line up to rounding are no ear: clipping one would leave a triangle of no area.
		FBox2d Bounds(ForceInit);
		for (const FVector2d& Corner : Polygon) { Bounds += Corner; }
		// Scaled by the squared diagonal so that it compares with areas at any size: a 10 by 10
		// outline gives 2e-10.
		const double Flat = 1e-12 * Bounds.GetSize().SizeSquared();
		int32 Guard = 0;
		while (Ring.Num() > 3 && Guard++ < Count * Count)
		{
			// Ears with a real area first; a flat one only when no other is left (the flips below mend it).
			bool bClipped = false;
			for (int32 Tier = 0; Tier < 2 && !bClipped; ++Tier)
			{
				const double Least = Tier == 0 ? Flat : 0.0;
				for (int32 Index = 0; Index < Ring.Num(); ++Index)
				{
					const int32 Prev = Ring[(Index + Ring.Num() - 1) % Ring.Num()];
					const int32 Cur = Ring[Index];
					const int32 Next = Ring[(Index + 1) % Ring.Num()];
					if (Cross(Prev, Cur, Next) <= Least) { continue; }
					bool bInside = false;
					for (const int32 Other : Ring)
					{
						if (Other == Prev || Other == Cur || Other == Next) { continue; }
						// Points on the border count as inside, so an ear is not cut along a line
						// that other corners lie on.
						if (Cross(Prev, Cur, Other) >= 0.0 && Cross(Cur, Next, Other) >= 0.0 && Cross(Next, Prev, Other) >= 0.0) { bInside = true; break; }
					}
					if (bInside) { continue; }
					Result.Add(FIndex3i(Prev, Cur, Next));
					Ring.RemoveAt(Index);
					bClipped = true;
					break;
				}
			}
			// A polygon that is not simple: fan out the rest rather than loop.
			if (!bClipped) { break; }
		}
		for (int32 Index = 1; Index + 1 < Ring.Num(); ++Index) { Result.Add(FIndex3i(Ring[0], Ring[Index], Ring[Index + 1])); }

		// A triangle left with its corners in a line (a run of points along one side) has a longest
		// edge inside the polygon: flipping it with the neighbour across gives two real triangles.
		for (int32 Pass = 0; Pass < Result.Num(); ++Pass)
		{
			bool bFlipped = false;
			for (int32 Index = 0; Index < Result.Num() && !bFlipped; ++Index)
			{
				const FIndex3i T = Result[Index];
				if (FMath::Abs(Cross(T.A, T.B, T.C)) > Flat) { continue; }
				int32 Longest = 0;
				double Length = -1.0;
				for (int32 Edge = 0; Edge < 3; ++Edge)
				{
					const double Squared = (Polygon[T[(Edge + 1) % 3]] - Polygon[T[Edge]]).SizeSquared();
					if (Squared > Length) { Length = Squared; Longest = Edge; }
				}
				// The neighbour runs the shared edge the other way, V to U, with X as its third
				// corner. For T (0, 0), (1, 0), (2, 0), U is (2, 0), V is (0, 0) and W is (1, 0);
				// with X at (1, 2), both new triangles have a Cross of 2.
				const int32 U = T[Longest], V = T[(Longest + 1) % 3], W = T[(Longest + 2) % 3];
				for (int32 Other = 0; Other < Result.Num() && !bFlipped; ++Other)
				{
					const FIndex3i O = Result[Other];
					const int32 At = O.IndexOf(V);
					if (Other == Index || At < 0 || O[(At + 1) % 3] != U) { continue; }
					const int32 X = O[(At + 2) % 3];
					// Both new triangles must have real area, so a flip does not trade one flat
					// triangle for another.
					if (Cross(X, V, W) <= Flat || Cross(X, W, U) <= Flat) { continue; }
					Result[Index] = FIndex3i(X, V, W);
					Result[Other] = FIndex3i(X, W, U);
					bFlipped = true;
				}
			}
			if (!bFlipped) { break; }
		}
		return Result;
	}
}
