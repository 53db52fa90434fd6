// FLinearColor (linear floating-point RGBA) and FColor (8-bit BGRA, usually sRGB), as the engine pairs them.
#pragma once

#include "Containers/UnrealString.h"
#include "Math/MathFwd.h"
#include "Math/UnrealMathUtility.h"
#include "Math/Vector.h"
#include "Math/Vector4.h"
#include "Templates/TypeHash.h"

/** A colour in linear space, 32-bit float per channel. */
struct CORE_API FLinearColor
{
	float R = 0;
	float G = 0;
	float B = 0;
	float A = 0;

	/** 8-bit sRGB value to linear, the standard sRGB curve. */
	static const float sRGBToLinearTable[256];

	static const FLinearColor White;
	static const FLinearColor Gray;
	static const FLinearColor Black;
	static const FLinearColor Transparent;
	static const FLinearColor Red;
	static const FLinearColor Green;
	static const FLinearColor Blue;
	static const FLinearColor Yellow;

	constexpr FLinearColor() = default;
	explicit constexpr FLinearColor(EForceInit) {}
	constexpr FLinearColor(float InR, float InG, float InB, float InA = 1.0f) : R(InR), G(InG), B(InB), A(InA) {}
	/** From an sRGB colour: red, green and blue through the sRGB curve, alpha / 255. */
	FLinearColor(const FColor& Color);
	explicit FLinearColor(const FVector3f& Vector) : R(Vector.X), G(Vector.Y), B(Vector.Z), A(1.0f) {}
	explicit FLinearColor(const FVector3d& Vector) : R((float)Vector.X), G((float)Vector.Y), B((float)Vector.Z), A(1.0f) {}
	explicit FLinearColor(const FVector4f& Vector) : R(Vector.X), G(Vector.Y), B(Vector.Z), A(Vector.W) {}
	explicit FLinearColor(const FVector4d& Vector) : R((float)Vector.X), G((float)Vector.Y), B((float)Vector.Z), A((float)Vector.W) {}

	static FLinearColor FromSRGBColor(const FColor& Color);
	/** From a colour with gamma 2.2 (the engine's older pow-2.2 space). */
	static FLinearColor FromPow22Color(const FColor& Color);
	/** Hue in degrees (0..360 as an 8-bit 0..255), saturation and value 0..255. */
	static FLinearColor MakeFromHSV8(uint8 H, uint8 S, uint8 V);
	static FLinearColor MakeRandomColor();
	/** Interpolates in HSV along the shorter way round the hue circle; alpha linearly. */
	static FLinearColor LerpUsingHSV(const FLinearColor& From, const FLinearColor& To, const float Progress);
	/** Euclidean distance over all four channels. */
	static float Dist(const FLinearColor& V1, const FLinearColor& V2)
	{
		return FMath::Sqrt(FMath::Square(V2.R - V1.R) + FMath::Square(V2.G - V1.G) + FMath::Square(V2.B - V1.B) + FMath::Square(V2.A - V1.A));
	}

	float& Component(int32 Index) { return (&R)[Index]; }
	const float& Component(int32 Index) const { return (&R)[Index]; }

	constexpr FLinearColor operator+(const FLinearColor& C) const { return FLinearColor(R + C.R, G + C.G, B + C.B, A + C.A); }
	FLinearColor& operator+=(const FLinearColor& C) { R += C.R; G += C.G; B += C.B; A += C.A; return *this; }
	constexpr FLinearColor operator-(const FLinearColor& C) const { return FLinearColor(R - C.R, G - C.G, B - C.B, A - C.A); }
	FLinearColor& operator-=(const FLinearColor& C) { R -= C.R; G -= C.G; B -= C.B; A -= C.A; return *this; }
	constexpr FLinearColor operator*(const FLinearColor& C) const { return FLinearColor(R * C.R, G * C.G, B * C.B, A * C.A); }
	FLinearColor& operator*=(const FLinearColor& C) { R *= C.R; G *= C.G; B *= C.B; A *= C.A; return *this; }
	constexpr FLinearColor operator*(float Scalar) const { return FLinearColor(R * Scalar, G * Scalar, B * Scalar, A * Scalar); }
	FLinearColor& operator*=(float Scalar) { R *= Scalar; G *= Scalar; B *= Scalar; A *= Scalar; return *this; }
	constexpr FLinearColor operator/(const FLinearColor& C) const { return FLinearColor(R / C.R, G / C.G, B / C.B, A / C.A); }
	FLinearColor operator/(float Scalar) const { const float InvScalar = 1.0f / Scalar; return *this * InvScalar; }
	FLinearColor& operator/=(float Scalar) { const float InvScalar = 1.0f / Scalar; return *this *= InvScalar; }
	constexpr bool operator==(const FLinearColor& C) const { return R == C.R && G == C.G && B == C.B && A == C.A; }
	constexpr bool operator!=(const FLinearColor& C) const { return !(*this == C); }
	bool Equals(const FLinearColor& C, float Tolerance = UE_KINDA_SMALL_NUMBER) const
	{
		return FMath::Abs(R - C.R) < Tolerance && FMath::Abs(G - C.G) < Tolerance && FMath::Abs(B - C.B) < Tolerance && FMath::Abs(A - C.A) < Tolerance;
	}

	FLinearColor GetClamped(float InMin = 0.0f, float InMax = 1.0f) const
	{
		return FLinearColor(FMath::Clamp(R, InMin, InMax), FMath::Clamp(G, InMin, InMax), FMath::Clamp(B, InMin, InMax), FMath::Clamp(A, InMin, InMax));
	}
	FLinearColor CopyWithNewOpacity(float NewOpacity) const { FLinearColor Copy = *this; Copy.A = NewOpacity; return Copy; }
	/** As HSV in R (hue, degrees), G (saturation), B (value); alpha kept. */
	FLinearColor LinearRGBToHSV() const;
	/** Back from the HSV form of LinearRGBToHSV. */
	FLinearColor HSVToLinearRGB() const;
	/** Moved towards its grey by Desaturation (0 keeps it, 1 is grey). */
	FLinearColor Desaturate(float Desaturation) const;
	/** Luminance with the Rec. 709 weights. */
	float ComputeLuminance() const { return R * 0.2126f + G * 0.7152f + B * 0.0722f; }
	/** The engine's quick luminance (0.3, 0.59, 0.11). */
	float GetLuminance() const { return R * 0.3f + G * 0.59f + B * 0.11f; }
	float GetMax() const { return FMath::Max(FMath::Max(FMath::Max(R, G), B), A); }
	float GetMin() const { return FMath::Min(FMath::Min(FMath::Min(R, G), B), A); }
	bool IsAlmostBlack() const { return FMath::Square(R) < UE_DELTA && FMath::Square(G) < UE_DELTA && FMath::Square(B) < UE_DELTA; }

	/** Clamped to 0..1 and converted; sRGB encodes red, green and blue, rounding to the nearest step. */
	FColor ToFColor(const bool bSRGB) const;
	/** To 8-bit sRGB, rounding to the nearest step. */
	FColor ToFColorSRGB() const;
	/** Each channel times 255, rounded to the nearest step, without the sRGB curve. */
	FColor QuantizeRound() const;
	/** Each channel times 255.999, rounded down, without the sRGB curve. */
	FColor Quantize() const;
	FColor QuantizeFloor() const;

	/** "(R=1.000000,G=0.500000,B=0.000000,A=1.000000)" */
	FString ToString() const;
	/** Reads R=, G=, B= and an optional A= (1 when missing). */
	bool InitFromString(const FString& InSourceString);
};

constexpr FLinearColor operator*(float Scalar, const FLinearColor& Color) { return Color * Scalar; }

/** An 8-bit colour in BGRA memory order, as images and vertex colours store it. */
struct CORE_API FColor
{
	uint8 B = 0;
	uint8 G = 0;
	uint8 R = 0;
	uint8 A = 0;

	static const FColor White;
	static const FColor Black;
	static const FColor Transparent;
	static const FColor Red;
	static const FColor Green;
	static const FColor Blue;
	static const FColor Yellow;
	static const FColor Cyan;
	static const FColor Magenta;
	static const FColor Orange;
	static const FColor Purple;
	static const FColor Turquoise;
	static const FColor Silver;
	static const FColor Emerald;

	constexpr FColor() = default;
	explicit constexpr FColor(EForceInit) {}
	constexpr FColor(uint8 InR, uint8 InG, uint8 InB, uint8 InA = 255) : B(InB), G(InG), R(InR), A(InA) {}
	/** From the packed value read as little-endian BGRA (0xAARRGGBB). */
	explicit constexpr FColor(uint32 InColor) : B((uint8)(InColor & 0xff)), G((uint8)((InColor >> 8) & 0xff)), R((uint8)((InColor >> 16) & 0xff)), A((uint8)(InColor >> 24)) {}

	/** Packed as 0xAARRGGBB, the value of the four bytes in memory. */
	constexpr uint32 DWColor() const { return ((uint32)A << 24) | ((uint32)R << 16) | ((uint32)G << 8) | (uint32)B; }
	constexpr uint32 ToPackedARGB() const { return DWColor(); }
	constexpr uint32 ToPackedABGR() const { return ((uint32)A << 24) | ((uint32)B << 16) | ((uint32)G << 8) | (uint32)R; }
	constexpr uint32 ToPackedRGBA() const { return ((uint32)R << 24) | ((uint32)G << 16) | ((uint32)B << 8) | (uint32)A; }
	constexpr uint32 ToPackedBGRA() const { return ((uint32)B << 24) | ((uint32)G << 16) | ((uint32)R << 8) | (uint32)A; }

	constexpr bool operator==(const FColor& C) const { return DWColor() == C.DWColor(); }
	constexpr bool operator!=(const FColor& C) const { return !(*this == C); }
	/** Adds per channel, saturating at 255. */
	FColor& operator+=(const FColor& C)
	{
		R = (uint8)FMath::Min((int32)R + (int32)C.R, 255);
		G = (uint8)FMath::Min((int32)G + (int32)C.G, 255);
		B = (uint8)FMath::Min((int32)B + (int32)C.B, 255);
		A = (uint8)FMath::Min((int32)A + (int32)C.A, 255);
		return *this;
	}
	constexpr FColor WithAlpha(uint8 Alpha) const { return FColor(R, G, B, Alpha); }

	/** Each channel / 255, with no sRGB curve. */
	FLinearColor ReinterpretAsLinear() const { return FLinearColor(R / 255.0f, G / 255.0f, B / 255.0f, A / 255.0f); }
	/** "RRGGBB" or "RRGGBBAA" or "RGB", with or without "#"; anything else gives all zero. */
	static FColor FromHex(const FString& HexString);
	static FColor MakeRandomColor();
	/** Red at 0, yellow at 0.5, green at 1. */
	static FColor MakeRedToGreenColorFromScalar(float Scalar);
	/** "RRGGBBAA" in capitals. */
	FString ToHex() const;
	/** "(R=255,G=128,B=0,A=255)" */
	FString ToString() const;
	bool InitFromString(const FString& InSourceString);
};

inline uint32 GetTypeHash(const FColor& Color) { return Color.DWColor(); }
inline uint32 GetTypeHash(const FLinearColor& Color)
{
	return HashCombine(HashCombine(HashCombine(GetTypeHash(Color.R), GetTypeHash(Color.G)), GetTypeHash(Color.B)), GetTypeHash(Color.A));
}

namespace UE::Math
{
	template <typename T>
	inline TVector<T>::TVector(const FLinearColor& Color) : X((T)Color.R), Y((T)Color.G), Z((T)Color.B) {}
	template <typename T>
	inline TVector4<T>::TVector4(const FLinearColor& Color) : X((T)Color.R), Y((T)Color.G), Z((T)Color.B), W((T)Color.A) {}
}
