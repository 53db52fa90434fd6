// TMeshIDList: a short list of element ids kept inline (most vertices have a few instances, most
// edges one or two triangles), spilling to the heap beyond InlineCount.
#pragma once

#include <cstring>
#include "CoreMinimal.h"
#include "Containers/ArrayView.h"

// Stores ids in a union that holds either the inline array or a heap pointer, and Capacity alone
// says which: above InlineCount the heap pointer is live, otherwise the array. Reads and writes go
// through GetData, which makes that test, so Capacity and Storage must change together. Add
// doubles the capacity when the list is full; Remove and Reset keep the block, so a shrunken list
// stays on the heap until it is freed, assigned to or moved from. Pointers and views taken earlier
// dangle once Add grows the list.
template <typename IDType, int32 InlineCount>
class TMeshIDList
{
	static_assert(sizeof(IDType) == sizeof(int32), "ids are one int32");

public:
	TMeshIDList() = default;
	TMeshIDList(const TMeshIDList& Other) { CopyFrom(Other); }
	TMeshIDList(TMeshIDList&& Other) noexcept { MoveFrom(Other); }
	TMeshIDList& operator=(const TMeshIDList& Other) { if (this != &Other) { Free(); CopyFrom(Other); } return *this; }
	TMeshIDList& operator=(TMeshIDList&& Other) noexcept { if (this != &Other) { Free(); MoveFrom(Other); } return *this; }
	~TMeshIDList() { Free(); }

	int32 Num() const { return Count; }
	const IDType* GetData() const { return Capacity > InlineCount ? Storage.Heap : Storage.Inline; }
	IDType* GetData() { return Capacity > InlineCount ? Storage.Heap : Storage.Inline; }
	TArrayView<const IDType> View() const { return TArrayView<const IDType>(GetData(), Count); }
	IDType operator[](int32 Index) const { return GetData()[Index]; }
	void Add(IDType ID)
	{
		// With InlineCount 2, the third Add finds Count 2 equal to Capacity 2 and moves the list
		// to a heap block of 4.
		if (Count == Capacity) { Grow(); }
		GetData()[Count++] = ID;
	}
	void AddUnique(IDType ID) { if (!Contains(ID)) { Add(ID); } }
	bool Contains(IDType ID) const { return View().Contains(ID); }
	/** Removes the first match, keeping the order of the rest. */
	void Remove(IDType ID)
	{
		IDType* Data = GetData();
		for (int32 Index = 0; Index < Count; ++Index)
		{
			if (Data[Index] == ID)
			{
				for (int32 Next = Index + 1; Next < Count; ++Next) { Data[Next - 1] = Data[Next]; }
				--Count;
				return;
			}
		}
	}
	void Reset() { Count = 0; }
	// Changes every match, unlike Remove, and does not check whether To is already present, so the
	// list can end up with duplicates.
	void Replace(IDType From, IDType To) { IDType* Data = GetData(); for (int32 Index = 0; Index < Count; ++Index) { if (Data[Index] == From) { Data[Index] = To; } } }
	const IDType* begin() const { return GetData(); }
	const IDType* end() const { return GetData() + Count; }
	IDType* begin() { return GetData(); }
	IDType* end() { return GetData() + Count; }

private:
	void Grow()
	{
		const int32 NewCapacity = Capacity * 2;
		IDType* NewHeap = new IDType[(SIZE_T)NewCapacity];
		// The copy must come before Free and the pointer store: GetData still depends on the old
		// Capacity, and the new pointer overwrites the inline ids in the union.
		std::memcpy((void*)NewHeap, (const void*)GetData(), sizeof(IDType) * (SIZE_T)Count);
		Free();
		Storage.Heap = NewHeap;
		Capacity = NewCapacity;
	}
	void Free()
	{
		if (Capacity > InlineCount) { delete[] Storage.Heap; }
		Capacity = InlineCount;
	}
	void CopyFrom(const TMeshIDList& Other)
	{
		Count = Other.Count;
		Capacity = InlineCount;
		// Tests Count, not Capacity, so a heap list that has shrunk to fit is copied back into
		// inline storage.
		if (Other.Count > InlineCount)
		{
			Capacity = Other.Capacity;
			Storage.Heap = new IDType[(SIZE_T)Capacity];
		}
		std::memcpy((void*)GetData(), (const void*)Other.GetData(), sizeof(IDType) * (SIZE_T)Count);
	}
	void MoveFrom(TMeshIDList& Other)
	{
		Count = Other.Count;
		Capacity = Other.Capacity;
		if (Other.Capacity > InlineCount) { Storage.Heap = Other.Storage.Heap; }
		else { std::memcpy((void*)Storage.Inline, (const void*)Other.Storage.Inline, sizeof(IDType) * (SIZE_T)Count); }
		// Back at inline capacity, the source no longer refers to the block it handed over, so its
		// destructor does not delete it.
		Other.Count = 0;
		Other.Capacity = InlineCount;
	}

	int32 Count = 0;
	int32 Capacity = InlineCount;
	union FStorage
	{
		FStorage() : Heap(nullptr) {}
		IDType Inline[InlineCount];
		IDType* Heap;
	};
	FStorage Storage;
};
