/*
 * Converts between 32-bit floats and 16-bit halves by moving the sign, exponent and mantissa bits.
 * Widening is exact for finite values; narrowing rounds to nearest, ties to even, and can end in
 * zero or infinity.
 */
#pragma once

#include "pxr/pxr.h"

#include <cstdint>
#include <cstring>
#include <ostream>

PXR_NAMESPACE_OPEN_SCOPE

/** A 16-bit IEEE floating point number, stored as its bits and used through float. */
class GfHalf
{
public:
	GfHalf() = default;
	GfHalf(float Value) : Bits(FromFloat(Value)) {}

	operator float() const { return ToFloat(Bits); }
	uint16_t GetBits() const { return Bits; }
	static GfHalf FromBits(uint16_t InBits)
	{
		GfHalf Half;
		Half.Bits = InBits;
		return Half;
	}
	// Comparing as floats makes +0 equal -0 and a NaN unequal to itself, which comparing bits
	// would not.
	bool operator==(const GfHalf& Other) const { return float(*this) == float(Other); }
	bool operator!=(const GfHalf& Other) const { return !(*this == Other); }

	static float ToFloat(uint16_t Half)
	{
		const uint32_t Sign = uint32_t(Half & 0x8000u) << 16;
		uint32_t Exponent = (Half >> 10) & 0x1fu;
		uint32_t Mantissa = Half & 0x3ffu;
		uint32_t Out;
		if (Exponent == 0)
		{
			if (Mantissa == 0)
			{
				Out = Sign;
			}
			else
			{
				// Subnormal: shift until the leading bit becomes the implicit one.
				Exponent = 127 - 15 + 1;
				// Bits 0x0001 take ten shifts, lowering the exponent from 113 to 103, which is
				// 2^-24.
				while ((Mantissa & 0x400u) == 0)
				{
					Mantissa <<= 1;
					--Exponent;
				}
				Mantissa &= 0x3ffu;
				Out = Sign | (Exponent << 23) | (Mantissa << 13);
			}
		}
		else if (Exponent == 31)
		{
			Out = Sign | 0x7f800000u | (Mantissa << 13);
		}
		else
		{
			Out = Sign | ((Exponent + 127 - 15) << 23) | (Mantissa << 13);
		}
		float Result;
		std::memcpy(&Result, &Out, sizeof(Result));
		return Result;
	}

	static uint16_t FromFloat(float Value)
	{
		uint32_t In;
		std::memcpy(&In, &Value, sizeof(In));
		const uint16_t Sign = uint16_t((In >> 16) & 0x8000u);
		const int32_t Exponent = int32_t((In >> 23) & 0xffu);
		uint32_t Mantissa = In & 0x7fffffu;
		if (Exponent == 255)
		{
			// Every NaN becomes one quiet pattern plus its sign; the payload is dropped.
			return uint16_t(Sign | 0x7c00u | (Mantissa ? 0x200u : 0u));
		}
		const int32_t HalfExponent = Exponent - 127 + 15;
		if (HalfExponent >= 31)
		{
			return uint16_t(Sign | 0x7c00u);
		}
		if (HalfExponent <= 0)
		{
			// Below 2^-25, less than half the smallest subnormal, so only the sign is left.
			if (HalfExponent < -10)
			{
				return Sign;
			}
			Mantissa |= 0x800000u;
			// At HalfExponent 0 the shift is 14: 2^-15 becomes 0x800000 >> 14 = 0x200.
			const uint32_t Shift = uint32_t(14 - HalfExponent);
			uint32_t HalfMantissa = Mantissa >> Shift;
			const uint32_t Rest = Mantissa & ((1u << Shift) - 1u);
			const uint32_t HalfWay = 1u << (Shift - 1);
			if (Rest > HalfWay || (Rest == HalfWay && (HalfMantissa & 1u)))
			{
				++HalfMantissa;
			}
			return uint16_t(Sign | HalfMantissa);
		}
		uint32_t HalfBits = (uint32_t(HalfExponent) << 10) | (Mantissa >> 13);
		const uint32_t Rest = Mantissa & 0x1fffu;
		if (Rest > 0x1000u || (Rest == 0x1000u && (HalfBits & 1u)))
		{
			// A carry may run into the exponent, as intended: 65535 goes from 0x7bff to 0x7c00,
			// infinity.
			++HalfBits;
		}
		return uint16_t(Sign | HalfBits);
	}

private:
	uint16_t Bits = 0;
};

inline std::ostream& operator<<(std::ostream& Out, const GfHalf& Value)
{
	return Out << float(Value);
}

PXR_NAMESPACE_CLOSE_SCOPE
