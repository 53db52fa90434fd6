// CollectGarbage: deletes garbage objects that nothing can bring back. Rooted objects, class
// default objects and whatever an FGCObject reports (the undo buffer) stay, with their outers;
// what lies inside a deleted object goes with it, and stored references to deleted objects are
// cleared first so no live object is left pointing at freed memory.
#include "HAL/CriticalSection.h"
#include "Misc/ScopeLock.h"
#include "UObject/GCObject.h"
#include "UObject/Object.h"
#include "UObject/ObjectReferences.h"
#include "UObject/ObjectStore.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UObjectHash.h"

namespace
{
	struct FGCObjectList
	{
		FCriticalSection Lock;
		TArray<FGCObject*> Holders;

		static FGCObjectList& Get()
		{
			static FGCObjectList* List = new FGCObjectList();
			return *List;
		}
	};

	struct FKeepCollector final : FReferenceCollector
	{
		void HandleObjectReference(UObject*& Object) override
		{
			if (Object) { Kept.Add(Object); }
		}
		TSet<UObject*> Kept;
	};
}

FGCObject::FGCObject()
{
	FGCObjectList& List = FGCObjectList::Get();
	FScopeLock Guard(&List.Lock);
	List.Holders.Add(this);
}

FGCObject::FGCObject(const FGCObject&) : FGCObject()
{
}

FGCObject::~FGCObject()
{
	FGCObjectList& List = FGCObjectList::Get();
	FScopeLock Guard(&List.Lock);
	List.Holders.RemoveSingle(this);
}

void CollectGarbage(EObjectFlags KeepFlags, bool)
{
	const TArray<UObject*> All = FObjectStore::Get().All();

	FKeepCollector Collector;
	{
		FGCObjectList& List = FGCObjectList::Get();
		FScopeLock Guard(&List.Lock);
		for (FGCObject* Holder : List.Holders) { Holder->AddReferencedObjects(Collector); }
	}
	TSet<UObject*> Kept = MoveTemp(Collector.Kept);
	TSet<UObject*> Doomed;
	for (UObject* Object : All)
	{
		if (Object->HasAnyFlags(RF_MarkAsRootSet | RF_ClassDefaultObject | KeepFlags)) { Kept.Add(Object); }
		else if (Object->HasAnyFlags(RF_MirroredGarbage) && !Kept.Contains(Object)) { Doomed.Add(Object); }
	}
	// A kept object keeps its outers.
	for (UObject* Object : Kept.Array())
	{
		for (UObject* Outer = Object->GetOuter(); Outer; Outer = Outer->GetOuter()) { Doomed.Remove(Outer); }
	}
	if (Doomed.Num() == 0) { return; }
	// What is inside a deleted object goes with it.
	for (UObject* Object : Doomed.Array())
	{
		TArray<UObject*> Inners;
		// Hidden ones too: an object of a package still loading goes with its outer.
		TArray<const UObject*> Pending{Object};
		while (Pending.Num() > 0)
		{
			for (UObject* Inner : FObjectStore::Get().InnersOf(Pending.Pop()))
			{
				Inners.Add(Inner);
				Pending.Add(Inner);
			}
		}
		for (UObject* Inner : Inners) { Doomed.Add(Inner); }
	}

	TArray<UObject*> DoomedList = Doomed.Array();
	FCoreUObjectDelegates::OnObjectsDestroyed.Broadcast(DoomedList);
	TMap<UObject*, UObject*> Cleared;
	for (UObject* Object : DoomedList) { Cleared.Add(Object, nullptr); }
	TArray<UObject*> Survivors;
	for (UObject* Object : All)
	{
		if (!Doomed.Contains(Object)) { Survivors.Add(Object); }
	}
	UE::CoreUObject::ReplaceObjectReferences(Cleared, false, &Survivors);

	for (UObject* Object : DoomedList) { Object->BeginDestroy(); }
	// Inner objects first: an outer outlives what it holds.
	DoomedList.Sort([](const UObject& A, const UObject& B) {
		int32 DepthA = 0;
		int32 DepthB = 0;
		for (const UObject* Outer = A.GetOuter(); Outer; Outer = Outer->GetOuter()) { ++DepthA; }
		for (const UObject* Outer = B.GetOuter(); Outer; Outer = Outer->GetOuter()) { ++DepthB; }
		return DepthA > DepthB;
	});
	for (UObject* Object : DoomedList) { delete Object; }
}
