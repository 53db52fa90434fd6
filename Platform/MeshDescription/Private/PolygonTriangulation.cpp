// Splitting a polygon outline into triangles by ear clipping in the polygon's own plane.
#include "MeshAttributes.h"
#include "MeshDescription.h"

namespace
{
	// Every triangle shares corner 0, so n corners give n - 2 triangles: five give (0,1,2),
	// (0,2,3), (0,3,4). No positions are read, which lets it serve outlines that have none.
	TArray<int32> FanTriangles(int32 NumCorners)
	{
		TArray<int32> Corners;
		Corners.Reserve((NumCorners - 2) * 3);
		for (int32 Index = 1; Index + 1 < NumCorners; ++Index) { Corners.Append({0, Index, Index + 1}); }
		return Corners;
	}

	// Twice the signed area of ABC: positive when counter-clockwise, zero when collinear. (0,0),
	// (1,0), (0,1) gives 1.
	double Cross2D(const FVector2D& A, const FVector2D& B, const FVector2D& C)
	{
		return (B.X - A.X) * (C.Y - A.Y) - (B.Y - A.Y) * (C.X - A.X);
	}

	// Holds only for a counter-clockwise ABC. A point on the border counts as inside.
	bool InsideTriangle(const FVector2D& P, const FVector2D& A, const FVector2D& B, const FVector2D& C)
	{
		return Cross2D(A, B, P) >= 0.0 && Cross2D(B, C, P) >= 0.0 && Cross2D(C, A, P) >= 0.0;
	}
}

TArray<int32> FMeshDescription::TriangulateOutline(TArrayView<const FVertexInstanceID> VertexInstanceIDs) const
{
	const int32 NumCorners = VertexInstanceIDs.Num();
	if (NumCorners == 3) { return {0, 1, 2}; }
	const TVertexAttributesConstRef<FVector3f> Positions = VertexAttributes().GetAttributesRef<FVector3f>(MeshAttribute::Vertex::Position);
	if (!Positions.IsValid()) { return FanTriangles(NumCorners); }

	TArray<FVector> Points;
	Points.Reserve(NumCorners);
	for (const FVertexInstanceID InstanceID : VertexInstanceIDs) { Points.Add(FVector(Positions[GetVertexInstanceVertex(InstanceID)])); }

	// Newell's normal: the outline's orientation, robust for non-planar and concave outlines.
	FVector Normal = FVector::ZeroVector;
	// Each side adds its share, the last one wrapping to corner 0. A unit square in XY,
	// counter-clockwise from the origin, sums to Z = 2, twice its area.
	for (int32 Index = 0; Index < NumCorners; ++Index)
	{
		const FVector& A = Points[Index];
		const FVector& B = Points[(Index + 1) % NumCorners];
		Normal.X += (A.Y - B.Y) * (A.Z + B.Z);
		Normal.Y += (A.Z - B.Z) * (A.X + B.X);
		Normal.Z += (A.X - B.X) * (A.Y + B.Y);
	}
	// An outline with next to no area has no plane to project onto. The tolerance is held against
	// the squared length, hence the squared constant.
	if (!Normal.Normalize(UE_DOUBLE_SMALL_NUMBER * UE_DOUBLE_SMALL_NUMBER)) { return FanTriangles(NumCorners); }
	FVector AxisU, AxisV;
	Normal.FindBestAxisVectors(AxisU, AxisV);
	// AxisU x AxisV must point along the normal for counter-clockwise outlines to have positive area.
	if (((AxisU ^ AxisV) | Normal) < 0.0) { Swap(AxisU, AxisV); }
	TArray<FVector2D> Flat;
	Flat.Reserve(NumCorners);
	for (const FVector& Point : Points) { Flat.Add(FVector2D(Point | AxisU, Point | AxisV)); }

	TArray<int32> Remaining;
	Remaining.Reserve(NumCorners);
	for (int32 Index = 0; Index < NumCorners; ++Index) { Remaining.Add(Index); }
	TArray<int32> Corners;
	Corners.Reserve((NumCorners - 2) * 3);
	// Each pass clips one corner or returns, so the loop ends; n - 3 ears and the closing triangle
	// make n - 2.
	while (Remaining.Num() > 3)
	{
		bool bClipped = false;
		const int32 Count = Remaining.Num();
		for (int32 Position = 0; Position < Count; ++Position)
		{
			const int32 Prev = Remaining[(Position + Count - 1) % Count];
			const int32 Current = Remaining[Position];
			const int32 Next = Remaining[(Position + 1) % Count];
			// A reflex or collinear corner is no ear; skipping it also gives InsideTriangle the
			// winding it needs.
			if (Cross2D(Flat[Prev], Flat[Current], Flat[Next]) <= 0.0) { continue; }
			bool bContainsOther = false;
			for (const int32 Other : Remaining)
			{
				if (Other == Prev || Other == Current || Other == Next) { continue; }
				// Another corner at the same position would count as on the border and block the
				// ear, as where an outline touches itself.
				if (Flat[Other] == Flat[Prev] || Flat[Other] == Flat[Current] || Flat[Other] == Flat[Next]) { continue; }
				if (InsideTriangle(Flat[Other], Flat[Prev], Flat[Current], Flat[Next])) { bContainsOther = true; break; }
			}
			if (bContainsOther) { continue; }
			Corners.Append({Prev, Current, Next});
			// The neighbours and Count are stale after this, so the scan leaves and starts again
			// from the first remaining corner.
			Remaining.RemoveAt(Position);
			bClipped = true;
			break;
		}
		if (!bClipped)
		{
			// A self-touching or degenerate outline has no ear left: close it as a fan.
			for (int32 Index = 1; Index + 1 < Remaining.Num(); ++Index) { Corners.Append({Remaining[0], Remaining[Index], Remaining[Index + 1]}); }
			return Corners;
		}
	}
	// The last three corners are still in outline order, so this triangle needs no ear test.
	Corners.Append({Remaining[0], Remaining[1], Remaining[2]});
	return Corners;
}
