// TBoxSphereBounds: a box and a sphere about the same origin that both hold a shape (FBoxSphereBounds
// in double): how components and meshes report their extent.
#pragma once

#include <type_traits>
#include "Containers/UnrealString.h"
#include "Math/Box.h"
#include "Math/Matrix.h"
#include "Math/MathFwd.h"
#include "Math/Sphere.h"
#include "Math/Transform.h"
#include "Math/Vector.h"

namespace UE::Math
{
	// Describes a shape's extent by one origin shared by a box half size and a sphere radius.
	// Construction from boxes or points goes through TBox, whose centre becomes the origin, and
	// combining two bounds does the same with their corners. Box queries rebuild a TBox from the
	// origin and half size. Positions use T and extents TExtent, so sums are done in T and
	// narrowed when stored. There is no validity flag, so emptiness must be tracked by the caller.
	template <typename T, typename TExtent>
	struct TBoxSphereBounds
	{
		using FReal = T;

		TVector<T> Origin;
		TVector<TExtent> BoxExtent;
		TExtent SphereRadius = 0;

		constexpr TBoxSphereBounds() = default;
		explicit constexpr TBoxSphereBounds(EForceInit) {}
		// Stores the three values as given; nothing checks that the box and the sphere agree.
		constexpr TBoxSphereBounds(const TVector<T>& InOrigin, const TVector<TExtent>& InBoxExtent, TExtent InSphereRadius)
			: Origin(InOrigin), BoxExtent(InBoxExtent), SphereRadius(InSphereRadius) {}
		/** The sphere is the smaller of the one about the box and the given one moved to the box's centre. */
		TBoxSphereBounds(const TBox<T>& Box, const TSphere<T>& Sphere)
		{
			TVector<T> LocalExtent;
			Box.GetCenterAndExtents(Origin, LocalExtent);
			BoxExtent = TVector<TExtent>(LocalExtent);
			// Both candidates are centred on the box. With half sizes (3,4,0) the diagonal gives
			// 5; a sphere of radius 3 whose centre is 1 away gives 4, so 4 is kept.
			SphereRadius = (TExtent)FMath::Min(LocalExtent.Size(), (Sphere.Center - Origin).Size() + Sphere.W);
		}
		explicit TBoxSphereBounds(const TBox<T>& Box)
		{
			TVector<T> LocalExtent;
			Box.GetCenterAndExtents(Origin, LocalExtent);
			BoxExtent = TVector<TExtent>(LocalExtent);
			// The half diagonal reaches the corners, so this sphere holds the whole box.
			SphereRadius = (TExtent)LocalExtent.Size();
		}
		// The box is the cube around the sphere, with half side W; its corners lie outside the
		// sphere.
		explicit TBoxSphereBounds(const TSphere<T>& Sphere) : Origin(Sphere.Center), BoxExtent(TVector<TExtent>((TExtent)Sphere.W)), SphereRadius((TExtent)Sphere.W) {}
		/** Bounds of a point cloud: the box about the points, the sphere about the box's centre through the farthest point. */
		TBoxSphereBounds(const TVector<T>* Points, uint32 NumPoints)
		{
			const TBox<T> BoundingBox(Points, (int32)NumPoints);
			TVector<T> LocalExtent;
			BoundingBox.GetCenterAndExtents(Origin, LocalExtent);
			BoxExtent = TVector<TExtent>(LocalExtent);
			T SquaredSphereRadius = 0;
			for (uint32 Index = 0; Index < NumPoints; ++Index)
			{
				// Compares squared lengths so that one square root after the loop is enough.
				// Points at 1 and -1 on X and on Y give radius 1, where the box's half diagonal
				// would be about 1.41.
				SquaredSphereRadius = FMath::Max(SquaredSphereRadius, (Points[Index] - Origin).SizeSquared());
			}
			SphereRadius = (TExtent)FMath::Sqrt(SquaredSphereRadius);
		}
		template <typename FArg, typename FExtentArg, std::enable_if_t<!std::is_same_v<T, FArg> || !std::is_same_v<TExtent, FExtentArg>, int> = 0>
		explicit TBoxSphereBounds(const TBoxSphereBounds<FArg, FExtentArg>& From)
			: Origin(TVector<T>(From.Origin)), BoxExtent(TVector<TExtent>(From.BoxExtent)), SphereRadius((TExtent)From.SphereRadius) {}

		/** Bounds holding both. */
		TBoxSphereBounds operator+(const TBoxSphereBounds& Other) const
		{
			// Starts empty so that the first corner sets the extent instead of being merged with a
			// starting value.
			TBox<T> BoundingBox(ForceInit);
			BoundingBox += (Origin - TVector<T>(BoxExtent));
			BoundingBox += (Origin + TVector<T>(BoxExtent));
			BoundingBox += (Other.Origin - TVector<T>(Other.BoxExtent));
			BoundingBox += (Other.Origin + TVector<T>(Other.BoxExtent));
			TBoxSphereBounds Result(BoundingBox);
			// A sphere about the new origin holds the old one if its radius covers the shift of
			// centre plus the old radius.
			const T RadiusThroughThis = (Origin - Result.Origin).Size() + SphereRadius;
			const T RadiusThroughOther = (Other.Origin - Result.Origin).Size() + Other.SphereRadius;
			// Takes the tighter of the merged box's half diagonal and the larger reach. Two unit
			// spheres 4 apart on X give a box with half sizes (3,1,1) and diagonal about 3.32, but
			// each reach is 2 + 1, so the radius is 3.
			Result.SphereRadius = (TExtent)FMath::Min((T)Result.SphereRadius, FMath::Max(RadiusThroughThis, RadiusThroughOther));
			return Result;
		}
		bool operator==(const TBoxSphereBounds& Other) const { return Origin == Other.Origin && BoxExtent == Other.BoxExtent && SphereRadius == Other.SphereRadius; }
		bool operator!=(const TBoxSphereBounds& Other) const { return !(*this == Other); }
		bool Equals(const TBoxSphereBounds& Other, T Tolerance = (T)UE_KINDA_SMALL_NUMBER) const
		{
			return Origin.Equals(Other.Origin, Tolerance) && BoxExtent.Equals(Other.BoxExtent, (TExtent)Tolerance) && FMath::Abs(SphereRadius - Other.SphereRadius) <= (TExtent)Tolerance;
		}

		T ComputeSquaredDistanceFromBoxToPoint(const TVector<T>& Point) const
		{
			const TVector<T> Mins = Origin - TVector<T>(BoxExtent);
			const TVector<T> Maxs = Origin + TVector<T>(BoxExtent);
			return TBox<T>(Mins, Maxs).ComputeSquaredDistanceToPoint(Point);
		}
		static bool SpheresIntersect(const TBoxSphereBounds& A, const TBoxSphereBounds& B, T Tolerance = (T)UE_KINDA_SMALL_NUMBER)
		{
			// Clamping at zero matters when a negative Tolerance outweighs the radii: a sum of -1
			// would otherwise square to 1 and report nearby spheres as meeting.
			return (A.Origin - B.Origin).SizeSquared() <= FMath::Square(FMath::Max((T)0, (T)A.SphereRadius + (T)B.SphereRadius + Tolerance));
		}
		static bool BoxesIntersect(const TBoxSphereBounds& A, const TBoxSphereBounds& B) { return A.GetBox().Intersect(B.GetBox()); }
		TBox<T> GetBox() const { return TBox<T>(Origin - TVector<T>(BoxExtent), Origin + TVector<T>(BoxExtent)); }
		// Zero selects the minimum corner; any other value selects the maximum.
		TVector<T> GetBoxExtrema(uint32 Extrema) const { return Extrema ? Origin + TVector<T>(BoxExtent) : Origin - TVector<T>(BoxExtent); }
		TSphere<T> GetSphere() const { return TSphere<T>(Origin, (T)SphereRadius); }
		TBoxSphereBounds ExpandBy(T ExpandAmount) const
		{
			// A negative amount shrinks both shapes, and nothing stops the extents at zero.
			return TBoxSphereBounds(Origin, BoxExtent + TVector<TExtent>((TExtent)ExpandAmount), SphereRadius + (TExtent)ExpandAmount);
		}
		/**
		 * The bounds after the matrix: the box from the axes' absolute values, the sphere grown by the
		 * longest column and never larger than the new box's half diagonal.
		 */
		TBoxSphereBounds TransformBy(const TMatrix<T>& M) const
		{
			TBoxSphereBounds Result;
			Result.Origin = TVector<T>(M.TransformPosition(Origin));
			const TVector<T> Extent(BoxExtent);
			// Same absolute-axis sum as TBox::TransformBy, applied directly to the half sizes.
			const TVector<T> NewExtent = M.GetScaledAxis(EAxis::X).GetAbs() * Extent.X + M.GetScaledAxis(EAxis::Y).GetAbs() * Extent.Y + M.GetScaledAxis(EAxis::Z).GetAbs() * Extent.Z;
			Result.BoxExtent = TVector<TExtent>(NewExtent);
			T MaxColumnSquared = 0;
			for (int32 Col = 0; Col < 3; ++Col)
			{
				MaxColumnSquared = FMath::Max(MaxColumnSquared, M.M[0][Col] * M.M[0][Col] + M.M[1][Col] * M.M[1][Col] + M.M[2][Col] * M.M[2][Col]);
			}
			Result.SphereRadius = (TExtent)FMath::Min(FMath::Sqrt(MaxColumnSquared) * (T)SphereRadius, NewExtent.Size());
			return Result;
		}
		TBoxSphereBounds TransformBy(const TTransform<T>& M) const { return TransformBy(M.ToMatrixWithScale()); }
		// The radius check also reports an infinite radius, not just NaN.
		bool ContainsNaN() const { return Origin.ContainsNaN() || BoxExtent.ContainsNaN() || !FMath::IsFinite(SphereRadius); }

		/** "Origin=X=... Y=... Z=..., BoxExtent=(X=... ), SphereRadius=(r)" */
		FString ToString() const
		{
			return FString::Printf(TEXT("Origin=%s, BoxExtent=(%s), SphereRadius=(%f)"), *Origin.ToString(), *BoxExtent.ToString(), (double)SphereRadius);
		}
	};
}
