// TBox: an axis-aligned box from Min to Max (FBox in double). A default box is empty (not valid)
// and takes the extent of the first point or box added to it.
#pragma once

#include <type_traits>
#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "Math/Matrix.h"
#include "Math/MathFwd.h"
#include "Math/Transform.h"
#include "Math/Vector.h"

namespace UE::Math
{
	// Keeps an axis-aligned box as two corners and a validity flag, and grows, measures, tests and
	// transforms it. Points and boxes are gathered with +=, where the flag decides whether the
	// corners are merged or simply taken over. The two-corner constructor sets the flag, and the
	// methods that return a moved, grown or clipped box go through it. Measuring, distance and
	// overlap queries read the corners without looking at IsValid, so a caller that may hold an
	// empty box tests the flag first.
	template <typename T>
	struct TBox
	{
		// The halving in GetCenter and GetExtent needs fractions: (T)0.5 would be 0 for an integer
		// type.
		static_assert(std::is_floating_point_v<T>, "TBox holds float or double");
		using FReal = T;

		TVector<T> Min;
		TVector<T> Max;
		bool IsValid = false;

		constexpr TBox() = default;
		explicit constexpr TBox(EForceInit) {}
		// The corners are stored as given, without sorting, so InMin must not exceed InMax on any
		// axis.
		constexpr TBox(const TVector<T>& InMin, const TVector<T>& InMax) : Min(InMin), Max(InMax), IsValid(true) {}
		/** The smallest box holding every point; empty for no points. */
		TBox(const TVector<T>* Points, int32 Count) { for (int32 Index = 0; Index < Count; ++Index) { *this += Points[Index]; } }
		explicit TBox(const TArray<TVector<T>>& Points) : TBox(Points.GetData(), Points.Num()) {}
		// Takes part only when the precision differs; copies of the same type use the implicit
		// copy constructor.
		template <typename FArg, std::enable_if_t<!std::is_same_v<T, FArg>, int> = 0>
		explicit TBox(const TBox<FArg>& From) : Min(TVector<T>(From.Min)), Max(TVector<T>(From.Max)), IsValid(From.IsValid) {}

		static TBox BuildAABB(const TVector<T>& Origin, const TVector<T>& Extent) { return TBox(Origin - Extent, Origin + Extent); }

		bool operator==(const TBox& Other) const { return Min == Other.Min && Max == Other.Max && IsValid == Other.IsValid; }
		bool operator!=(const TBox& Other) const { return !(*this == Other); }
		bool Equals(const TBox& Other, T Tolerance = (T)UE_KINDA_SMALL_NUMBER) const
		{
			return IsValid == Other.IsValid && Min.Equals(Other.Min, Tolerance) && Max.Equals(Other.Max, Tolerance);
		}
		TBox& operator+=(const TVector<T>& Other)
		{
			// An empty box has no corners worth merging, so the first point becomes both. Adding
			// (1,5,0) and then (3,2,0) gives Min (1,2,0) and Max (3,5,0).
			if (IsValid) { Min = Min.ComponentMin(Other); Max = Max.ComponentMax(Other); }
			else { Min = Max = Other; IsValid = true; }
			return *this;
		}
		TBox operator+(const TVector<T>& Other) const { return TBox(*this) += Other; }
		TBox& operator+=(const TBox& Other)
		{
			// An empty Other changes nothing, and an empty left side becomes a copy of Other, so
			// the corners of an empty box never enter the union.
			if (IsValid && Other.IsValid) { Min = Min.ComponentMin(Other.Min); Max = Max.ComponentMax(Other.Max); }
			else if (Other.IsValid) { *this = Other; }
			return *this;
		}
		TBox operator+(const TBox& Other) const { return TBox(*this) += Other; }
		TVector<T>& operator[](int32 Index) { check(Index == 0 || Index == 1); return Index == 0 ? Min : Max; }

		T ComputeSquaredDistanceToPoint(const TVector<T>& Point) const
		{
			T DistSquared = 0;
			for (int32 Axis = 0; Axis < 3; ++Axis)
			{
				// An axis on which the point lies between the faces adds nothing. For a box from 0
				// to 1 on each axis, the point (3,-1,0.5) gives 4 + 1 + 0 = 5.
				if (Point[Axis] < Min[Axis]) { DistSquared += FMath::Square(Point[Axis] - Min[Axis]); }
				else if (Point[Axis] > Max[Axis]) { DistSquared += FMath::Square(Point[Axis] - Max[Axis]); }
			}
			return DistSquared;
		}
		T ComputeSquaredDistanceToBox(const TBox& Box) const
		{
			// The gap on an axis is the distance between centres less both half sizes; overlap
			// makes it negative, and the clamp to zero keeps it from counting once squared.
			// Centres 10 apart on X with half sizes 2 and 3 leave a gap of 5, so the result is 25.
			const TVector<T> AxisDistances = ((GetCenter() - Box.GetCenter()).GetAbs() - (GetExtent() + Box.GetExtent())).ComponentMax(TVector<T>::ZeroVector);
			return AxisDistances | AxisDistances;
		}
		TBox ExpandBy(T W) const { return TBox(Min - TVector<T>(W), Max + TVector<T>(W)); }
		TBox ExpandBy(const TVector<T>& V) const { return TBox(Min - V, Max + V); }
		TBox ExpandBy(const TVector<T>& Neg, const TVector<T>& Pos) const { return TBox(Min - Neg, Max + Pos); }
		TBox ShiftBy(const TVector<T>& Offset) const { return TBox(Min + Offset, Max + Offset); }
		// Shifts both corners by the same offset, so the size is kept and the centre lands on
		// Destination.
		TBox MoveTo(const TVector<T>& Destination) const { const TVector<T> Offset = Destination - GetCenter(); return TBox(Min + Offset, Max + Offset); }
		TVector<T> GetCenter() const { return (Min + Max) * (T)0.5; }
		void GetCenterAndExtents(TVector<T>& Center, TVector<T>& Extents) const { Extents = GetExtent(); Center = Min + Extents; }
		// Clamps the point to the box on each axis; a point already inside comes back unchanged.
		TVector<T> GetClosestPointTo(const TVector<T>& Point) const { return Point.ComponentMax(Min).ComponentMin(Max); }
		/** Half the size. */
		TVector<T> GetExtent() const { return (Max - Min) * (T)0.5; }
		TVector<T> GetSize() const { return Max - Min; }
		T GetVolume() const { return (Max.X - Min.X) * (Max.Y - Min.Y) * (Max.Z - Min.Z); }
		/** Touching boxes intersect. */
		bool Intersect(const TBox& Other) const
		{
			for (int32 Axis = 0; Axis < 3; ++Axis)
			{
				// A gap on a single axis is enough to keep two boxes apart.
				if (Min[Axis] > Other.Max[Axis] || Other.Min[Axis] > Max[Axis]) { return false; }
			}
			return true;
		}
		bool IntersectXY(const TBox& Other) const
		{
			return !(Min.X > Other.Max.X || Other.Min.X > Max.X || Min.Y > Other.Max.Y || Other.Min.Y > Max.Y);
		}
		/** The box both boxes hold; empty when they do not meet. */
		TBox Overlap(const TBox& Other) const
		{
			// Needed because the two-corner constructor below would mark crossed corners as valid.
			// Touching boxes pass this test and give a flat box: X ranges 0..1 and 1..2 overlap in
			// 1..1.
			if (!Intersect(Other)) { return TBox(ForceInit); }
			return TBox(Min.ComponentMax(Other.Min), Max.ComponentMin(Other.Max));
		}
		/** Strictly inside (a point on a face is not). */
		bool IsInside(const TVector<T>& In) const
		{
			return In.X > Min.X && In.X < Max.X && In.Y > Min.Y && In.Y < Max.Y && In.Z > Min.Z && In.Z < Max.Z;
		}
		bool IsInsideOrOn(const TVector<T>& In) const
		{
			return In.X >= Min.X && In.X <= Max.X && In.Y >= Min.Y && In.Y <= Max.Y && In.Z >= Min.Z && In.Z <= Max.Z;
		}
		// Two opposite corners suffice for an axis-aligned box. The test is strict, so a box is
		// not inside itself.
		bool IsInside(const TBox& Other) const { return IsInside(Other.Min) && IsInside(Other.Max); }
		bool IsInsideXY(const TVector<T>& In) const { return In.X > Min.X && In.X < Max.X && In.Y > Min.Y && In.Y < Max.Y; }
		/** The box that holds this box after the matrix (an empty box stays empty). */
		TBox TransformBy(const TMatrix<T>& M) const
		{
			if (!IsValid) { return TBox(ForceInit); }
			const TVector<T> Origin = GetCenter();
			const TVector<T> Extent = GetExtent();
			const TVector<T> NewOrigin(M.TransformPosition(Origin));
			// Absolute values keep negative axis parts from cancelling positive ones. With a
			// quarter turn about Z, half sizes (1,2,3) become (2,1,3).
			const TVector<T> NewExtent = M.GetScaledAxis(EAxis::X).GetAbs() * Extent.X + M.GetScaledAxis(EAxis::Y).GetAbs() * Extent.Y + M.GetScaledAxis(EAxis::Z).GetAbs() * Extent.Z;
			return TBox(NewOrigin - NewExtent, NewOrigin + NewExtent);
		}
		TBox TransformBy(const TTransform<T>& M) const { return TransformBy(M.ToMatrixWithScale()); }
		TBox InverseTransformBy(const TTransform<T>& M) const
		{
			TBox NewBox(ForceInit);
			if (!IsValid) { return NewBox; }
			// Rotation can make any corner the outermost one, so all eight are taken back and
			// gathered into a new box.
			for (const TVector<T>& Corner : GetVertices()) { NewBox += M.InverseTransformPosition(Corner); }
			return NewBox;
		}
		/** The eight corners. */
		TArray<TVector<T>> GetVertices() const
		{
			TArray<TVector<T>> Vertices;
			Vertices.Reserve(8);
			for (int32 Corner = 0; Corner < 8; ++Corner)
			{
				// Each bit of Corner picks Min or Max for one axis: 5 (binary 101) gives Max.X,
				// Min.Y, Max.Z.
				Vertices.Add(TVector<T>((Corner & 1) ? Max.X : Min.X, (Corner & 2) ? Max.Y : Min.Y, (Corner & 4) ? Max.Z : Min.Z));
			}
			return Vertices;
		}
		// Clears the corners as well as the flag, because operator== compares them even for empty
		// boxes.
		void Init() { Min = Max = TVector<T>::ZeroVector; IsValid = false; }
		bool ContainsNaN() const { return Min.ContainsNaN() || Max.ContainsNaN(); }

		/** "IsValid=true, Min=(X=... ), Max=(X=... )" */
		FString ToString() const
		{
			return FString::Printf(TEXT("IsValid=%s, Min=(%s), Max=(%s)"), IsValid ? TEXT("true") : TEXT("false"), *Min.ToString(), *Max.ToString());
		}
	};

	// IsValid is left out, which still gives equal boxes equal hashes.
	template <typename T>
	inline uint32 GetTypeHash(const TBox<T>& Box) { return HashCombine(GetTypeHash(Box.Min), GetTypeHash(Box.Max)); }
}
