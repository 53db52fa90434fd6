// The storage under TMap, TMultiMap and TSet: elements in slots kept in insertion order.
// Removing an element leaves a hole that the next added element fills (the most recent hole
// first), so iteration order is the engine's.
#pragma once

#include <algorithm>
#include <optional>
#include <type_traits>
#include <vector>
#include "Templates/UnrealTemplate.h"
#include "Templates/TypeHash.h"
#include "Misc/AssertionMacros.h"

namespace UE::Core::Private
{
	template <typename ElementType, typename StoredKeyType, typename KeyFuncs>
	class TSparseHashTable
	{
		// Lookups by another type (a TCHAR literal for an FString key) go through the key type,
		// so that they hash as the stored keys do.
		template <typename KeyType>
		static constexpr bool bConvertKey = !std::is_same_v<std::decay_t<KeyType>, StoredKeyType> && std::is_constructible_v<StoredKeyType, const KeyType&>;

		// Most tables (JSON objects, headers, options) hold a handful of keys: comparing those
		// few costs less than hashing, so a table gets its index only when it outgrows this.
		static constexpr SIZE_T MaxScannedSlots = 8;
		static constexpr int32 EmptyBucket = -1;
		static constexpr int32 RemovedBucket = -2;

		/** One bucket of the open-addressed index: the slot and its key's hash. */
		struct FBucket
		{
			uint32 Hash;
			int32 Slot;
		};

	public:
		int32 Num() const { return Count; }
		int32 GetMaxIndex() const { return (int32)Slots.size(); }
		bool IsValidIndex(int32 Slot) const { return Slot >= 0 && Slot < (int32)Slots.size() && Slots[(SIZE_T)Slot].has_value(); }
		ElementType& At(int32 Slot) { check(IsValidIndex(Slot)); return *Slots[(SIZE_T)Slot]; }
		const ElementType& At(int32 Slot) const { check(IsValidIndex(Slot)); return *Slots[(SIZE_T)Slot]; }

		template <typename KeyType>
		int32 FindIndex(const KeyType& Key) const
		{
			std::optional<uint32> Hash;
			return FindIndexAndHash(Key, Hash);
		}

		/** FindIndex that also gives the key's hash when it had to work it out, for an Emplace of
		 *  the same key that follows (EmplaceHashed), so that adding hashes the key once. */
		template <typename KeyType>
		int32 FindIndexAndHash(const KeyType& Key, std::optional<uint32>& OutHash) const
		{
			if constexpr (bConvertKey<KeyType>) { return FindIndexAndHash(StoredKeyType(Key), OutHash); }
			else
			{
				// Among duplicates (multi-maps) the earliest slot answers first; a scan meets it first.
				if (Buckets.empty())
				{
					for (SIZE_T Slot = 0; Slot < Slots.size(); ++Slot)
					{
						if (Slots[Slot].has_value() && KeyFuncs::GetKey(*Slots[Slot]) == Key) { return (int32)Slot; }
					}
					return INDEX_NONE;
				}
				OutHash = GetTypeHash(Key);
				int32 Best = INDEX_NONE;
				ForEachMatch(Key, *OutHash, [&Best](int32 Slot) { if (Best == INDEX_NONE || Slot < Best) { Best = Slot; } return Best == 0; });
				return Best;
			}
		}

		template <typename KeyType, typename FuncType>
		void ForEachIndexOfKey(const KeyType& Key, const FuncType& Func) const
		{
			if constexpr (bConvertKey<KeyType>) { ForEachIndexOfKey(StoredKeyType(Key), Func); }
			else
			{
				std::vector<int32> Found;
				if (Buckets.empty())
				{
					for (SIZE_T Slot = 0; Slot < Slots.size(); ++Slot)
					{
						if (Slots[Slot].has_value() && KeyFuncs::GetKey(*Slots[Slot]) == Key) { Found.push_back((int32)Slot); }
					}
				}
				else
				{
					ForEachMatch(Key, GetTypeHash(Key), [&Found](int32 Slot) { Found.push_back(Slot); return false; });
				}
				std::sort(Found.begin(), Found.end());
				for (int32 Slot : Found) { Func(Slot); }
			}
		}

		template <typename... ArgTypes>
		int32 Emplace(ArgTypes&&... Args)
		{
			return EmplaceHashed(std::optional<uint32>(), Forward<ArgTypes>(Args)...);
		}

		/** Emplace with the new key's hash when FindIndexAndHash gave it. */
		template <typename... ArgTypes>
		int32 EmplaceHashed(const std::optional<uint32>& KnownHash, ArgTypes&&... Args)
		{
			int32 Slot;
			if (!FreeSlots.empty())
			{
				Slot = FreeSlots.back();
				FreeSlots.pop_back();
				Slots[(SIZE_T)Slot].emplace(Forward<ArgTypes>(Args)...);
			}
			else
			{
				Slot = (int32)Slots.size();
				Slots.emplace_back(std::in_place, Forward<ArgTypes>(Args)...);
			}
			++Count;
			if (!Buckets.empty())
			{
				// Rebuilt from the old buckets, which do not hold the new slot yet.
				if ((UsedBuckets + 1) * 2 > Buckets.size()) { Rehash((SIZE_T)Count); }
				Insert(KnownHash ? *KnownHash : GetTypeHash(KeyFuncs::GetKey(*Slots[(SIZE_T)Slot])), Slot);
			}
			else if (Slots.size() > MaxScannedSlots)
			{
				Rehash((SIZE_T)Count);
			}
			return Slot;
		}

		void RemoveAt(int32 Slot)
		{
			check(IsValidIndex(Slot));
			if (!Buckets.empty())
			{
				const SIZE_T Mask = Buckets.size() - 1;
				for (SIZE_T Bucket = Home(GetTypeHash(KeyFuncs::GetKey(*Slots[(SIZE_T)Slot]))); Buckets[Bucket].Slot != EmptyBucket; Bucket = (Bucket + 1) & Mask)
				{
					// The bucket stays taken, so the probes of the keys placed after it still reach them.
					if (Buckets[Bucket].Slot == Slot) { Buckets[Bucket].Slot = RemovedBucket; break; }
				}
			}
			Slots[(SIZE_T)Slot].reset();
			FreeSlots.push_back(Slot);
			--Count;
			if (Count == 0) { Empty(); }
		}

		void Empty()
		{
			Slots.clear();
			FreeSlots.clear();
			Buckets.clear();
			UsedBuckets = 0;
			Count = 0;
		}

		void Reserve(int32 Number)
		{
			if (Number <= 0) { return; }
			Slots.reserve((SIZE_T)Number);
			if ((SIZE_T)Number > MaxScannedSlots && Buckets.size() < BucketsFor((SIZE_T)Number)) { Rehash((SIZE_T)Number); }
		}

		int32 NextValid(int32 Slot) const
		{
			while (Slot < (int32)Slots.size() && !Slots[(SIZE_T)Slot].has_value()) { ++Slot; }
			return Slot;
		}

		/** Moves every element out in iteration order and leaves the table empty. */
		std::vector<ElementType> TakeAll()
		{
			std::vector<ElementType> Out;
			Out.reserve((SIZE_T)Count);
			for (auto& Slot : Slots) { if (Slot.has_value()) { Out.push_back(MoveTemp(*Slot)); } }
			Empty();
			return Out;
		}

	private:
		/** Through the index: calls Func with each slot whose key equals Key, until Func answers true. */
		template <typename KeyType, typename FuncType>
		void ForEachMatch(const KeyType& Key, uint32 Hash, const FuncType& Func) const
		{
			const SIZE_T Mask = Buckets.size() - 1;
			for (SIZE_T Bucket = Home(Hash); Buckets[Bucket].Slot != EmptyBucket; Bucket = (Bucket + 1) & Mask)
			{
				const FBucket& Entry = Buckets[Bucket];
				if (Entry.Slot >= 0 && Entry.Hash == Hash && KeyFuncs::GetKey(*Slots[(SIZE_T)Entry.Slot]) == Key && Func(Entry.Slot)) { return; }
			}
		}

		/** The first bucket to probe: the hash's top bits after a multiplicative mix, since many
		 *  hashes (integers, ids) differ only in their low bits or by a stride. */
		SIZE_T Home(uint32 Hash) const
		{
			return (SIZE_T)((uint64)(Hash * 2654435769u) * (uint64)Buckets.size() >> 32);
		}

		/** A power of two that keeps Number keys at most half the buckets. */
		static SIZE_T BucketsFor(SIZE_T Number)
		{
			SIZE_T Size = 16;
			while (Size < Number * 2 + 2) { Size *= 2; }
			return Size;
		}

		void Insert(uint32 Hash, int32 Slot)
		{
			const SIZE_T Mask = Buckets.size() - 1;
			SIZE_T Bucket = Home(Hash);
			while (Buckets[Bucket].Slot >= 0) { Bucket = (Bucket + 1) & Mask; }
			if (Buckets[Bucket].Slot == EmptyBucket) { ++UsedBuckets; }
			Buckets[Bucket] = FBucket{Hash, Slot};
		}

		/** Builds the index again for at least Number keys, without the removed buckets. */
		void Rehash(SIZE_T Number)
		{
			std::vector<FBucket> Old = MoveTemp(Buckets);
			Buckets.assign(BucketsFor(Number > (SIZE_T)Count ? Number : (SIZE_T)Count), FBucket{0, EmptyBucket});
			UsedBuckets = 0;
			if (!Old.empty())
			{
				for (const FBucket& Entry : Old) { if (Entry.Slot >= 0) { Insert(Entry.Hash, Entry.Slot); } }
				return;
			}
			for (SIZE_T Slot = 0; Slot < Slots.size(); ++Slot)
			{
				if (Slots[Slot].has_value()) { Insert(GetTypeHash(KeyFuncs::GetKey(*Slots[Slot])), (int32)Slot); }
			}
		}

		std::vector<std::optional<ElementType>> Slots;
		std::vector<int32> FreeSlots;
		std::vector<FBucket> Buckets;
		/** Buckets holding a slot or a removed mark: probes stop only at empty ones. */
		SIZE_T UsedBuckets = 0;
		int32 Count = 0;
	};

	/** Iterates the live slots of a table; RemoveCurrent keeps the iterator valid. */
	template <typename TableType, typename ElementType>
	class TSparseIterator
	{
	public:
		TSparseIterator(TableType& InTable, int32 InSlot) : Table(&InTable), Slot(InTable.NextValid(InSlot)) {}

		ElementType& operator*() const { return Table->At(Slot); }
		ElementType* operator->() const { return &Table->At(Slot); }
		TSparseIterator& operator++() { Slot = Table->NextValid(Slot + 1); return *this; }
		explicit operator bool() const { return Slot < Table->GetMaxIndex(); }
		bool operator!() const { return !(bool)*this; }
		bool operator==(const TSparseIterator& Other) const { return Slot == Other.Slot; }
		bool operator!=(const TSparseIterator& Other) const { return Slot != Other.Slot; }
		int32 GetIndex() const { return Slot; }
		// The slot becomes a hole; the next ++ moves on from it.
		void RemoveCurrentSlot() { Table->RemoveAt(Slot); }

	protected:
		TableType* Table;
		int32 Slot;
	};
}
