// TSet: a hash set that iterates in insertion order (see SparseArray.h).
#pragma once

#include "Containers/Array.h"
#include "Containers/SparseArray.h"

namespace UE::Core::Private
{
	// Wraps the slot table as a set in which each element is its own key, so lookups hash and
	// compare the whole element. Additions go through Emplace, which searches for an equal element
	// first; the table below would accept duplicates, so this search is what keeps them out. An
	// FSetElementId is a bare slot number: it survives other additions and removals, but Sort and
	// Compact move the elements to new slots.
	struct FSetKeyFuncs
	{
		template <typename ElementType>
		static const ElementType& GetKey(const ElementType& Element) { return Element; }
	};
}

/** Identifies an element of a set by its slot. */
class FSetElementId
{
public:
	FSetElementId() = default;
	static FSetElementId FromInteger(int32 Integer) { FSetElementId Id; Id.Index = Integer; return Id; }
	// Tells only that the id was set. A removed element's slot is reused, so an old id may be out
	// of range, name a hole or name another element.
	bool IsValidId() const { return Index != INDEX_NONE; }
	int32 AsInteger() const { return Index; }
	bool operator==(const FSetElementId& Other) const { return Index == Other.Index; }

private:
	int32 Index = INDEX_NONE;
};

template <typename InElementType, typename KeyFuncs = void, typename Allocator = void>
class TSet
{
	using TableType = UE::Core::Private::TSparseHashTable<InElementType, InElementType, UE::Core::Private::FSetKeyFuncs>;

public:
	using ElementType = InElementType;

	class TIterator : public UE::Core::Private::TSparseIterator<TableType, ElementType>
	{
		using Super = UE::Core::Private::TSparseIterator<TableType, ElementType>;
	public:
		using Super::Super;
		FSetElementId GetId() const { return FSetElementId::FromInteger(this->GetIndex()); }
		// Leaves the iterator on the hole, so advance it before reading again. Removing the last
		// element clears the table, which turns the iterator's bool test false.
		void RemoveCurrent() { this->RemoveCurrentSlot(); }
	};
	using TConstIterator = UE::Core::Private::TSparseIterator<const TableType, const ElementType>;

	TSet() = default;
	TSet(std::initializer_list<ElementType> Init) { for (const ElementType& Item : Init) { Add(Item); } }
	explicit TSet(const TArray<ElementType>& Items) { Append(Items); }

	FSetElementId Add(const ElementType& Item, bool* bIsAlreadyInSetPtr = nullptr) { return Emplace(Item, bIsAlreadyInSetPtr); }
	FSetElementId Add(ElementType&& Item, bool* bIsAlreadyInSetPtr = nullptr) { return Emplace(MoveTemp(Item), bIsAlreadyInSetPtr); }
	template <typename ArgType>
	FSetElementId Emplace(ArgType&& Arg, bool* bIsAlreadyInSetPtr = nullptr)
	{
		// Built before the search because the element is the key; a moved argument is therefore
		// consumed even when an equal element exists.
		ElementType Item(Forward<ArgType>(Arg));
		// Stays unset while the table is small enough to be scanned; EmplaceHashed then works out
		// the hash itself if it needs one.
		std::optional<uint32> Hash;
		const int32 Existing = Table.FindIndexAndHash(Item, Hash);
		if (bIsAlreadyInSetPtr) { *bIsAlreadyInSetPtr = Existing != INDEX_NONE; }
		if (Existing != INDEX_NONE)
		{
			// The engine replaces the stored element with the new one.
			Table.At(Existing) = MoveTemp(Item);
			// The slot, the count and the iteration position stay as they were. Adding "ABC" to an
			// FString set of "abc", "def" gives "ABC", "def".
			return FSetElementId::FromInteger(Existing);
		}
		return FSetElementId::FromInteger(Table.EmplaceHashed(Hash, MoveTemp(Item)));
	}
	void Append(const TArray<ElementType>& Items) { for (const ElementType& Item : Items) { Add(Item); } }
	void Append(const TSet& Other) { for (const ElementType& Item : Other) { Add(Item); } }
	void Append(std::initializer_list<ElementType> Items) { for (const ElementType& Item : Items) { Add(Item); } }

	template <typename K>
	bool Contains(const K& Key) const { return Table.FindIndex(Key) != INDEX_NONE; }
	// The pointer goes stale when the slot storage grows or the element is removed. Don't change
	// the element in a way that alters its hash or equality, or the index can no longer find it.
	template <typename K>
	ElementType* Find(const K& Key) { const int32 Slot = Table.FindIndex(Key); return Slot == INDEX_NONE ? nullptr : &Table.At(Slot); }
	template <typename K>
	const ElementType* Find(const K& Key) const { const int32 Slot = Table.FindIndex(Key); return Slot == INDEX_NONE ? nullptr : &Table.At(Slot); }
	template <typename K>
	FSetElementId FindId(const K& Key) const { return FSetElementId::FromInteger(Table.FindIndex(Key)); }
	template <typename K>
	int32 Remove(const K& Key)
	{
		const int32 Slot = Table.FindIndex(Key);
		if (Slot == INDEX_NONE) { return 0; }
		Table.RemoveAt(Slot);
		return 1;
	}
	// An id that names no element is ignored here, while operator[] trips a check on it.
	void Remove(FSetElementId Id) { if (Table.IsValidIndex(Id.AsInteger())) { Table.RemoveAt(Id.AsInteger()); } }
	ElementType& operator[](FSetElementId Id) { return Table.At(Id.AsInteger()); }
	const ElementType& operator[](FSetElementId Id) const { return Table.At(Id.AsInteger()); }
	bool IsValidId(FSetElementId Id) const { return Table.IsValidIndex(Id.AsInteger()); }

	int32 Num() const { return Table.Num(); }
	bool IsEmpty() const { return Table.Num() == 0; }
	void Empty(int32 ExpectedNumElements = 0) { Table.Empty(); Table.Reserve(ExpectedNumElements); }
	void Reset() { Table.Empty(); }
	void Reserve(int32 Number) { Table.Reserve(Number); }
	void Shrink() {}
	// Closes the holes: slots A, hole, C become A, C in slots 0 and 1.
	void Compact() { Rebuild(Table.TakeAll()); }

	TArray<ElementType> Array() const
	{
		TArray<ElementType> Out;
		Out.Reserve(Num());
		for (const ElementType& Item : *this) { Out.Add(Item); }
		return Out;
	}

	TSet Intersect(const TSet& Other) const
	{
		TSet Result;
		for (const ElementType& Item : *this) { if (Other.Contains(Item)) { Result.Add(Item); } }
		return Result;
	}
	TSet Union(const TSet& Other) const
	{
		// For elements in both sets the result has this set's position but Other's copy, since
		// Append replaces equal elements.
		TSet Result = *this;
		Result.Append(Other);
		return Result;
	}
	TSet Difference(const TSet& Other) const
	{
		TSet Result;
		for (const ElementType& Item : *this) { if (!Other.Contains(Item)) { Result.Add(Item); } }
		return Result;
	}
	bool Includes(const TSet& Other) const
	{
		for (const ElementType& Item : Other) { if (!Contains(Item)) { return false; } }
		return true;
	}

	template <typename PredicateType>
	void Sort(const PredicateType& Predicate)
	{
		std::vector<ElementType> All = Table.TakeAll();
		std::stable_sort(All.begin(), All.end(), Predicate);
		Rebuild(MoveTemp(All));
	}
	template <typename PredicateType>
	void StableSort(const PredicateType& Predicate) { Sort(Predicate); }

	TIterator CreateIterator() { return TIterator(Table, 0); }
	TConstIterator CreateConstIterator() const { return TConstIterator(Table, 0); }
	TIterator begin() { return TIterator(Table, 0); }
	TIterator end() { return TIterator(Table, Table.GetMaxIndex()); }
	TConstIterator begin() const { return TConstIterator(Table, 0); }
	TConstIterator end() const { return TConstIterator(Table, Table.GetMaxIndex()); }

	// Equal counts and one-way inclusion are enough because neither set holds duplicates. Order is
	// ignored: {1, 2} equals {2, 1}.
	bool operator==(const TSet& Other) const { return Num() == Other.Num() && Includes(Other); }
	bool operator!=(const TSet& Other) const { return !(*this == Other); }

private:
	// All must hold no duplicates, as Table.Emplace doesn't look for them. Emptying first drops
	// the free slots, so the elements land in slots 0, 1, 2 in the order given.
	void Rebuild(std::vector<ElementType>&& All)
	{
		Table.Empty();
		Table.Reserve((int32)All.size());
		for (ElementType& Item : All) { Table.Emplace(MoveTemp(Item)); }
	}

	TableType Table;
};
