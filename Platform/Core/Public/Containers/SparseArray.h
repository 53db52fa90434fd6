// The storage under TMap, TMultiMap and TSet: elements in slots kept in insertion order.
// Removing an element leaves a hole that the next added element fills (the most recent hole
// first), so iteration order is the engine's.
#pragma once

#include <algorithm>
#include <optional>
#include <type_traits>
#include <unordered_map>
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

	public:
		int32 Num() const { return Count; }
		int32 GetMaxIndex() const { return (int32)Slots.size(); }
		bool IsValidIndex(int32 Slot) const { return Slot >= 0 && Slot < (int32)Slots.size() && Slots[(SIZE_T)Slot].has_value(); }
		ElementType& At(int32 Slot) { check(IsValidIndex(Slot)); return *Slots[(SIZE_T)Slot]; }
		const ElementType& At(int32 Slot) const { check(IsValidIndex(Slot)); return *Slots[(SIZE_T)Slot]; }

		template <typename KeyType>
		int32 FindIndex(const KeyType& Key) const
		{
			if constexpr (bConvertKey<KeyType>) { return FindIndex(StoredKeyType(Key)); }
			const auto Range = Index.equal_range(GetTypeHash(Key));
			int32 Best = INDEX_NONE;
			for (auto It = Range.first; It != Range.second; ++It)
			{
				// Among duplicates (multi-maps) the earliest slot answers first.
				if (KeyFuncs::GetKey(*Slots[(SIZE_T)It->second]) == Key && (Best == INDEX_NONE || It->second < Best))
				{
					Best = It->second;
				}
			}
			return Best;
		}

		template <typename KeyType, typename FuncType>
		void ForEachIndexOfKey(const KeyType& Key, const FuncType& Func) const
		{
			if constexpr (bConvertKey<KeyType>) { ForEachIndexOfKey(StoredKeyType(Key), Func); return; }
			std::vector<int32> Found;
			const auto Range = Index.equal_range(GetTypeHash(Key));
			for (auto It = Range.first; It != Range.second; ++It)
			{
				if (KeyFuncs::GetKey(*Slots[(SIZE_T)It->second]) == Key) { Found.push_back(It->second); }
			}
			std::sort(Found.begin(), Found.end());
			for (int32 Slot : Found) { Func(Slot); }
		}

		template <typename... ArgTypes>
		int32 Emplace(ArgTypes&&... Args)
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
			Index.emplace(GetTypeHash(KeyFuncs::GetKey(*Slots[(SIZE_T)Slot])), Slot);
			++Count;
			return Slot;
		}

		void RemoveAt(int32 Slot)
		{
			check(IsValidIndex(Slot));
			const auto Range = Index.equal_range(GetTypeHash(KeyFuncs::GetKey(*Slots[(SIZE_T)Slot])));
			for (auto It = Range.first; It != Range.second; ++It)
			{
				if (It->second == Slot) { Index.erase(It); break; }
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
			Index.clear();
			Count = 0;
		}

		void Reserve(int32 Number) { if (Number > 0) { Slots.reserve((SIZE_T)Number); Index.reserve((SIZE_T)Number); } }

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
		std::vector<std::optional<ElementType>> Slots;
		std::vector<int32> FreeSlots;
		std::unordered_multimap<uint32, int32> Index;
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
