// TArray: a contiguous, growable array with the engine's interface.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <vector>
#include "Templates/UnrealTemplate.h"
#include "Templates/TypeHash.h"
#include "Misc/AssertionMacros.h"

namespace UE::Core::Private
{
	// Must not return: RangeCheck calls it and the element access that follows runs without a
	// second test.
	[[noreturn]] CORE_API void ArrayIndexOutOfBounds(int32 Index, int32 Num);

	// The engine's Sort takes a predicate on values; a predicate that names pointers is called
	// with the pointed-to objects, as the engine's does for arrays of pointers.
	template <typename PredicateType>
	struct TDereferenceWrapper
	{
		// Held by reference, so the wrapper may only live as long as the predicate. The sort calls
		// below build it inside the call expression, and copies made by the algorithm share the
		// same predicate.
		const PredicateType& Predicate;
		template <typename T>
		bool operator()(const T& A, const T& B) const
		{
			if constexpr (std::is_pointer_v<T>)
			{
				// The pointed-to objects are tried first, so a predicate that accepts both objects
				// and pointers gets objects. Pointers to 7 and 3 sorted with std::less<> end up as
				// 3, 7, whatever their addresses. Elements compared this way must not be null.
				if constexpr (std::is_invocable_v<const PredicateType&, decltype(*A), decltype(*B)>) { return Predicate(*A, *B); }
				else { return Predicate(A, B); }
			}
			else
			{
				return Predicate(A, B);
			}
		}
	};

	// std::vector<bool> packs bits and hands out proxies, so its elements have no address and a
	// `const bool&` taken from one dangles. An array of bools keeps one addressable byte each.
	struct FArrayBool
	{
		bool Value = false;
		FArrayBool() = default;
		FArrayBool(bool bInValue) : Value(bInValue) {}
		// This conversion is what lets TArray<bool> return Data[Index] as a real bool&: the
		// reference binds to the stored byte.
		operator bool&() { return Value; }
		operator const bool&() const { return Value; }
	};
	// GetData() reinterprets the storage as plain bools, so stepping a bool pointer must land on
	// the next element each time.
	static_assert(sizeof(FArrayBool) == sizeof(bool));

	template <typename ElementType>
	struct TArrayStorage { using Type = ElementType; };
	template <>
	struct TArrayStorage<bool> { using Type = FArrayBool; };
}

// Wraps a std::vector behind int32 counts and checked indexing. Allocator does not reach the
// storage; it only makes arrays with different allocators distinct types. As with any vector,
// growth may move the elements, so pointers, references and iterators taken earlier must not be
// used after an add, insert or reserve.
template <typename InElementType, typename Allocator = void>
class TArray
{
	using StorageType = std::vector<typename UE::Core::Private::TArrayStorage<InElementType>::Type>;

public:
	using ElementType = InElementType;
	using SizeType = int32;
	using iterator = typename StorageType::iterator;
	using const_iterator = typename StorageType::const_iterator;

	TArray() = default;
	TArray(std::initializer_list<ElementType> Init) : Data(Init.begin(), Init.end()) {}
	TArray(const ElementType* Ptr, int32 Count) : Data(Ptr, Ptr + Count) {}
	// Copies from an array that differs only in its allocator parameter. A template never counts
	// as the copy constructor, which is why the defaulted ones are declared as well.
	template <typename OtherAllocator>
	TArray(const TArray<ElementType, OtherAllocator>& Other) : Data(Other.begin(), Other.end()) {}
	TArray(const TArray&) = default;
	// Being noexcept matters for nested arrays: a growing std::vector moves its elements only if
	// that cannot throw, and copies them otherwise.
	TArray(TArray&&) noexcept = default;
	TArray& operator=(const TArray&) = default;
	TArray& operator=(TArray&& Other) noexcept = default;
	TArray& operator=(std::initializer_list<ElementType> Init) { Data.assign(Init.begin(), Init.end()); return *this; }

	int32 Num() const { return (int32)Data.size(); }
	int32 Max() const { return (int32)Data.capacity(); }
	bool IsEmpty() const { return Data.empty(); }
	bool IsValidIndex(int32 Index) const { return Index >= 0 && Index < Num(); }
	// Counts capacity, not elements: 3 elements of 8 bytes in a buffer with room for 4 give 32.
	SIZE_T GetAllocatedSize() const { return Data.capacity() * sizeof(ElementType); }
	static constexpr SIZE_T GetTypeSize() { return sizeof(ElementType); }

	ElementType* GetData() { return reinterpret_cast<ElementType*>(Data.data()); }
	const ElementType* GetData() const { return reinterpret_cast<const ElementType*>(Data.data()); }

	// The check comes before the cast, because a negative index turned into SIZE_T would become a
	// huge offset.
	ElementType& operator[](int32 Index) { RangeCheck(Index); return Data[(SIZE_T)Index]; }
	const ElementType& operator[](int32 Index) const { RangeCheck(Index); return Data[(SIZE_T)Index]; }
	// Counts back from the end: with 5 elements, Last(1) is index 3. On an empty array the index
	// becomes -1 and fails the range check.
	ElementType& Last(int32 IndexFromTheEnd = 0) { return (*this)[Num() - 1 - IndexFromTheEnd]; }
	const ElementType& Last(int32 IndexFromTheEnd = 0) const { return (*this)[Num() - 1 - IndexFromTheEnd]; }
	ElementType& Top() { return Last(); }
	const ElementType& Top() const { return Last(); }

	int32 Add(const ElementType& Item) { Data.push_back(Item); return Num() - 1; }
	int32 Add(ElementType&& Item) { Data.push_back(MoveTemp(Item)); return Num() - 1; }
	ElementType& Add_GetRef(const ElementType& Item) { Data.push_back(Item); return Data.back(); }
	ElementType& Add_GetRef(ElementType&& Item) { Data.push_back(MoveTemp(Item)); return Data.back(); }
	template <typename... ArgTypes>
	int32 Emplace(ArgTypes&&... Args) { Data.emplace_back(Forward<ArgTypes>(Args)...); return Num() - 1; }
	template <typename... ArgTypes>
	ElementType& Emplace_GetRef(ArgTypes&&... Args) { return Data.emplace_back(Forward<ArgTypes>(Args)...); }
	// Index must lie in 0 .. Num(), where Num() appends; later elements move up by one.
	template <typename... ArgTypes>
	void EmplaceAt(int32 Index, ArgTypes&&... Args) { Data.emplace(Data.begin() + Index, Forward<ArgTypes>(Args)...); }
	// Scans the whole array before adding, so filling a large array this way takes quadratic time.
	// A duplicate changes nothing and yields the index of the first equal element.
	int32 AddUnique(const ElementType& Item) { const int32 Index = Find(Item); return Index != INDEX_NONE ? Index : Add(Item); }
	int32 AddUnique(ElementType&& Item) { const int32 Index = Find(Item); return Index != INDEX_NONE ? Index : Add(MoveTemp(Item)); }
	// The old count is read before the resize, since it is the index of the first new element:
	// with 3 elements, AddDefaulted(2) returns 3 and leaves 5. New elements are value-initialized,
	// so plain numbers start at 0.
	int32 AddDefaulted(int32 Count = 1) { const int32 First = Num(); Data.resize(Data.size() + (SIZE_T)Count); return First; }
	ElementType& AddDefaulted_GetRef() { Data.emplace_back(); return Data.back(); }
	// Fills with copies of ElementType() rather than raw zero bytes, so a class type gets its
	// default-constructed state.
	int32 AddZeroed(int32 Count = 1) { const int32 First = Num(); Data.resize(Data.size() + (SIZE_T)Count, ElementType()); return First; }
	int32 AddUninitialized(int32 Count = 1) { return AddDefaulted(Count); }
	void Push(const ElementType& Item) { Add(Item); }
	void Push(ElementType&& Item) { Add(MoveTemp(Item)); }
	ElementType Pop(bool bAllowShrinking = false)
	{
		check(Num() > 0);
		// The value is moved out first because pop_back destroys the element. Capacity stays as it
		// was, whatever bAllowShrinking says.
		ElementType Result = MoveTemp(Data.back());
		Data.pop_back();
		return Result;
	}

	// Other must be a different array: a vector cannot insert a range of its own elements.
	template <typename OtherAllocator>
	void Append(const TArray<ElementType, OtherAllocator>& Other) { Data.insert(Data.end(), Other.begin(), Other.end()); }
	void Append(TArray&& Other)
	{
		// An empty target takes over the other buffer whole instead of moving elements one by one;
		// any capacity it had reserved is given up.
		if (Data.empty()) { Data = MoveTemp(Other.Data); return; }
		Data.insert(Data.end(), std::make_move_iterator(Other.Data.begin()), std::make_move_iterator(Other.Data.end()));
		// The moved-from elements are still counted in Other until this clears them.
		Other.Data.clear();
	}
	void Append(const ElementType* Ptr, int32 Count) { Data.insert(Data.end(), Ptr, Ptr + Count); }
	void Append(std::initializer_list<ElementType> Init) { Data.insert(Data.end(), Init.begin(), Init.end()); }
	TArray& operator+=(const TArray& Other) { Append(Other); return *this; }

	// Index may equal Num(), which appends. Anything from Index on shifts up by one, so inserting
	// near the front of a long array is slow.
	int32 Insert(const ElementType& Item, int32 Index) { check(Index >= 0 && Index <= Num()); Data.insert(Data.begin() + Index, Item); return Index; }
	int32 Insert(ElementType&& Item, int32 Index) { check(Index >= 0 && Index <= Num()); Data.insert(Data.begin() + Index, MoveTemp(Item)); return Index; }
	int32 Insert(const TArray& Items, int32 Index) { check(Index >= 0 && Index <= Num()); Data.insert(Data.begin() + Index, Items.begin(), Items.end()); return Index; }
	void InsertDefaulted(int32 Index, int32 Count = 1) { Data.insert(Data.begin() + Index, (SIZE_T)Count, ElementType()); }

	// Keeps the order by shifting later elements down. A Count of 0 removes nothing, and the
	// capacity is kept even when bAllowShrinking is true.
	void RemoveAt(int32 Index, int32 Count = 1, bool bAllowShrinking = true)
	{
		check(Count >= 0 && Index >= 0 && Index + Count <= Num());
		Data.erase(Data.begin() + Index, Data.begin() + Index + Count);
	}
	void RemoveAtSwap(int32 Index, int32 Count = 1, bool bAllowShrinking = true)
	{
		check(Count >= 0 && Index >= 0 && Index + Count <= Num());
		for (int32 I = 0; I < Count; ++I)
		{
			const int32 Target = Index + I;
			const int32 LastIndex = Num() - 1;
			if (Target != LastIndex) { Data[(SIZE_T)Target] = MoveTemp(Data[(SIZE_T)LastIndex]); }
			Data.pop_back();
		}
	}
	// Removes every equal element, keeps the order of the rest and returns how many went:
	// Remove(2) on 2, 5, 2 leaves 5 and returns 2. Item must not refer to an element of this
	// array, since elements are moved while it is still being compared.
	template <typename OtherType>
	int32 Remove(const OtherType& Item)
	{
		const SIZE_T Before = Data.size();
		Data.erase(std::remove_if(Data.begin(), Data.end(), [&Item](const ElementType& E) { return E == Item; }), Data.end());
		return (int32)(Before - Data.size());
	}
	// Removes only the first match. The index is settled before anything moves, so here Item may
	// be an element of the array.
	template <typename OtherType>
	int32 RemoveSingle(const OtherType& Item)
	{
		const int32 Index = IndexOfByKey(Item);
		if (Index == INDEX_NONE) { return 0; }
		RemoveAt(Index);
		return 1;
	}
	// Same work as Remove, so the order survives here too.
	template <typename OtherType>
	int32 RemoveSwap(const OtherType& Item) { return Remove(Item); }
	template <typename PredicateType>
	int32 RemoveAll(const PredicateType& Predicate)
	{
		const SIZE_T Before = Data.size();
		// The lambda's parameter type turns a stored FArrayBool back into a bool before the
		// predicate sees it.
		Data.erase(std::remove_if(Data.begin(), Data.end(), [&Predicate](const ElementType& E) { return Predicate(E); }), Data.end());
		return (int32)(Before - Data.size());
	}
	template <typename PredicateType>
	int32 RemoveAllSwap(const PredicateType& Predicate) { return RemoveAll(Predicate); }

	// With no slack this asks the vector to give its memory back, whereas Reset keeps the buffer
	// for refilling. With slack the old buffer stays if it is already larger: Empty(8) on a
	// capacity of 100 keeps 100.
	void Empty(int32 Slack = 0) { Data.clear(); if (Slack <= 0) { Data.shrink_to_fit(); } else { Data.reserve((SIZE_T)Slack); } }
	void Reset(int32 NewSize = 0) { Data.clear(); if (NewSize > 0) { Data.reserve((SIZE_T)NewSize); } }
	// Count is the total wanted, not an addition: with 10 elements, Reserve(15) makes room for 5
	// more. The guard keeps a negative count from turning into a huge size.
	void Reserve(int32 Count) { if (Count > 0) { Data.reserve((SIZE_T)Count); } }
	void Shrink() { Data.shrink_to_fit(); }
	// Shrinking destroys the tail but keeps the capacity; growing value-initializes the new
	// elements.
	void SetNum(int32 NewNum, bool bAllowShrinking = true) { check(NewNum >= 0); Data.resize((SIZE_T)NewNum); }
	void SetNumZeroed(int32 NewNum, bool bAllowShrinking = true) { check(NewNum >= 0); Data.resize((SIZE_T)NewNum, ElementType()); }
	void SetNumUninitialized(int32 NewNum, bool bAllowShrinking = true) { SetNum(NewNum); }
	void Init(const ElementType& Value, int32 Count) { Data.assign((SIZE_T)Count, Value); }

	template <typename OtherType>
	int32 Find(const OtherType& Item) const { return IndexOfByKey(Item); }
	template <typename OtherType>
	bool Find(const OtherType& Item, int32& OutIndex) const { OutIndex = IndexOfByKey(Item); return OutIndex != INDEX_NONE; }
	// Walks down from the end with a signed index, so the loop stops at -1 and an empty array is
	// never read.
	template <typename OtherType>
	int32 FindLast(const OtherType& Item) const
	{
		for (int32 Index = Num() - 1; Index >= 0; --Index) { if (Data[(SIZE_T)Index] == Item) { return Index; } }
		return INDEX_NONE;
	}
	template <typename OtherType>
	bool FindLast(const OtherType& Item, int32& OutIndex) const { OutIndex = FindLast(Item); return OutIndex != INDEX_NONE; }
	// Linear search for the first match. The key may be of another type, provided an element can
	// be compared to it with ==, such as a struct compared to its id.
	template <typename OtherType>
	int32 IndexOfByKey(const OtherType& Key) const
	{
		for (int32 Index = 0; Index < Num(); ++Index) { if (Data[(SIZE_T)Index] == Key) { return Index; } }
		return INDEX_NONE;
	}
	template <typename PredicateType>
	int32 IndexOfByPredicate(const PredicateType& Predicate) const
	{
		for (int32 Index = 0; Index < Num(); ++Index) { if (Predicate(Data[(SIZE_T)Index])) { return Index; } }
		return INDEX_NONE;
	}
	template <typename PredicateType>
	int32 FindLastByPredicate(const PredicateType& Predicate) const
	{
		for (int32 Index = Num() - 1; Index >= 0; --Index) { if (Predicate(Data[(SIZE_T)Index])) { return Index; } }
		return INDEX_NONE;
	}
	template <typename OtherType>
	ElementType* FindByKey(const OtherType& Key) { const int32 I = IndexOfByKey(Key); return I == INDEX_NONE ? nullptr : GetData() + I; }
	template <typename OtherType>
	const ElementType* FindByKey(const OtherType& Key) const { const int32 I = IndexOfByKey(Key); return I == INDEX_NONE ? nullptr : GetData() + I; }
	template <typename PredicateType>
	ElementType* FindByPredicate(const PredicateType& Predicate) { const int32 I = IndexOfByPredicate(Predicate); return I == INDEX_NONE ? nullptr : GetData() + I; }
	template <typename PredicateType>
	const ElementType* FindByPredicate(const PredicateType& Predicate) const { const int32 I = IndexOfByPredicate(Predicate); return I == INDEX_NONE ? nullptr : GetData() + I; }
	template <typename OtherType>
	bool Contains(const OtherType& Item) const { return IndexOfByKey(Item) != INDEX_NONE; }
	template <typename PredicateType>
	bool ContainsByPredicate(const PredicateType& Predicate) const { return IndexOfByPredicate(Predicate) != INDEX_NONE; }
	template <typename PredicateType>
	TArray FilterByPredicate(const PredicateType& Predicate) const
	{
		TArray Result;
		for (const ElementType& Item : Data) { if (Predicate(Item)) { Result.Add(Item); } }
		return Result;
	}

	// Goes through the dereferencing wrapper, so pointers to comparable objects are ordered by
	// those objects. Equal elements may change places; StableSort keeps them in order.
	void Sort() { std::sort(Data.begin(), Data.end(), [](const ElementType& A, const ElementType& B) { return UE::Core::Private::TDereferenceWrapper<std::less<>>{std::less<>()}(A, B); }); }
	// Predicate must be a strict ordering that returns false for equal elements, as std::sort
	// requires.
	template <typename PredicateType>
	void Sort(const PredicateType& Predicate) { std::sort(Data.begin(), Data.end(), UE::Core::Private::TDereferenceWrapper<PredicateType>{Predicate}); }
	// Compares the elements themselves with <, without the dereferencing wrapper.
	void StableSort() { std::stable_sort(Data.begin(), Data.end(), [](const ElementType& A, const ElementType& B) { return A < B; }); }
	template <typename PredicateType>
	void StableSort(const PredicateType& Predicate) { std::stable_sort(Data.begin(), Data.end(), UE::Core::Private::TDereferenceWrapper<PredicateType>{Predicate}); }
	void Swap(int32 A, int32 B) { RangeCheck(A); RangeCheck(B); std::swap(Data[(SIZE_T)A], Data[(SIZE_T)B]); }

	// These are the vector's own iterators, so a loop over TArray<bool> with auto& sees
	// FArrayBool, while bool or bool& works through the conversions.
	iterator begin() { return Data.begin(); }
	iterator end() { return Data.end(); }
	const_iterator begin() const { return Data.begin(); }
	const_iterator end() const { return Data.end(); }

	bool operator==(const TArray& Other) const { return Data == Other.Data; }
	bool operator!=(const TArray& Other) const { return !(*this == Other); }

	/** The underlying vector, for the stand-in's own code only. */
	StorageType& GetStdVector() { return Data; }
	const StorageType& GetStdVector() const { return Data; }

private:
	void RangeCheck(int32 Index) const
	{
		if (UNLIKELY(Index < 0 || Index >= Num())) { UE::Core::Private::ArrayIndexOutOfBounds(Index, Num()); }
	}

	StorageType Data;
};

// Folds the element hashes in array order starting from 0, so equal arrays hash alike and an empty
// one gives 0.
template <typename ElementType, typename Allocator>
uint32 GetTypeHash(const TArray<ElementType, Allocator>& Array)
{
	uint32 Hash = 0;
	for (const ElementType& Item : Array) { Hash = HashCombine(Hash, GetTypeHash(Item)); }
	return Hash;
}

// Only a tag: TArray<int32, TInlineAllocator<8>> still keeps its elements in a std::vector, and N
// reserves nothing.
template <int32 N>
class TInlineAllocator {};
using FDefaultAllocator = void;
