#pragma once

#include "pxr/pxr.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

PXR_NAMESPACE_OPEN_SCOPE

// Facts of the binary layer format shared by the reader and the tests' writer.
namespace Sdf_Crate
{
	constexpr char Magic[8] = {'P', 'X', 'R', '-', 'U', 'S', 'D', 'C'};
	constexpr size_t BootstrapSize = 88;
	constexpr size_t SectionNameSize = 16;
	constexpr size_t MaxSections = 64;
	// Arrays with fewer elements than this are stored plain even when compression is on.
	constexpr size_t MinCompressedArraySize = 16;

	// A value representation: type, flags and a 48-bit payload (an offset or the value itself).
	constexpr uint64_t IsArrayBit = 1ull << 63;
	constexpr uint64_t IsInlinedBit = 1ull << 62;
	constexpr uint64_t IsCompressedBit = 1ull << 61;
	constexpr uint64_t PayloadMask = (1ull << 48) - 1;
	inline uint32_t RepType(uint64_t Rep) { return uint32_t((Rep >> 48) & 0xffu); }
	inline uint64_t MakeRep(uint32_t Type, bool bInlined, bool bArray, bool bCompressed, uint64_t Payload)
	{
		return (uint64_t(Type & 0xffu) << 48) | (bInlined ? IsInlinedBit : 0) | (bArray ? IsArrayBit : 0) |
			(bCompressed ? IsCompressedBit : 0) | (Payload & PayloadMask);
	}

	enum EType : uint32_t
	{
		Invalid = 0,
		Bool = 1, UChar = 2, Int = 3, UInt = 4, Int64 = 5, UInt64 = 6, Half = 7, Float = 8, Double = 9,
		String = 10, Token = 11, AssetPath = 12,
		Matrix2d = 13, Matrix3d = 14, Matrix4d = 15,
		Quatd = 16, Quatf = 17, Quath = 18,
		Vec2d = 19, Vec2f = 20, Vec2h = 21, Vec2i = 22,
		Vec3d = 23, Vec3f = 24, Vec3h = 25, Vec3i = 26,
		Vec4d = 27, Vec4f = 28, Vec4h = 29, Vec4i = 30,
		Dictionary = 31,
		TokenListOp = 32, StringListOp = 33, PathListOp = 34, ReferenceListOp = 35,
		IntListOp = 36, Int64ListOp = 37, UIntListOp = 38, UInt64ListOp = 39,
		PathVector = 40, TokenVector = 41,
		Specifier = 42, Permission = 43, Variability = 44,
		VariantSelectionMap = 45, TimeSamples = 46, Payload = 47,
		DoubleVector = 48, LayerOffsetVector = 49, StringVector = 50,
		ValueBlock = 51, Value = 52,
		UnregisteredValue = 53, UnregisteredValueListOp = 54, PayloadListOp = 55,
		TimeCode = 56, PathExpression = 57,
	};

	// The header byte of a list op.
	constexpr uint8_t ListOpIsExplicit = 1u << 0;
	constexpr uint8_t ListOpHasExplicit = 1u << 1;
	constexpr uint8_t ListOpHasAdded = 1u << 2;
	constexpr uint8_t ListOpHasDeleted = 1u << 3;
	constexpr uint8_t ListOpHasOrdered = 1u << 4;
	constexpr uint8_t ListOpHasPrepended = 1u << 5;
	constexpr uint8_t ListOpHasAppended = 1u << 6;

	/** The most bytes the integer coding of Count integers of Size bytes can take. */
	inline size_t EncodedIntsBound(size_t Count, size_t Size)
	{
		return Size + (Count * 2 + 7) / 8 + Count * Size;
	}

	/**
	 * Decodes Count integers from the integer coding: the most common delta, then a 2-bit code per
	 * integer (common delta, or a delta of the small, medium or full width), then the deltas.
	 * False when the bytes end early.
	 */
	USD_API bool DecodeInts32(const char* Data, size_t Size, size_t Count, int32_t* Out);
	USD_API bool DecodeInts64(const char* Data, size_t Size, size_t Count, int64_t* Out);

	/**
	 * Undoes the layer's LZ4 wrapping: a chunk count byte, then one LZ4 block (count 0) or that
	 * many chunks each with a 32-bit size. Writes at most Capacity bytes; false on bad input.
	 */
	USD_API bool Decompress(const char* Data, size_t Size, char* Out, size_t Capacity, size_t* OutSize);
}

PXR_NAMESPACE_CLOSE_SCOPE
