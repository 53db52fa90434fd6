// The process-wide store of live objects: one slot per object (the slot number and its serial are
// what weak pointers keep), an index by outer and name, and each outer's inner objects.
#pragma once

#include "CoreMinimal.h"
#include "HAL/CriticalSection.h"
#include "Misc/ScopeLock.h"

class UObject;

struct FObjectStore
{
	struct FSlot
	{
		UObject* Object = nullptr;
		int32 Serial = 0;
	};

	struct FOuterAndName
	{
		const UObject* Outer = nullptr;
		FName Name;
		bool operator==(const FOuterAndName& Other) const { return Outer == Other.Outer && Name == Other.Name; }
	};

	FCriticalSection Lock;
	TArray<FSlot> Slots;
	TArray<int32> FreeSlots;
	int32 NextSerial = 1;
	int32 NumObjects = 0;
	TMap<FOuterAndName, UObject*> ByOuterAndName;
	TMap<const UObject*, TArray<UObject*>> Inners;
	/** The next number to try per base name (names compare without regard to case, as the texts did). */
	TMap<FName, int32> NameCounters;
	/** Objects of a package still being loaded in steps: lookups outside a load do not see them yet. */
	TSet<const UObject*> Hidden;

	static FObjectStore& Get();

	/** Gives the object a slot and indexes it under its outer and name. */
	void Add(UObject* Object);
	void Remove(UObject* Object);
	/** Moves the object's index entry to its new outer and name (already set on the object). */
	void Reindex(UObject* Object, const UObject* OldOuter, FName OldName);
	UObject* Find(const UObject* Outer, FName Name) const;
	/** Find for a caller that holds Lock already (inside ForEachVisibleInner, for one): no second take of it. */
	UObject* FindHeld(const UObject* Outer, FName Name) const;
	/** The object in the slot when its serial still matches. */
	UObject* Resolve(int32 Index, int32 Serial) const;
	int32 SerialOf(int32 Index) const;
	/** Every live object, in slot order. */
	TArray<UObject*> All() const;
	/** The objects directly inside Outer. */
	TArray<UObject*> InnersOf(const UObject* Outer) const;

	/** Hides the objects from the lookups below until they are shown again (or leave the store). */
	void Hide(TConstArrayView<UObject*> Objects);
	void Show(TConstArrayView<UObject*> Objects);
	/** What a lookup may see: everything inside a package load on this thread, else what is not hidden. */
	UObject* FindVisible(const UObject* Outer, FName Name) const;
	TArray<UObject*> AllVisible() const;
	TArray<UObject*> VisibleInnersOf(const UObject* Outer) const;
	/** VisibleInnersOf without the copy: Func sees each one under the store's lock and must not change the store. */
	template <typename FuncType>
	void ForEachVisibleInner(const UObject* Outer, FuncType&& Func) const
	{
		FScopeLock Guard(const_cast<FCriticalSection*>(&Lock));
		const TArray<UObject*>* List = Inners.Find(Outer);
		if (!List) { return; }
		for (UObject* Inner : *List)
		{
			if (Hidden.Num() == 0 || !IsHiddenHere(Inner)) { Func(Inner); }
		}
	}

private:
	bool IsHiddenHere(const UObject* Object) const;
public:
};

uint32 GetTypeHash(const FObjectStore::FOuterAndName& Key);
