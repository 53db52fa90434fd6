// FAxisAlignedBox3d: a box along the axes, empty until it contains a point.
#pragma once

#include <limits>
#include "CoreMinimal.h"

namespace UE::Geometry
{
	// Starts inverted, with Min at the largest double and Max at the lowest, so the first
	// contained point replaces both and later points only widen the box. One axis with Max below
	// Min is enough to make it empty; a single point is not. Diagonal, and the Extents and MaxDim
	// built on it, give zero for an empty box.
	struct FAxisAlignedBox3d
	{
		FVector3d Min = FVector3d(std::numeric_limits<double>::max());
		FVector3d Max = FVector3d(-std::numeric_limits<double>::max());

		FAxisAlignedBox3d() = default;
		FAxisAlignedBox3d(const FVector3d& InMin, const FVector3d& InMax) : Min(InMin), Max(InMax) {}
		static FAxisAlignedBox3d Empty() { return FAxisAlignedBox3d(); }

		bool IsEmpty() const { return Max.X < Min.X || Max.Y < Min.Y || Max.Z < Min.Z; }
		void Contain(const FVector3d& Point) { Min = Min.ComponentMin(Point); Max = Max.ComponentMax(Point); }
		// An empty box must be skipped: adding its inverted corners as points would stretch this
		// one across the whole double range.
		void Contain(const FAxisAlignedBox3d& Box) { if (!Box.IsEmpty()) { Contain(Box.Min); Contain(Box.Max); } }
		FVector3d Center() const { return (Min + Max) * 0.5; }
		FVector3d Diagonal() const { return IsEmpty() ? FVector3d::ZeroVector : Max - Min; }
		FVector3d Extents() const { return Diagonal() * 0.5; }
		double Width() const { return FMath::Max(Max.X - Min.X, 0.0); }
		double Height() const { return FMath::Max(Max.Y - Min.Y, 0.0); }
		double Depth() const { return FMath::Max(Max.Z - Min.Z, 0.0); }
		double MaxDim() const { const FVector3d D = Diagonal(); return FMath::Max3(D.X, D.Y, D.Z); }
		bool Contains(const FVector3d& P) const { return P.X >= Min.X && P.X <= Max.X && P.Y >= Min.Y && P.Y <= Max.Y && P.Z >= Min.Z && P.Z <= Max.Z; }
		bool Intersects(const FAxisAlignedBox3d& B) const
		{
			// Comparisons are strict, so touching counts: 0..1 and 1..2 on X still intersect if Y
			// and Z overlap.
			return !(B.Max.X < Min.X || B.Min.X > Max.X || B.Max.Y < Min.Y || B.Min.Y > Max.Y || B.Max.Z < Min.Z || B.Min.Z > Max.Z);
		}
		/** The engine's box (invalid when this one is empty). */
		FBox ToFBox() const { return IsEmpty() ? FBox(ForceInit) : FBox(Min, Max); }
	};
}
