// GetTypeHash for the built-in types; containers find hashes of other types by this name.
#pragma once

#include <cstring>
#include <type_traits>
#include "HAL/Platform.h"

FORCEINLINE constexpr uint32 HashCombine(uint32 A, uint32 C)
{
	uint32 B = 0x9e3779b9;
	A += B;
	A -= B; A -= C; A ^= (C >> 13);
	B -= C; B -= A; B ^= (A << 8);
	C -= A; C -= B; C ^= (B >> 13);
	A -= B; A -= C; A ^= (C >> 12);
	B -= C; B -= A; B ^= (A << 16);
	C -= A; C -= B; C ^= (B >> 5);
	A -= B; A -= C; A ^= (C >> 3);
	B -= C; B -= A; B ^= (A << 10);
	C -= A; C -= B; C ^= (B >> 15);
	return C;
}

FORCEINLINE constexpr uint32 HashCombineFast(uint32 A, uint32 B)
{
	return A ^ (B + 0x9e3779b9 + (A << 6) + (A >> 2));
}

FORCEINLINE uint32 GetTypeHash(uint64 Value) { return (uint32)Value + ((uint32)(Value >> 32) * 23); }
FORCEINLINE uint32 GetTypeHash(int64 Value) { return GetTypeHash((uint64)Value); }
FORCEINLINE uint32 GetTypeHash(unsigned long long Value) { return GetTypeHash((uint64)Value); }
FORCEINLINE uint32 GetTypeHash(long long Value) { return GetTypeHash((uint64)Value); }
FORCEINLINE uint32 GetTypeHash(uint32 Value) { return Value; }
FORCEINLINE uint32 GetTypeHash(int32 Value) { return (uint32)Value; }
FORCEINLINE uint32 GetTypeHash(uint16 Value) { return Value; }
FORCEINLINE uint32 GetTypeHash(int16 Value) { return (uint32)(uint16)Value; }
FORCEINLINE uint32 GetTypeHash(uint8 Value) { return Value; }
FORCEINLINE uint32 GetTypeHash(int8 Value) { return (uint32)(uint8)Value; }
FORCEINLINE uint32 GetTypeHash(bool Value) { return Value ? 1u : 0u; }
FORCEINLINE uint32 GetTypeHash(char16_t Value) { return Value; }
FORCEINLINE uint32 GetTypeHash(char Value) { return (uint32)(uint8)Value; }
FORCEINLINE uint32 GetTypeHash(float Value) { uint32 Bits; std::memcpy(&Bits, &Value, 4); return Value == 0.0f ? 0u : Bits; }
FORCEINLINE uint32 GetTypeHash(double Value) { uint64 Bits; std::memcpy(&Bits, &Value, 8); return Value == 0.0 ? 0u : GetTypeHash(Bits); }
/**
 * Objects made one after another lie at a few repeating distances in memory; a hash linear in the
 * address can pile such keys into long runs of one table's buckets, as one layout of the objects
 * or the next happens to fall. The address is mixed instead (addresses hash to no lasting value).
 */
FORCEINLINE uint32 GetTypeHash(const void* Value)
{
	uint64 Bits = (uint64)(UPTRINT)Value;
	Bits ^= Bits >> 33;
	Bits *= 0xff51afd7ed558ccdull;
	Bits ^= Bits >> 33;
	return (uint32)Bits;
}

template <typename EnumType, std::enable_if_t<std::is_enum_v<EnumType>, int> = 0>
FORCEINLINE uint32 GetTypeHash(EnumType Value)
{
	return GetTypeHash((std::underlying_type_t<EnumType>)Value);
}

template <typename T>
FORCEINLINE uint32 GetTypeHash(T* Value)
{
	return GetTypeHash((const void*)Value);
}
