#include "PhysicsEngine/ConvexElem.h"

namespace
{
	struct FHullFace
	{
		int32 A;
		int32 B;
		int32 C;
		/** Outward unit normal (right-handed over A, B, C) and offset: the face's plane is Normal . P = Offset. */
		FVector Normal;
		double Offset;
		bool bAlive;
	};

	bool MakeFace(const TArray<FVector>& Points, int32 A, int32 B, int32 C, FHullFace& OutFace)
	{
		const FVector Cross = (Points[B] - Points[A]) ^ (Points[C] - Points[A]);
		const double Length = Cross.Size();
		if (Length <= 0.0) { return false; }
		OutFace = {A, B, C, Cross / Length, 0.0, true};
		OutFace.Offset = OutFace.Normal | Points[A];
		return true;
	}

	uint64 EdgeKey(int32 From, int32 To) { return ((uint64)(uint32)From << 32) | (uint32)To; }
}

namespace UE::PhysicsEngine
{
	TArray<int32> ComputeConvexHull(const TArray<FVector>& Points)
	{
		TArray<int32> Result;
		const int32 Num = Points.Num();
		if (Num < 4) { return Result; }
		const FBox Bounds(Points);
		// Points closer than this to a plane count as on it: a scale-aware tolerance.
		const double Tolerance = FMath::Max(Bounds.GetSize().GetMax(), 1e-6) * 1e-9;

		// The starting tetrahedron: the lowest point, the farthest from it, the farthest from that line, the farthest from that plane.
		int32 I0 = 0;
		for (int32 Index = 1; Index < Num; ++Index) { if (Points[Index].X < Points[I0].X) { I0 = Index; } }
		int32 I1 = I0;
		double Best = 0.0;
		for (int32 Index = 0; Index < Num; ++Index) { const double D = FVector::DistSquared(Points[Index], Points[I0]); if (D > Best) { Best = D; I1 = Index; } }
		if (Best <= Tolerance * Tolerance) { return Result; }
		int32 I2 = I0;
		Best = 0.0;
		const FVector Line = (Points[I1] - Points[I0]).GetSafeNormal();
		for (int32 Index = 0; Index < Num; ++Index)
		{
			const FVector ToPoint = Points[Index] - Points[I0];
			const double D = (ToPoint - Line * (ToPoint | Line)).SizeSquared();
			if (D > Best) { Best = D; I2 = Index; }
		}
		if (Best <= Tolerance * Tolerance) { return Result; }
		const FVector PlaneNormal = ((Points[I1] - Points[I0]) ^ (Points[I2] - Points[I0])).GetSafeNormal();
		int32 I3 = I0;
		Best = 0.0;
		for (int32 Index = 0; Index < Num; ++Index)
		{
			const double D = FMath::Abs((Points[Index] - Points[I0]) | PlaneNormal);
			if (D > Best) { Best = D; I3 = Index; }
		}
		if (Best <= Tolerance) { return Result; }

		TArray<FHullFace> Faces;
		const int32 Tetra[4][3] = {{I0, I1, I2}, {I0, I3, I1}, {I1, I3, I2}, {I2, I3, I0}};
		const FVector Inside = (Points[I0] + Points[I1] + Points[I2] + Points[I3]) * 0.25;
		for (const auto& Corner : Tetra)
		{
			FHullFace Face;
			MakeFace(Points, Corner[0], Corner[1], Corner[2], Face);
			if ((Face.Normal | Inside) > Face.Offset) { MakeFace(Points, Corner[0], Corner[2], Corner[1], Face); }
			Faces.Add(Face);
		}

		TMap<uint64, int32> EdgeFaces;
		TArray<int32> Visible;
		TArray<TPair<int32, int32>> Horizon;
		for (int32 PointIndex = 0; PointIndex < Num; ++PointIndex)
		{
			if (PointIndex == I0 || PointIndex == I1 || PointIndex == I2 || PointIndex == I3) { continue; }
			const FVector& Point = Points[PointIndex];
			Visible.Reset();
			for (int32 FaceIndex = 0; FaceIndex < Faces.Num(); ++FaceIndex)
			{
				if (Faces[FaceIndex].bAlive && (Faces[FaceIndex].Normal | Point) - Faces[FaceIndex].Offset > Tolerance) { Visible.Add(FaceIndex); }
			}
			if (Visible.IsEmpty()) { continue; }
			EdgeFaces.Reset();
			for (int32 FaceIndex = 0; FaceIndex < Faces.Num(); ++FaceIndex)
			{
				const FHullFace& Face = Faces[FaceIndex];
				if (!Face.bAlive) { continue; }
				EdgeFaces.Add(EdgeKey(Face.A, Face.B), FaceIndex);
				EdgeFaces.Add(EdgeKey(Face.B, Face.C), FaceIndex);
				EdgeFaces.Add(EdgeKey(Face.C, Face.A), FaceIndex);
			}
			// The horizon: edges of seen faces whose neighbour across the edge is not seen.
			Horizon.Reset();
			for (const int32 FaceIndex : Visible)
			{
				const FHullFace& Face = Faces[FaceIndex];
				const int32 Corners[3] = {Face.A, Face.B, Face.C};
				for (int32 Edge = 0; Edge < 3; ++Edge)
				{
					const int32 From = Corners[Edge];
					const int32 To = Corners[(Edge + 1) % 3];
					const int32* Neighbour = EdgeFaces.Find(EdgeKey(To, From));
					if (!Neighbour || !Visible.Contains(*Neighbour)) { Horizon.Add(TPair<int32, int32>(From, To)); }
				}
			}
			for (const int32 FaceIndex : Visible) { Faces[FaceIndex].bAlive = false; }
			for (const TPair<int32, int32>& Edge : Horizon)
			{
				FHullFace Face;
				if (MakeFace(Points, Edge.Key, Edge.Value, PointIndex, Face)) { Faces.Add(Face); }
			}
		}
		for (const FHullFace& Face : Faces)
		{
			// The engine's winding: (C - A) x (B - A) points out.
			if (Face.bAlive) { Result.Append({Face.A, Face.C, Face.B}); }
		}
		return Result;
	}
}

void FKConvexElem::UpdateElemBox()
{
	IndexData = UE::PhysicsEngine::ComputeConvexHull(VertexData);
	ElemBox = FBox(VertexData);
}

float FKConvexElem::GetScaledVolume(const FVector& Scale3D) const
{
	const TArray<int32> Indices = IndexData.IsEmpty() ? UE::PhysicsEngine::ComputeConvexHull(VertexData) : IndexData;
	double Volume = 0.0;
	for (int32 Index = 0; Index + 2 < Indices.Num(); Index += 3)
	{
		if (!VertexData.IsValidIndex(Indices[Index]) || !VertexData.IsValidIndex(Indices[Index + 1]) || !VertexData.IsValidIndex(Indices[Index + 2])) { continue; }
		// Stored as (A, C, B): the right-handed order is A, B, C.
		const FVector A = VertexData[Indices[Index]] * Scale3D;
		const FVector C = VertexData[Indices[Index + 1]] * Scale3D;
		const FVector B = VertexData[Indices[Index + 2]] * Scale3D;
		Volume += (A | (B ^ C)) / 6.0;
	}
	// A mirroring scale turns the signed volume over; the shape's volume is its size.
	return (float)FMath::Abs(Volume);
}

FBox FKConvexElem::CalcAABB(const FTransform& BoneTM, const FVector& Scale3D) const
{
	const FTransform LocalToWorld = Transform * FTransform(BoneTM.GetRotation(), BoneTM.GetTranslation(), Scale3D);
	FBox Box(ForceInit);
	for (const FVector& Point : VertexData) { Box += LocalToWorld.TransformPosition(Point); }
	return Box;
}
