/*
 * Holds a quaternion as four scalars of one type, with component access, exact comparison and text
 * output but no arithmetic. Constructors and printing put the real part first, while memory holds
 * the imaginary vector first, so code that copies raw bytes must follow the member order. A
 * default-made value is all zeros, which is not a rotation; GetIdentity() gives real 1 with a zero
 * vector.
 */
#pragma once

#include "pxr/base/gf/vec.h"

PXR_NAMESPACE_OPEN_SCOPE

/** A quaternion: a real part and an imaginary vector; the GfQuat types are its instances. */
template <class T>
class GfQuat
{
public:
	using ScalarType = T;
	using ImaginaryType = GfVec<T, 3>;

	GfQuat() = default;
	GfQuat(T InReal, const ImaginaryType& InImaginary) : Imaginary(InImaginary), Real(InReal) {}
	GfQuat(T InReal, T I, T J, T K) : Imaginary(I, J, K), Real(InReal) {}
	// Converts each component on its own; explicit because going to a narrower scalar can lose
	// precision.
	template <class U>
	explicit GfQuat(const GfQuat<U>& Other) : Imaginary(Other.GetImaginary()), Real(T(Other.GetReal()))
	{
	}

	T GetReal() const { return Real; }
	const ImaginaryType& GetImaginary() const { return Imaginary; }
	void SetReal(T Value) { Real = Value; }
	void SetImaginary(const ImaginaryType& Value) { Imaginary = Value; }
	static GfQuat GetIdentity() { return GfQuat(T(1), ImaginaryType()); }

	bool operator==(const GfQuat& Other) const { return Real == Other.Real && Imaginary == Other.Imaginary; }
	bool operator!=(const GfQuat& Other) const { return !(*this == Other); }

private:
	// Stored imaginary first, as the binary layer lays it out.
	ImaginaryType Imaginary;
	T Real = T(0);
};

template <class T>
std::ostream& operator<<(std::ostream& Out, const GfQuat<T>& Quat)
{
	const auto& Im = Quat.GetImaginary();
	return Out << '(' << Quat.GetReal() << ", " << Im[0] << ", " << Im[1] << ", " << Im[2] << ')';
}

using GfQuatd = GfQuat<double>;
using GfQuatf = GfQuat<float>;
using GfQuath = GfQuat<GfHalf>;

PXR_NAMESPACE_CLOSE_SCOPE
