// FIntVector: three int32 coordinates (a cell of a grid, a size in voxels).
#pragma once

#include "Containers/UnrealString.h"
#include "Math/Vector.h"
#include "Templates/TypeHash.h"

// Does component-wise integer arithmetic on three coordinates and converts them to and from text
// and floating-point vectors. ToString writes the form that InitFromString reads back. Results
// must fit in int32, as nothing widens or saturates.
struct FIntVector
{
	int32 X = 0;
	int32 Y = 0;
	int32 Z = 0;

	static const FIntVector ZeroValue;
	// Holds INDEX_NONE in every component, so it stays distinct from ZeroValue.
	static const FIntVector NoneValue;

	constexpr FIntVector() = default;
	constexpr FIntVector(int32 InX, int32 InY, int32 InZ) : X(InX), Y(InY), Z(InZ) {}
	explicit constexpr FIntVector(int32 InValue) : X(InValue), Y(InValue), Z(InValue) {}
	explicit constexpr FIntVector(EForceInit) {}
	/** Truncates each component toward zero, as the engine does. */
	explicit FIntVector(const FVector& V) : X((int32)V.X), Y((int32)V.Y), Z((int32)V.Z) {}

	// Indexes from the address of X, so X, Y and Z must stay adjacent and in this order.
	int32& operator[](int32 Index) { check(Index >= 0 && Index < 3); return (&X)[Index]; }
	int32 operator[](int32 Index) const { check(Index >= 0 && Index < 3); return (&X)[Index]; }
	constexpr bool operator==(const FIntVector& V) const { return X == V.X && Y == V.Y && Z == V.Z; }
	constexpr bool operator!=(const FIntVector& V) const { return !(*this == V); }
	constexpr FIntVector operator+(const FIntVector& V) const { return FIntVector(X + V.X, Y + V.Y, Z + V.Z); }
	constexpr FIntVector operator-(const FIntVector& V) const { return FIntVector(X - V.X, Y - V.Y, Z - V.Z); }
	constexpr FIntVector operator*(int32 Scale) const { return FIntVector(X * Scale, Y * Scale, Z * Scale); }
	// Truncates toward zero, so -7 / 2 gives -3; Divisor must not be 0.
	constexpr FIntVector operator/(int32 Divisor) const { return FIntVector(X / Divisor, Y / Divisor, Z / Divisor); }
	FIntVector& operator+=(const FIntVector& V) { X += V.X; Y += V.Y; Z += V.Z; return *this; }
	FIntVector& operator-=(const FIntVector& V) { X -= V.X; Y -= V.Y; Z -= V.Z; return *this; }
	FIntVector& operator*=(int32 Scale) { X *= Scale; Y *= Scale; Z *= Scale; return *this; }

	constexpr int32 GetMax() const { return X > Y ? (X > Z ? X : Z) : (Y > Z ? Y : Z); }
	constexpr int32 GetMin() const { return X < Y ? (X < Z ? X : Z) : (Y < Z ? Y : Z); }
	// The product of the components, not a length: 1024 cubed fits in int32, 2048 cubed does not.
	constexpr int32 Size() const { return X * Y * Z; }
	constexpr bool IsZero() const { return X == 0 && Y == 0 && Z == 0; }

	/** "X=1 Y=2 Z=3" */
	FString ToString() const { return FString::Printf(TEXT("X=%d Y=%d Z=%d"), X, Y, Z); }
	bool InitFromString(const FString& InSourceString)
	{
		// Reading stops at the first missing component, and those after it keep this zero: "X=1
		// Z=3" fails at Y and leaves Z at 0.
		X = Y = Z = 0;
		return FParse::Value(*InSourceString, TEXT("X="), X) && FParse::Value(*InSourceString, TEXT("Y="), Y) && FParse::Value(*InSourceString, TEXT("Z="), Z);
	}
};

// Defined after the struct because its type is incomplete inside it; inline lets several sources
// include the header.
inline const FIntVector FIntVector::ZeroValue(0, 0, 0);
inline const FIntVector FIntVector::NoneValue(INDEX_NONE, INDEX_NONE, INDEX_NONE);

inline uint32 GetTypeHash(const FIntVector& V) { return HashCombine(HashCombine(GetTypeHash(V.X), GetTypeHash(V.Y)), GetTypeHash(V.Z)); }

// Defined here because the body needs FIntVector complete. Large values may round when T is float.
template <typename T>
inline UE::Math::TVector<T>::TVector(const FIntVector& V) : X((T)V.X), Y((T)V.Y), Z((T)V.Z) {}
