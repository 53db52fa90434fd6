/*
 * Stores N scalars inline and supplies the element-wise arithmetic, comparison, conversion and
 * printing that the quaternion and box types build on. Each operation loops over the components
 * and returns a new vector, converting results back to T. Indexing is unchecked, so callers must
 * keep the index below N.
 */
#pragma once

#include "pxr/base/gf/half.h"

#include <cmath>
#include <cstddef>
#include <ostream>

PXR_NAMESPACE_OPEN_SCOPE

/** A fixed-size vector of N scalars; the GfVec types are its instances. */
template <class T, size_t N>
class GfVec
{
public:
	using ScalarType = T;
	static constexpr size_t dimension = N;

	GfVec()
	{
		for (size_t I = 0; I < N; ++I)
		{
			Data[I] = T(0);
		}
	}
	explicit GfVec(T Value)
	{
		for (size_t I = 0; I < N; ++I)
		{
			Data[I] = Value;
		}
	}
	/* The requires clauses tie each constructor to its size, so passing three scalars to a
	   two-component vector fails to compile. */
	GfVec(T X, T Y) requires(N == 2) : Data{X, Y} {}
	GfVec(T X, T Y, T Z) requires(N == 3) : Data{X, Y, Z} {}
	GfVec(T X, T Y, T Z, T W) requires(N == 4) : Data{X, Y, Z, W} {}
	/* Values must point to at least N readable elements; they are copied, and the pointer is not
	   kept. */
	explicit GfVec(const T* Values)
	{
		for (size_t I = 0; I < N; ++I)
		{
			Data[I] = Values[I];
		}
	}
	template <class U>
	explicit GfVec(const GfVec<U, N>& Other)
	{
		for (size_t I = 0; I < N; ++I)
		{
			Data[I] = T(Other[I]);
		}
	}

	T& operator[](size_t Index) { return Data[Index]; }
	const T& operator[](size_t Index) const { return Data[Index]; }
	T* data() { return Data; }
	const T* data() const { return Data; }
	const T* GetArray() const { return Data; }

	bool operator==(const GfVec& Other) const
	{
		for (size_t I = 0; I < N; ++I)
		{
			/* Exact comparison without a tolerance; a NaN component makes a vector unequal even to
			   itself. */
			if (!(Data[I] == Other.Data[I]))
			{
				return false;
			}
		}
		return true;
	}
	bool operator!=(const GfVec& Other) const { return !(*this == Other); }

	GfVec operator+(const GfVec& Other) const
	{
		GfVec Out;
		for (size_t I = 0; I < N; ++I)
		{
			Out[I] = T(Data[I] + Other[I]);
		}
		return Out;
	}
	GfVec operator-(const GfVec& Other) const
	{
		GfVec Out;
		for (size_t I = 0; I < N; ++I)
		{
			Out[I] = T(Data[I] - Other[I]);
		}
		return Out;
	}
	GfVec operator*(double Scale) const
	{
		GfVec Out;
		for (size_t I = 0; I < N; ++I)
		{
			/* The product is computed first and then converted to T, so an int component 3 scaled
			   by 0.5 becomes 1. */
			Out[I] = T(Data[I] * Scale);
		}
		return Out;
	}
	double GetLength() const
	{
		double Sum = 0;
		for (size_t I = 0; I < N; ++I)
		{
			/* Widening before multiplying keeps int components from overflowing: 50000 squared is
			   2500000000, too large for a 32-bit int. */
			Sum += double(Data[I]) * double(Data[I]);
		}
		return std::sqrt(Sum);
	}

private:
	T Data[N];
};

template <class T, size_t N>
std::ostream& operator<<(std::ostream& Out, const GfVec<T, N>& Vec)
{
	Out << '(';
	for (size_t I = 0; I < N; ++I)
	{
		Out << (I ? ", " : "") << Vec[I];
	}
	return Out << ')';
}

using GfVec2d = GfVec<double, 2>;
using GfVec2f = GfVec<float, 2>;
using GfVec2h = GfVec<GfHalf, 2>;
using GfVec2i = GfVec<int, 2>;
using GfVec3d = GfVec<double, 3>;
using GfVec3f = GfVec<float, 3>;
using GfVec3h = GfVec<GfHalf, 3>;
using GfVec3i = GfVec<int, 3>;
using GfVec4d = GfVec<double, 4>;
using GfVec4f = GfVec<float, 4>;
using GfVec4h = GfVec<GfHalf, 4>;
using GfVec4i = GfVec<int, 4>;

PXR_NAMESPACE_CLOSE_SCOPE
