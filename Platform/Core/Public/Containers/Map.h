// TMap and TMultiMap: hash maps that iterate in insertion order (see SparseArray.h).
#pragma once

#include "Containers/Array.h"
#include "Containers/Set.h"
#include "Containers/SparseArray.h"
#include "Templates/Tuple.h"

namespace UE::Core::Private
{
	// Shows the hash table where the key sits in a stored pair; it returns a reference, so lookups
	// copy no key.
	struct FPairKeyFuncs
	{
		template <typename PairType>
		static const auto& GetKey(const PairType& Pair) { return Pair.Key; }
	};

	// Shared base of both maps. Lookups turn a key into a slot of Table, with INDEX_NONE for a
	// missing key, and results point straight into that slot. bMulti only changes how GetKeys
	// treats repeated keys; whether keys can repeat depends on how the derived class adds pairs.
	template <typename KeyType, typename ValueType, bool bMulti>
	class TMapBase
	{
	protected:
		using PairType = TPair<KeyType, ValueType>;
		using TableType = TSparseHashTable<PairType, KeyType, FPairKeyFuncs>;

	public:
		using KeyInitType = const KeyType&;
		using ElementType = PairType;

		class TIterator : public TSparseIterator<TableType, PairType>
		{
			using Super = TSparseIterator<TableType, PairType>;
		public:
			using Super::Super;
			// Const because the pair was placed by the hash of this key; changing it in place
			// would make the pair impossible to find.
			const KeyType& Key() const { return (**this).Key; }
			ValueType& Value() const { return (**this).Value; }
			void RemoveCurrent() { this->RemoveCurrentSlot(); }
		};
		class TConstIterator : public TSparseIterator<const TableType, const PairType>
		{
			using Super = TSparseIterator<const TableType, const PairType>;
		public:
			using Super::Super;
			const KeyType& Key() const { return (**this).Key; }
			const ValueType& Value() const { return (**this).Value; }
		};

		int32 Num() const { return Table.Num(); }
		bool IsEmpty() const { return Table.Num() == 0; }
		void Empty(int32 ExpectedNumElements = 0) { Table.Empty(); Table.Reserve(ExpectedNumElements); }
		void Reset() { Table.Empty(); }
		void Reserve(int32 Number) { Table.Reserve(Number); }
		// Has no effect; Compact is the call that rebuilds the table.
		void Shrink() {}
		// Takes the pairs out and emplaces them again, so pointers to values and slot numbers from
		// before are no longer valid.
		void Compact() { Rebuild(Table.TakeAll()); }

		template <typename K>
		bool Contains(const K& Key) const { return Table.FindIndex(Key) != INDEX_NONE; }

		// Null when the key is missing. The pointer leads into the table, so don't keep it across
		// changes to the map.
		template <typename K>
		ValueType* Find(const K& Key) { const int32 Slot = Table.FindIndex(Key); return Slot == INDEX_NONE ? nullptr : &Table.At(Slot).Value; }
		template <typename K>
		const ValueType* Find(const K& Key) const { const int32 Slot = Table.FindIndex(Key); return Slot == INDEX_NONE ? nullptr : &Table.At(Slot).Value; }
		// For keys that must be present: a missing one fails the check. Use Find or FindRef where
		// absence is normal.
		template <typename K>
		ValueType& FindChecked(const K& Key) { ValueType* Value = Find(Key); check(Value); return *Value; }
		template <typename K>
		const ValueType& FindChecked(const K& Key) const { const ValueType* Value = Find(Key); check(Value); return *Value; }
		// Returns a copy, and ValueType() for a missing key, so a stored 0 or null looks the same
		// as no entry.
		template <typename K>
		ValueType FindRef(const K& Key) const { const ValueType* Value = Find(Key); return Value ? *Value : ValueType(); }
		template <typename K>
		ValueType FindRef(const K& Key, const ValueType& Default) const { const ValueType* Value = Find(Key); return Value ? *Value : Default; }
		// Searches by value, which the hash cannot help with: it walks the pairs and returns the
		// first match in iteration order.
		const KeyType* FindKey(const ValueType& Value) const
		{
			for (const PairType& Pair : *this) { if (Pair.Value == Value) { return &Pair.Key; } }
			return nullptr;
		}

		template <typename K>
		int32 Remove(const K& Key)
		{
			int32 Removed = 0;
			// Looks the key up again after each removal until none is left. With three pairs under
			// one key, the fourth lookup ends the loop and 3 is returned; a TMap gives 0 or 1. Key
			// is read after a removal, so it must not refer to a key stored in this map.
			for (int32 Slot = Table.FindIndex(Key); Slot != INDEX_NONE; Slot = Table.FindIndex(Key))
			{
				Table.RemoveAt(Slot);
				++Removed;
			}
			return Removed;
		}
		template <typename K>
		bool RemoveAndCopyValue(const K& Key, ValueType& OutValue)
		{
			const int32 Slot = Table.FindIndex(Key);
			if (Slot == INDEX_NONE) { return false; }
			// The value has to be moved out before RemoveAt gives up the slot. When the key is
			// missing, OutValue is left untouched.
			OutValue = MoveTemp(Table.At(Slot).Value);
			Table.RemoveAt(Slot);
			return true;
		}
		template <typename K>
		ValueType FindAndRemoveChecked(const K& Key)
		{
			const int32 Slot = Table.FindIndex(Key);
			check(Slot != INDEX_NONE);
			ValueType Value = MoveTemp(Table.At(Slot).Value);
			Table.RemoveAt(Slot);
			return Value;
		}

		// Lists each key once, in order of first appearance. A multimap holding A:1, B:2, A:3
		// gives A, B and returns 2, while GenerateKeyArray gives A, B, A. Keys of a TMap cannot
		// repeat, so Seen is skipped there.
		int32 GetKeys(TArray<KeyType>& OutKeys) const
		{
			OutKeys.Reset();
			TSet<KeyType> Seen;
			for (const PairType& Pair : *this)
			{
				if (!bMulti || !Seen.Contains(Pair.Key)) { OutKeys.Add(Pair.Key); if (bMulti) { Seen.Add(Pair.Key); } }
			}
			return OutKeys.Num();
		}
		int32 GetKeys(TSet<KeyType>& OutKeys) const
		{
			OutKeys.Reset();
			for (const PairType& Pair : *this) { OutKeys.Add(Pair.Key); }
			return OutKeys.Num();
		}
		// One entry per pair, repeats included, so it lines up index by index with
		// GenerateValueArray as long as the map is unchanged in between.
		void GenerateKeyArray(TArray<KeyType>& OutArray) const
		{
			OutArray.Reset();
			for (const PairType& Pair : *this) { OutArray.Add(Pair.Key); }
		}
		void GenerateValueArray(TArray<ValueType>& OutArray) const
		{
			OutArray.Reset();
			for (const PairType& Pair : *this) { OutArray.Add(Pair.Value); }
		}

		// Iteration follows insertion order, so sorting means taking the pairs out and inserting
		// them again in sorted order. Pairs added later are not sorted in. The predicate gets the
		// keys as they are: pointer keys are not dereferenced as in TArray::Sort.
		template <typename PredicateType>
		void KeySort(const PredicateType& Predicate)
		{
			std::vector<PairType> All = Table.TakeAll();
			std::stable_sort(All.begin(), All.end(), [&Predicate](const PairType& A, const PairType& B) { return Predicate(A.Key, B.Key); });
			Rebuild(MoveTemp(All));
		}
		template <typename PredicateType>
		void ValueSort(const PredicateType& Predicate)
		{
			std::vector<PairType> All = Table.TakeAll();
			std::stable_sort(All.begin(), All.end(), [&Predicate](const PairType& A, const PairType& B) { return Predicate(A.Value, B.Value); });
			Rebuild(MoveTemp(All));
		}
		// KeySort already uses a stable sort, so equal keys keep their order either way.
		template <typename PredicateType>
		void KeyStableSort(const PredicateType& Predicate) { KeySort(Predicate); }
		template <typename PredicateType>
		void ValueStableSort(const PredicateType& Predicate) { ValueSort(Predicate); }

		TIterator CreateIterator() { return TIterator(Table, 0); }
		TConstIterator CreateConstIterator() const { return TConstIterator(Table, 0); }
		TIterator begin() { return TIterator(Table, 0); }
		// The end is a slot number rather than a count, so Num() cannot stand in for
		// GetMaxIndex().
		TIterator end() { return TIterator(Table, Table.GetMaxIndex()); }
		TConstIterator begin() const { return TConstIterator(Table, 0); }
		TConstIterator end() const { return TConstIterator(Table, Table.GetMaxIndex()); }

		bool OrderIndependentCompareEqual(const TMapBase& Other) const
		{
			// With unique keys, equal counts make a one-way comparison enough: if each pair here
			// is found in Other, Other has no room for an extra one.
			if (Num() != Other.Num()) { return false; }
			for (const PairType& Pair : *this)
			{
				const ValueType* OtherValue = Other.Find(Pair.Key);
				if (!OtherValue || !(*OtherValue == Pair.Value)) { return false; }
			}
			return true;
		}

	protected:
		// Emplace does no lookup, so repeated keys of a multimap survive the rebuild. Reserving
		// first avoids growing the table step by step.
		void Rebuild(std::vector<PairType>&& All)
		{
			Table.Empty();
			Table.Reserve((int32)All.size());
			for (PairType& Pair : All) { Table.Emplace(MoveTemp(Pair)); }
		}

		TableType Table;
	};
}

// Keeps one pair per key by looking the key up before each insertion. SetAllocator and KeyFuncs
// are not passed on to the base, so they change neither storage nor key comparison.
template <typename KeyType, typename ValueType, typename SetAllocator = void, typename KeyFuncs = void>
class TMap : public UE::Core::Private::TMapBase<KeyType, ValueType, false>
{
	using Super = UE::Core::Private::TMapBase<KeyType, ValueType, false>;
	using typename Super::PairType;

public:
	TMap() = default;
	// A repeated key keeps its first place but takes the last value: A:1, B:2, A:3 becomes A:3,
	// B:2.
	TMap(std::initializer_list<TPair<KeyType, ValueType>> Init) { for (const auto& Pair : Init) { Add(Pair.Key, Pair.Value); } }

	/** Sets the value of a key; an existing key keeps its place in the order. */
	template <typename K, typename V>
	ValueType& Add(K&& Key, V&& Value)
	{
		// Carries the hash from the lookup to EmplaceHashed, so a new key need not be hashed
		// again.
		std::optional<uint32> Hash;
		const int32 Slot = this->Table.FindIndexAndHash(Key, Hash);
		if (Slot != INDEX_NONE)
		{
			ValueType& Existing = this->Table.At(Slot).Value;
			Existing = Forward<V>(Value);
			return Existing;
		}
		// The key is made before the value is moved: the key may live inside the value.
		KeyType NewKey(Forward<K>(Key));
		// The new value is built before the table is touched, so Value may refer to a value
		// already in this map.
		return this->Table.At(this->Table.EmplaceHashed(Hash, MoveTemp(NewKey), ValueType(Forward<V>(Value)))).Value;
	}
	// Resets the value of an existing key to ValueType(); FindOrAdd leaves it alone.
	template <typename K>
	ValueType& Add(K&& Key) { return Add(Forward<K>(Key), ValueType()); }
	ValueType& Add(const TPair<KeyType, ValueType>& Pair) { return Add(Pair.Key, Pair.Value); }
	template <typename K, typename V>
	ValueType& Emplace(K&& Key, V&& Value) { return Add(Forward<K>(Key), Forward<V>(Value)); }
	template <typename K>
	ValueType& Emplace(K&& Key) { return Add(Forward<K>(Key), ValueType()); }

	// An existing value is returned untouched and a new one starts as ValueType(), so a counter
	// can be raised directly: the first ++ gives 1.
	template <typename K>
	ValueType& FindOrAdd(K&& Key)
	{
		std::optional<uint32> Hash;
		const int32 Slot = this->Table.FindIndexAndHash(Key, Hash);
		if (Slot != INDEX_NONE) { return this->Table.At(Slot).Value; }
		return this->Table.At(this->Table.EmplaceHashed(Hash, KeyType(Forward<K>(Key)), ValueType())).Value;
	}
	// Value is used only when the key is new; it never overwrites.
	template <typename K, typename V>
	ValueType& FindOrAdd(K&& Key, V&& Value)
	{
		std::optional<uint32> Hash;
		const int32 Slot = this->Table.FindIndexAndHash(Key, Hash);
		if (Slot != INDEX_NONE) { return this->Table.At(Slot).Value; }
		return this->Table.At(this->Table.EmplaceHashed(Hash, KeyType(Forward<K>(Key)), ValueType(Forward<V>(Value)))).Value;
	}

	// On shared keys the values from Other win but the places here stay; new keys follow at the
	// end in Other's order.
	void Append(const TMap& Other) { for (const PairType& Pair : Other) { Add(Pair.Key, Pair.Value); } }
	// Keys are copied and values moved, so Other is emptied rather than left with moved-from
	// values.
	void Append(TMap&& Other) { for (PairType& Pair : Other) { Add(Pair.Key, MoveTemp(Pair.Value)); } Other.Empty(); }

	// Unlike std::map, this never inserts: a missing key fails the check in FindChecked.
	template <typename K>
	ValueType& operator[](const K& Key) { return this->FindChecked(Key); }
	template <typename K>
	const ValueType& operator[](const K& Key) const { return this->FindChecked(Key); }

	template <typename PredicateType>
	TMap FilterByPredicate(const PredicateType& Predicate) const
	{
		TMap Result;
		for (const PairType& Pair : *this) { if (Predicate(Pair)) { Result.Add(Pair.Key, Pair.Value); } }
		return Result;
	}

	bool operator==(const TMap& Other) const { return this->OrderIndependentCompareEqual(Other); }
	bool operator!=(const TMap& Other) const { return !(*this == Other); }
};

// Adds pairs without looking for the key first, so one key can hold several values, even equal
// ones. Find from the base returns just one of them; use MultiFind for all.
template <typename KeyType, typename ValueType, typename SetAllocator = void, typename KeyFuncs = void>
class TMultiMap : public UE::Core::Private::TMapBase<KeyType, ValueType, true>
{
	using Super = UE::Core::Private::TMapBase<KeyType, ValueType, true>;
	using typename Super::PairType;

public:
	template <typename K, typename V>
	ValueType& Add(K&& Key, V&& Value)
	{
		return this->Table.At(this->Table.Emplace(KeyType(Forward<K>(Key)), ValueType(Forward<V>(Value)))).Value;
	}
	// Skips only an exact pair: with A:1 present, adding A:2 still makes a second entry.
	template <typename K, typename V>
	ValueType& AddUnique(K&& Key, V&& Value)
	{
		if (ValueType* Existing = FindPair(Key, Value)) { return *Existing; }
		return Add(Forward<K>(Key), Forward<V>(Value));
	}
	template <typename K, typename V>
	ValueType& Emplace(K&& Key, V&& Value) { return Add(Forward<K>(Key), Forward<V>(Value)); }

	// Appends to OutValues without clearing it. The order is that in which ForEachIndexOfKey
	// visits the slots, and bMaintainOrder does not affect it.
	template <typename K>
	void MultiFind(const K& Key, TArray<ValueType>& OutValues, bool bMaintainOrder = false) const
	{
		this->Table.ForEachIndexOfKey(Key, [&](int32 Slot) { OutValues.Add(this->Table.At(Slot).Value); });
	}
	template <typename K>
	void MultiFindPointer(const K& Key, TArray<const ValueType*>& OutValues, bool bMaintainOrder = false) const
	{
		this->Table.ForEachIndexOfKey(Key, [&](int32 Slot) { OutValues.Add(&this->Table.At(Slot).Value); });
	}
	template <typename K, typename V>
	ValueType* FindPair(const K& Key, const V& Value)
	{
		ValueType* Found = nullptr;
		// The callback has no way to end the visit, so the test on Found keeps the first match
		// from being replaced.
		this->Table.ForEachIndexOfKey(Key, [&](int32 Slot) { if (!Found && this->Table.At(Slot).Value == Value) { Found = &this->Table.At(Slot).Value; } });
		return Found;
	}
	template <typename K>
	int32 Num(const K& Key) const
	{
		int32 Count = 0;
		this->Table.ForEachIndexOfKey(Key, [&](int32) { ++Count; });
		return Count;
	}
	// Repeated here because Num(Key) would otherwise hide the base's count of all pairs.
	int32 Num() const { return Super::Num(); }

	using Super::Remove;
	template <typename K, typename V>
	int32 Remove(const K& Key, const V& Value)
	{
		// Slots are gathered first and removed afterwards, so the table does not change while
		// ForEachIndexOfKey walks it. For A:1, A:2, A:1, Remove(A, 1) collects two slots and
		// returns 2.
		TArray<int32> Slots;
		this->Table.ForEachIndexOfKey(Key, [&](int32 Slot) { if (this->Table.At(Slot).Value == Value) { Slots.Add(Slot); } });
		for (int32 Slot : Slots) { this->Table.RemoveAt(Slot); }
		return Slots.Num();
	}
	template <typename K, typename V>
	int32 RemoveSingle(const K& Key, const V& Value)
	{
		int32 Target = INDEX_NONE;
		// Remembers only the first matching slot, so other equal pairs stay.
		this->Table.ForEachIndexOfKey(Key, [&](int32 Slot) { if (Target == INDEX_NONE && this->Table.At(Slot).Value == Value) { Target = Slot; } });
		if (Target == INDEX_NONE) { return 0; }
		this->Table.RemoveAt(Target);
		return 1;
	}
};
