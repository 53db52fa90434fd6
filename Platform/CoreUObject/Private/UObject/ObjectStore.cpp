/*
 * Tracks live objects in a slot table, an index by outer and name, and a list of inners per outer,
 * all changed together under one lock. Add fills a slot and both maps, and Remove undoes exactly
 * that. Both maps are keyed by the object's current outer and name, so a change to either must be
 * followed by Reindex before any Remove. The plain lookups see every indexed object; the Visible
 * ones also leave out those in Hidden, unless a package is loading.
 */
#include "UObject/ObjectStore.h"

#include "Packages/PackageLoading.h"
#include "UObject/Object.h"

uint32 GetTypeHash(const FObjectStore::FOuterAndName& Key)
{
	// Hashes the outer's address, not its contents. The same two fields decide operator==, so
	// equal keys hash alike.
	return HashCombineFast(GetTypeHash((const void*)Key.Outer), GetTypeHash(Key.Name));
}

FObjectStore& FObjectStore::Get()
{
	// Never destroyed: objects of static lifetime may leave it late in shut-down.
	static FObjectStore* Store = new FObjectStore();
	return *Store;
}

void FObjectStore::Add(UObject* Object)
{
	FScopeLock Guard(&Lock);
	int32 Index = INDEX_NONE;
	// The slot freed last is reused first: after removing slot 1 and then slot 0, the next object
	// gets slot 0.
	if (FreeSlots.Num() > 0) { Index = FreeSlots.Pop(); }
	else { Index = Slots.AddDefaulted(); }
	Slots[Index].Object = Object;
	// A fresh serial per Add tells apart two objects that used the same slot in turn.
	Slots[Index].Serial = NextSerial++;
	Object->InternalIndex = Index;
	++NumObjects;
	// Unnamed objects are reached by slot or through their outer only. A null outer is a key like
	// any other.
	if (!Object->GetFName().IsNone()) { ByOuterAndName.Add(FOuterAndName{Object->GetOuter(), Object->GetFName()}, Object); }
	Inners.FindOrAdd(Object->GetOuter()).Add(Object);
}

void FObjectStore::Remove(UObject* Object)
{
	FScopeLock Guard(&Lock);
	const int32 Index = Object->InternalIndex;
	// Makes a second Remove, or one for an object that was never added, do nothing.
	if (Index == INDEX_NONE || !Slots.IsValidIndex(Index) || Slots[Index].Object != Object) { return; }
	Slots[Index].Object = nullptr;
	Slots[Index].Serial = 0;
	FreeSlots.Add(Index);
	Object->InternalIndex = INDEX_NONE;
	--NumObjects;
	// Otherwise a later object at the same address would start out hidden.
	Hidden.Remove(Object);
	const FOuterAndName Key{Object->GetOuter(), Object->GetFName()};
	// A later object with the same outer and name may have taken over the entry, which must then
	// stay.
	if (UObject** Found = ByOuterAndName.Find(Key); Found && *Found == Object) { ByOuterAndName.Remove(Key); }
	if (TArray<UObject*>* List = Inners.Find(Object->GetOuter()))
	{
		List->RemoveSingle(Object);
		if (List->Num() == 0) { Inners.Remove(Object->GetOuter()); }
	}
}

void FObjectStore::Reindex(UObject* Object, const UObject* OldOuter, FName OldName)
{
	FScopeLock Guard(&Lock);
	const FOuterAndName OldKey{OldOuter, OldName};
	// Here too the old entry goes only if it is still this object's.
	if (UObject** Found = ByOuterAndName.Find(OldKey); Found && *Found == Object) { ByOuterAndName.Remove(OldKey); }
	ByOuterAndName.Add(FOuterAndName{Object->GetOuter(), Object->GetFName()}, Object);
	// A rename within the same outer leaves the inner lists alone.
	if (OldOuter != Object->GetOuter())
	{
		if (TArray<UObject*>* List = Inners.Find(OldOuter))
		{
			List->RemoveSingle(Object);
			if (List->Num() == 0) { Inners.Remove(OldOuter); }
		}
		Inners.FindOrAdd(Object->GetOuter()).Add(Object);
	}
}

UObject* FObjectStore::Find(const UObject* Outer, FName Name) const
{
	FScopeLock Guard(const_cast<FCriticalSection*>(&Lock));
	return FindHeld(Outer, Name);
}

UObject* FObjectStore::FindHeld(const UObject* Outer, FName Name) const
{
	UObject* const* Found = ByOuterAndName.Find(FOuterAndName{Outer, Name});
	return Found ? *Found : nullptr;
}

UObject* FObjectStore::Resolve(int32 Index, int32 Serial) const
{
	FScopeLock Guard(const_cast<FCriticalSection*>(&Lock));
	// Empty slots hold serial 0, so 0 is refused outright. A pointer kept as slot 3, serial 7
	// stops matching once the slot is cleared, and also after it is refilled with serial 12.
	if (!Slots.IsValidIndex(Index) || Serial == 0 || Slots[Index].Serial != Serial) { return nullptr; }
	return Slots[Index].Object;
}

int32 FObjectStore::SerialOf(int32 Index) const
{
	FScopeLock Guard(const_cast<FCriticalSection*>(&Lock));
	return Slots.IsValidIndex(Index) ? Slots[Index].Serial : 0;
}

TArray<UObject*> FObjectStore::All() const
{
	// The result is a copy, so the caller can walk it while the store changes.
	FScopeLock Guard(const_cast<FCriticalSection*>(&Lock));
	TArray<UObject*> Result;
	Result.Reserve(NumObjects);
	for (const FSlot& Slot : Slots)
	{
		if (Slot.Object) { Result.Add(Slot.Object); }
	}
	return Result;
}

TArray<UObject*> FObjectStore::InnersOf(const UObject* Outer) const
{
	FScopeLock Guard(const_cast<FCriticalSection*>(&Lock));
	const TArray<UObject*>* List = Inners.Find(Outer);
	return List ? *List : TArray<UObject*>();
}

void FObjectStore::Hide(TConstArrayView<UObject*> Objects)
{
	FScopeLock Guard(&Lock);
	for (UObject* Object : Objects) { Hidden.Add(Object); }
}

void FObjectStore::Show(TConstArrayView<UObject*> Objects)
{
	FScopeLock Guard(&Lock);
	for (UObject* Object : Objects) { Hidden.Remove(Object); }
}

bool FObjectStore::IsHiddenHere(const UObject* Object) const
{
	// Reads Hidden without locking, so callers hold Lock. The empty-set test comes first and
	// spares the other two.
	return Hidden.Num() > 0 && Hidden.Contains(Object) && !UE::CoreUObject::Private::IsLoadingPackage();
}

UObject* FObjectStore::FindVisible(const UObject* Outer, FName Name) const
{
	FScopeLock Guard(const_cast<FCriticalSection*>(&Lock));
	UObject* const* Found = ByOuterAndName.Find(FOuterAndName{Outer, Name});
	return Found && !IsHiddenHere(*Found) ? *Found : nullptr;
}

TArray<UObject*> FObjectStore::AllVisible() const
{
	FScopeLock Guard(const_cast<FCriticalSection*>(&Lock));
	TArray<UObject*> Result;
	Result.Reserve(NumObjects);
	for (const FSlot& Slot : Slots)
	{
		if (Slot.Object && !IsHiddenHere(Slot.Object)) { Result.Add(Slot.Object); }
	}
	return Result;
}

TArray<UObject*> FObjectStore::VisibleInnersOf(const UObject* Outer) const
{
	FScopeLock Guard(const_cast<FCriticalSection*>(&Lock));
	const TArray<UObject*>* List = Inners.Find(Outer);
	if (!List) { return TArray<UObject*>(); }
	// With nothing hidden the whole list is copied without testing each object.
	if (Hidden.Num() == 0) { return *List; }
	TArray<UObject*> Result;
	Result.Reserve(List->Num());
	for (UObject* Inner : *List)
	{
		if (!IsHiddenHere(Inner)) { Result.Add(Inner); }
	}
	return Result;
}
