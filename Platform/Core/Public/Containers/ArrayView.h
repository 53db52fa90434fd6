// TArrayView: a view of contiguous elements owned elsewhere (an array, a C array or a pointer and a count).
#pragma once

#include <initializer_list>
#include <type_traits>
#include "Containers/Array.h"
#include "Misc/AssertionMacros.h"

// Holds just a pointer and a count, so copying a view copies no elements. The viewed storage must
// outlive the view, and an array that grows may leave it pointing at the old buffer. A const view
// still gives writable elements; read-only access needs a const ElementType.
template <typename InElementType>
class TArrayView
{
public:
	using ElementType = InElementType;
	using SizeType = int32;

	constexpr TArrayView() = default;
	constexpr TArrayView(ElementType* InData, int32 InNum) : DataPtr(InData), ArrayNum(InNum) {}
	// Comparing array pointers lets a view add const but rejects derived-to-base, where stepping
	// by the base's size would miss the elements. TArray<int32> converts to TArrayView<const
	// int32>.
	template <typename OtherElementType, typename Allocator,
		std::enable_if_t<std::is_convertible_v<OtherElementType (*)[], ElementType (*)[]>, int> = 0>
	TArrayView(TArray<OtherElementType, Allocator>& Other) : DataPtr(Other.GetData()), ArrayNum(Other.Num()) {}
	// A const array offers only const elements, so this takes part only when ElementType is const.
	template <typename OtherElementType, typename Allocator,
		std::enable_if_t<std::is_convertible_v<const OtherElementType (*)[], ElementType (*)[]>, int> = 0>
	TArrayView(const TArray<OtherElementType, Allocator>& Other) : DataPtr(Other.GetData()), ArrayNum(Other.Num()) {}
	template <typename OtherElementType, std::enable_if_t<std::is_convertible_v<OtherElementType (*)[], ElementType (*)[]>, int> = 0>
	constexpr TArrayView(const TArrayView<OtherElementType>& Other) : DataPtr(Other.GetData()), ArrayNum(Other.Num()) {}
	template <int32 N>
	constexpr TArrayView(ElementType (&InArray)[N]) : DataPtr(InArray), ArrayNum(N) {}
	/** Views the list only while the full expression lasts, as a function argument. */
	TArrayView(std::initializer_list<std::remove_const_t<ElementType>> List) requires std::is_const_v<ElementType>
		: DataPtr(List.begin()), ArrayNum((int32)List.size()) {}

	constexpr ElementType* GetData() const { return DataPtr; }
	constexpr int32 Num() const { return ArrayNum; }
	constexpr bool IsEmpty() const { return ArrayNum == 0; }
	constexpr bool IsValidIndex(int32 Index) const { return Index >= 0 && Index < ArrayNum; }
	ElementType& operator[](int32 Index) const { check(IsValidIndex(Index)); return DataPtr[Index]; }
	// With 4 elements, Last(1) is index 2; an empty view gives -1 and fails the check.
	ElementType& Last(int32 IndexFromTheEnd = 0) const { return (*this)[ArrayNum - IndexFromTheEnd - 1]; }
	// Shares the same elements. Of 5 elements, Slice(2, 3) covers 2 .. 4, Slice(5, 0) is a valid
	// empty view, and Slice(3, 3) fails because 6 exceeds 5.
	TArrayView Slice(int32 Index, int32 InNum) const { check(Index >= 0 && InNum >= 0 && Index + InNum <= ArrayNum); return TArrayView(DataPtr + Index, InNum); }
	template <typename ValueType>
	int32 Find(const ValueType& Item) const
	{
		for (int32 Index = 0; Index < ArrayNum; ++Index) { if (DataPtr[Index] == Item) { return Index; } }
		return INDEX_NONE;
	}
	template <typename ValueType>
	bool Contains(const ValueType& Item) const { return Find(Item) != INDEX_NONE; }
	// Makes an owning copy that may outlive the viewed storage. Const is stripped because the
	// array has to store writable elements.
	TArray<std::remove_const_t<ElementType>> ToArray() const { return TArray<std::remove_const_t<ElementType>>(DataPtr, ArrayNum); }

	constexpr ElementType* begin() const { return DataPtr; }
	constexpr ElementType* end() const { return DataPtr + ArrayNum; }

private:
	// Null with a count of 0 makes a default view empty, so begin() equals end() and loops do
	// nothing.
	ElementType* DataPtr = nullptr;
	int32 ArrayNum = 0;
};

template <typename ElementType, typename Allocator>
TArrayView<ElementType> MakeArrayView(TArray<ElementType, Allocator>& Other) { return TArrayView<ElementType>(Other); }
template <typename ElementType, typename Allocator>
TArrayView<const ElementType> MakeArrayView(const TArray<ElementType, Allocator>& Other) { return TArrayView<const ElementType>(Other); }
template <typename ElementType>
TArrayView<ElementType> MakeArrayView(ElementType* Pointer, int32 Size) { return TArrayView<ElementType>(Pointer, Size); }
template <typename ElementType, int32 N>
TArrayView<ElementType> MakeArrayView(ElementType (&Array)[N]) { return TArrayView<ElementType>(Array, N); }

template <typename ElementType>
using TConstArrayView = TArrayView<const ElementType>;
