// TBox2: an axis-aligned rectangle from Min to Max (FBox2D in double), empty until a point is added.
#pragma once

#include <type_traits>
#include "Containers/UnrealString.h"
#include "Math/MathFwd.h"
#include "Math/Vector2D.h"

namespace UE::Math
{
	// Gathers points and rectangles into one axis-aligned rectangle, then measures it or tests it
	// against others. The += operators consult bIsValid to choose between merging corners and
	// taking them over, while the measuring and overlap methods read the corners alone. Callers
	// that may hold an empty rectangle therefore check the flag first.
	template <typename T>
	struct TBox2
	{
		static_assert(std::is_floating_point_v<T>, "TBox2 holds float or double");
		using FReal = T;

		TVector2<T> Min;
		TVector2<T> Max;
		bool bIsValid = false;

		constexpr TBox2() = default;
		explicit constexpr TBox2(EForceInit) {}
		// Marks the rectangle valid and keeps the corners unsorted, so InMin must not exceed
		// InMax.
		constexpr TBox2(const TVector2<T>& InMin, const TVector2<T>& InMax) : Min(InMin), Max(InMax), bIsValid(true) {}
		template <typename FArg, std::enable_if_t<!std::is_same_v<T, FArg>, int> = 0>
		explicit TBox2(const TBox2<FArg>& From) : Min(TVector2<T>(From.Min)), Max(TVector2<T>(From.Max)), bIsValid(From.bIsValid) {}

		bool operator==(const TBox2& Other) const { return Min == Other.Min && Max == Other.Max && bIsValid == Other.bIsValid; }
		bool operator!=(const TBox2& Other) const { return !(*this == Other); }
		TBox2& operator+=(const TVector2<T>& Other)
		{
			// The first point becomes both corners, giving a valid rectangle of zero area; later
			// points only widen it.
			if (bIsValid) { Min = TVector2<T>::Min(Min, Other); Max = TVector2<T>::Max(Max, Other); }
			else { Min = Max = Other; bIsValid = true; }
			return *this;
		}
		TBox2 operator+(const TVector2<T>& Other) const { return TBox2(*this) += Other; }
		TBox2& operator+=(const TBox2& Other)
		{
			// When only Other is valid it is copied whole; when Other is empty this rectangle
			// stays as it was.
			if (bIsValid && Other.bIsValid) { Min = TVector2<T>::Min(Min, Other.Min); Max = TVector2<T>::Max(Max, Other.Max); }
			else if (Other.bIsValid) { *this = Other; }
			return *this;
		}
		TBox2 operator+(const TBox2& Other) const { return TBox2(*this) += Other; }
		T GetArea() const { return (Max.X - Min.X) * (Max.Y - Min.Y); }
		TVector2<T> GetCenter() const { return (Min + Max) * (T)0.5; }
		TVector2<T> GetExtent() const { return (Max - Min) * (T)0.5; }
		TVector2<T> GetSize() const { return Max - Min; }
		// Strict comparisons make rectangles that share just an edge or a corner intersect.
		bool Intersect(const TBox2& Other) const { return !(Min.X > Other.Max.X || Other.Min.X > Max.X || Min.Y > Other.Max.Y || Other.Min.Y > Max.Y); }
		bool IsInside(const TVector2<T>& In) const { return In.X > Min.X && In.X < Max.X && In.Y > Min.Y && In.Y < Max.Y; }
		bool IsInsideOrOn(const TVector2<T>& In) const { return In.X >= Min.X && In.X <= Max.X && In.Y >= Min.Y && In.Y <= Max.Y; }
		// W is added on every side, so width and height each grow by 2 * W; a negative W shrinks
		// them.
		TBox2 ExpandBy(T W) const { return TBox2(Min - TVector2<T>(W, W), Max + TVector2<T>(W, W)); }
		TBox2 ShiftBy(const TVector2<T>& Offset) const { return TBox2(Min + Offset, Max + Offset); }
		void Init() { Min = Max = TVector2<T>::ZeroVector; bIsValid = false; }
		FString ToString() const
		{
			return FString::Printf(TEXT("bIsValid=%s, Min=(%s), Max=(%s)"), bIsValid ? TEXT("true") : TEXT("false"), *Min.ToString(), *Max.ToString());
		}
	};
}
