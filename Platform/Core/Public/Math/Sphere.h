// TSphere: a sphere by its centre and radius W (FSphere in double).
#pragma once

#include <type_traits>
#include "Math/Matrix.h"
#include "Math/MathFwd.h"
#include "Math/Transform.h"
#include "Math/Vector.h"

namespace UE::Math
{
	// Keeps a centre and a radius, and answers containment, overlap, transform and merge questions
	// about them. The tests compare squared distances to avoid a square root, so each has to keep
	// a negative radius sum or difference from turning positive when squared. Merging with +=
	// treats a radius of 0 on the left side as an empty sphere.
	template <typename T>
	struct TSphere
	{
		static_assert(std::is_floating_point_v<T>, "TSphere holds float or double");
		using FReal = T;

		TVector<T> Center;
		T W = 0;

		constexpr TSphere() = default;
		explicit constexpr TSphere(EForceInit) {}
		constexpr TSphere(const TVector<T>& InCenter, T InW) : Center(InCenter), W(InW) {}
		template <typename FArg, std::enable_if_t<!std::is_same_v<T, FArg>, int> = 0>
		explicit TSphere(const TSphere<FArg>& From) : Center(TVector<T>(From.Center)), W((T)From.W) {}

		bool Equals(const TSphere& Sphere, T Tolerance = (T)UE_KINDA_SMALL_NUMBER) const
		{
			return Center.Equals(Sphere.Center, Tolerance) && FMath::Abs(W - Sphere.W) <= Tolerance;
		}
		bool IsInside(const TVector<T>& In, T Tolerance = (T)UE_KINDA_SMALL_NUMBER) const { return (Center - In).SizeSquared() <= FMath::Square(W + Tolerance); }
		bool IsInside(const TSphere& Other, T Tolerance = (T)UE_KINDA_SMALL_NUMBER) const
		{
			// Asks whether Other fits within this sphere. A larger Other must be turned away
			// first, since the difference below would be negative and its square would look valid.
			// With radii 10 and 3, the centres may be about 7 apart.
			if (W < Other.W - Tolerance) { return false; }
			return (Center - Other.Center).SizeSquared() <= FMath::Square(W + Tolerance - Other.W);
		}
		bool Intersects(const TSphere& Other, T Tolerance = (T)UE_KINDA_SMALL_NUMBER) const
		{
			// The clamp to 0 matters for a negative tolerance larger than both radii together.
			return (Center - Other.Center).SizeSquared() <= FMath::Square(FMath::Max((T)0, Other.W + W + Tolerance));
		}
		T GetVolume() const { return (T)(4.0 / 3.0 * UE_DOUBLE_PI) * W * W * W; }
		/** The sphere that holds this one after the matrix (the radius grows with the largest axis scale). */
		TSphere TransformBy(const TMatrix<T>& M) const
		{
			TSphere Result;
			Result.Center = TVector<T>(M.TransformPosition(Center));
			const TVector<T> XAxis(M.M[0][0], M.M[0][1], M.M[0][2]);
			const TVector<T> YAxis(M.M[1][0], M.M[1][1], M.M[1][2]);
			const TVector<T> ZAxis(M.M[2][0], M.M[2][1], M.M[2][2]);
			Result.W = FMath::Sqrt(FMath::Max3(XAxis | XAxis, YAxis | YAxis, ZAxis | ZAxis)) * W;
			return Result;
		}
		TSphere TransformBy(const TTransform<T>& M) const { return TSphere(M.TransformPosition(Center), M.GetMaximumAxisScale() * W); }
		TSphere& operator+=(const TSphere& Other)
		{
			// A zero radius means nothing has been gathered yet, so the old centre is dropped. A
			// zero-radius Other is not skipped: it counts as a point to enclose.
			if (W == 0) { *this = Other; return *this; }
			const TVector<T> ToOther = Other.Center - Center;
			const T DistSquared = ToOther.SizeSquared();
			// True when one sphere already holds the other, in which case the larger one is the
			// answer.
			if (FMath::Square(W - Other.W) + (T)UE_KINDA_SMALL_NUMBER >= DistSquared)
			{
				if (W < Other.W) { *this = Other; }
			}
			else
			{
				const T Dist = FMath::Sqrt(DistSquared);
				TSphere NewSphere;
				// The new diameter spans both far ends. Radius 1 at 0 and radius 1 at X = 10 give
				// W = 6, and the centre moves by 10 * (5 / 10) to X = 5, covering -1 to 11.
				NewSphere.W = (Dist + Other.W + W) * (T)0.5;
				NewSphere.Center = Center;
				if (Dist > (T)UE_SMALL_NUMBER) { NewSphere.Center += ToOther * ((NewSphere.W - W) / Dist); }
				*this = NewSphere;
			}
			return *this;
		}
		TSphere operator+(const TSphere& Other) const { return TSphere(*this) += Other; }
	};
}
