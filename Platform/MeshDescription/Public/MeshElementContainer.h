// TMeshElementContainer: the slots of one element type of a mesh description (used or free) and
// their attributes. Removed slots are reused, the most recently freed first, until Compact.
#pragma once

#include "CoreMinimal.h"
#include "Serialization/Archive.h"
#include "MeshAttributeArray.h"
#include "MeshTypes.h"

template <typename ElementIDType>
class TMeshElementContainer
{
public:
	/** The ids of the used slots, in slot order. */
	class FElementIDs
	{
	public:
		class FIterator
		{
		public:
			// The flags are read through a plain pointer: every loop over a mesh's elements runs here.
			FIterator(const TArray<uint8>& InValid, int32 InIndex) : Valid(InValid.GetData()), Num(InValid.Num()), Index(InIndex) { Skip(); }
			ElementIDType operator*() const { return ElementIDType(Index); }
			FIterator& operator++() { ++Index; Skip(); return *this; }
			bool operator!=(const FIterator& Other) const { return Index != Other.Index; }
			bool operator==(const FIterator& Other) const { return Index == Other.Index; }

		private:
			void Skip() { while (Index < Num && !Valid[Index]) { ++Index; } }
			const uint8* Valid;
			int32 Num;
			int32 Index;
		};

		explicit FElementIDs(const TMeshElementContainer& InContainer) : Container(InContainer) {}
		FIterator begin() const { return FIterator(Container.Valid, 0); }
		FIterator end() const { return FIterator(Container.Valid, Container.Valid.Num()); }
		int32 Num() const { return Container.Num(); }

	private:
		const TMeshElementContainer& Container;
	};

	/** Used slots. */
	int32 Num() const { return NumValid; }
	/** Every slot, used or free: the size of the attribute arrays. */
	int32 GetArraySize() const { return Valid.Num(); }
	bool IsValid(const ElementIDType ID) const { return ID.GetValue() >= 0 && ID.GetValue() < Valid.Num() && Valid[ID.GetValue()] != 0; }
	FElementIDs GetElementIDs() const { return FElementIDs(*this); }
	/** One flag a slot, 1 where the slot is used: for passes over every slot at once. */
	TArrayView<const uint8> GetUsedFlags() const { return TArrayView<const uint8>(Valid.GetData(), Valid.Num()); }
	ElementIDType GetFirstValidID() const
	{
		for (int32 Index = 0; Index < Valid.Num(); ++Index) { if (Valid[Index]) { return ElementIDType(Index); } }
		return ElementIDType(INDEX_NONE);
	}
	TAttributesSet<ElementIDType>& GetAttributes() { return Attributes; }
	const TAttributesSet<ElementIDType>& GetAttributes() const { return Attributes; }

	/** A free slot (the last freed) or a new one at the end. */
	ElementIDType Add()
	{
		if (FreeList.Num() > 0)
		{
			const int32 Index = FreeList.Pop();
			Valid[Index] = 1;
			++NumValid;
			return ElementIDType(Index);
		}
		const int32 Index = Valid.Add(1);
		++NumValid;
		Attributes.SetNumElements(Valid.Num());
		return ElementIDType(Index);
	}
	/** Count new used slots at the end, their attributes grown once; free slots stay free. The first new id. */
	ElementIDType AddBlock(int32 Count)
	{
		check(Count >= 0);
		const int32 First = Valid.Num();
		Valid.GetStdVector().resize((SIZE_T)First + (SIZE_T)Count, uint8(1));
		NumValid += Count;
		Attributes.SetNumElements(Valid.Num());
		return ElementIDType(First);
	}
	/** Takes the slot of the given id, growing the container to it; false when it is used already. */
	bool Insert(const ElementIDType ID)
	{
		const int32 Index = ID.GetValue();
		if (Index < 0 || IsValid(ID)) { return false; }
		if (Index >= Valid.Num())
		{
			for (int32 NewIndex = Valid.Num(); NewIndex < Index; ++NewIndex) { FreeList.Add(NewIndex); }
			Valid.SetNumZeroed(Index + 1);
			Attributes.SetNumElements(Valid.Num());
		}
		else
		{
			FreeList.Remove(Index);
		}
		Valid[Index] = 1;
		++NumValid;
		return true;
	}
	void Remove(const ElementIDType ID)
	{
		if (!IsValid(ID)) { return; }
		Valid[ID.GetValue()] = 0;
		--NumValid;
		FreeList.Add(ID.GetValue());
		Attributes.ResetElement(ID.GetValue());
	}
	void Reserve(int32 Count)
	{
		Valid.Reserve(Count);
		Attributes.Reserve(Count);
	}
	void Reset()
	{
		Valid.Reset();
		FreeList.Reset();
		NumValid = 0;
		Attributes.SetNumElements(0);
	}
	/** Drops the free slots, keeping used ones in order; returns the new slot of every old slot (INDEX_NONE for free ones). */
	TArray<int32> Compact()
	{
		TArray<int32> OldToNew;
		TArray<int32> NewToOld;
		OldToNew.Init(INDEX_NONE, Valid.Num());
		NewToOld.Reserve(NumValid);
		for (int32 Index = 0; Index < Valid.Num(); ++Index)
		{
			if (Valid[Index]) { OldToNew[Index] = NewToOld.Add(Index); }
		}
		Attributes.Reorder(NewToOld);
		Valid.Init(1, NewToOld.Num());
		FreeList.Reset();
		return OldToNew;
	}
	bool NeedsCompact() const { return FreeList.Num() > 0; }

	/** The stored form: slot count, used flags and free list; the attributes follow. */
	bool SerializeSlots(FArchive& Ar)
	{
		SerializePlain(Ar, Valid);
		SerializePlain(Ar, FreeList);
		if (!Ar.IsLoading()) { return !Ar.IsError(); }
		NumValid = 0;
		for (uint8& Flag : Valid)
		{
			if (Flag > 1) { return false; }
			NumValid += Flag;
		}
		for (const int32 Free : FreeList)
		{
			if (Free < 0 || Free >= Valid.Num() || Valid[Free]) { return false; }
		}
		return !Ar.IsError() && FreeList.Num() == Valid.Num() - NumValid;
	}
	/** A count and then the values in one call: the stream of the per-element form, written at once. */
	template <typename ValueType>
	static void SerializePlain(FArchive& Ar, TArray<ValueType>& Values)
	{
		int32 Num = Values.Num();
		Ar << Num;
		if (Ar.IsLoading())
		{
			Values.Reset();
			if (!Ar.IsAcceptableCount(Num, (int64)sizeof(ValueType))) { return; }
			Values.SetNum(Num);
		}
		if (Values.Num() > 0) { Ar.Serialize(Values.GetData(), (int64)Values.Num() * (int64)sizeof(ValueType)); }
	}
	bool SerializeAttributes(FArchive& Ar, EMeshAttributeStreamForm Form = EMeshAttributeStreamForm::EveryValue)
	{
		if (!Attributes.Serialize(Ar, Form, Valid.Num())) { return false; }
		return !Ar.IsLoading() || Attributes.GetNumElements() == Valid.Num();
	}

	/** Slots in use, for hashing. */
	TArray<int32> GetUsedSlots() const
	{
		TArray<int32> Slots;
		Slots.SetNumUninitialized(NumValid);
		int32* Out = Slots.GetData();
		for (int32 Index = 0; Index < Valid.Num(); ++Index) { if (Valid[Index]) { *Out++ = Index; } }
		check(Out == Slots.GetData() + Slots.Num());
		return Slots;
	}

private:
	TArray<uint8> Valid;
	TArray<int32> FreeList;
	int32 NumValid = 0;
	TAttributesSet<ElementIDType> Attributes;
};
