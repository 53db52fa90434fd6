// FIndex2i, FIndex3i: pairs and triples of element ids (edge ends, triangle corners).
#pragma once

#include "CoreMinimal.h"

namespace UE::Geometry
{
	namespace IndexConstants
	{
		// Default of the entries below and the answer when a lookup finds nothing. Being negative,
		// it can't clash with an array index.
		constexpr int32 InvalidID = -1;
	}

	struct FIndex2i
	{
		int32 A = IndexConstants::InvalidID;
		int32 B = IndexConstants::InvalidID;

		constexpr FIndex2i() = default;
		constexpr FIndex2i(int32 InA, int32 InB) : A(InA), B(InB) {}
		static constexpr FIndex2i Invalid() { return FIndex2i(); }
		// There is no range check: 0 gives A and any other Index gives B.
		int32& operator[](int32 Index) { return Index == 0 ? A : B; }
		const int32& operator[](int32 Index) const { return Index == 0 ? A : B; }
		// Order counts, so (3, 5) and (5, 3) differ; sort the ends before comparing undirected
		// edges.
		bool operator==(const FIndex2i& Other) const { return A == Other.A && B == Other.B; }
		bool operator!=(const FIndex2i& Other) const { return !(*this == Other); }
		bool Contains(int32 Value) const { return A == Value || B == Value; }
		/** The other entry of the pair; InvalidID when Value is in neither. */
		int32 OtherElement(int32 Value) const { return A == Value ? B : (B == Value ? A : IndexConstants::InvalidID); }
	};

	struct FIndex3i
	{
		int32 A = IndexConstants::InvalidID;
		int32 B = IndexConstants::InvalidID;
		int32 C = IndexConstants::InvalidID;

		constexpr FIndex3i() = default;
		constexpr FIndex3i(int32 InA, int32 InB, int32 InC) : A(InA), B(InB), C(InC) {}
		static constexpr FIndex3i Invalid() { return FIndex3i(); }
		// Any Index but 0 and 1 gives C, so an InvalidID returned by IndexOf would read C. Test it
		// before indexing.
		int32& operator[](int32 Index) { return Index == 0 ? A : (Index == 1 ? B : C); }
		const int32& operator[](int32 Index) const { return Index == 0 ? A : (Index == 1 ? B : C); }
		// Compares corner by corner: (1, 2, 3) and its rotation (2, 3, 1) differ although they
		// wind the same way.
		bool operator==(const FIndex3i& Other) const { return A == Other.A && B == Other.B && C == Other.C; }
		bool operator!=(const FIndex3i& Other) const { return !(*this == Other); }
		bool Contains(int32 Value) const { return A == Value || B == Value || C == Value; }
		/** The corner (0, 1 or 2) holding Value, or InvalidID. */
		int32 IndexOf(int32 Value) const { return A == Value ? 0 : (B == Value ? 1 : (C == Value ? 2 : IndexConstants::InvalidID)); }
	};
}
