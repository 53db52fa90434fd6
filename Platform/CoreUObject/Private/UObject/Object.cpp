#include "UObject/Object.h"

#include "HAL/CriticalSection.h"
#include "Misc/ScopeLock.h"
#include "UObject/ClassDefaultObjects.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UObjectHash.h"
#include "UObject/UnrealType.h"

namespace
{
	thread_local FObjectInitializer* GCurrentInitializer = nullptr;

	/** Every live object; the list that finding, iterating and collecting garbage walk. */
	struct FObjectList
	{
		FCriticalSection Lock;
		TArray<UObject*> Objects;
		TMap<FString, int32> NameCounters;

		static FObjectList& Get()
		{
			static FObjectList* List = new FObjectList();
			return *List;
		}
	};

	/** Class default objects are made one at a time; a default object's own start-up may ask for it again. */
	FCriticalSection& DefaultObjectLock()
	{
		static FCriticalSection* Lock = new FCriticalSection();
		return *Lock;
	}

	TMap<const UClass*, UObject*>& DefaultObjectsUnderConstruction()
	{
		static TMap<const UClass*, UObject*>* Pending = new TMap<const UClass*, UObject*>();
		return *Pending;
	}
}

TMulticastDelegate<void(UObject*, FPropertyChangedEvent&)> FCoreUObjectDelegates::OnObjectPropertyChanged;

IMPLEMENT_CLASS(UObject)

// FObjectInitializer

FObjectInitializer::FObjectInitializer(UClass* InClass, UObject* InOuter, FName InName, EObjectFlags InFlags)
	: Class(InClass), Outer(InOuter), Name(InName), Flags(InFlags), Previous(GCurrentInitializer)
{
	GCurrentInitializer = this;
}

FObjectInitializer::~FObjectInitializer()
{
	GCurrentInitializer = Previous;
}

FObjectInitializer& FObjectInitializer::Get()
{
	checkf(GCurrentInitializer, TEXT("No object is being constructed on this thread"));
	return *GCurrentInitializer;
}

// UObject

UObject::UObject()
{
	InitFromConstruction();
}

UObject::UObject(const FObjectInitializer& ObjectInitializer)
{
	checkf(&ObjectInitializer == GCurrentInitializer, TEXT("Objects are constructed by NewObject"));
	InitFromConstruction();
}

void UObject::InitFromConstruction()
{
	FObjectInitializer* Initializer = GCurrentInitializer;
	checkf(Initializer && !Initializer->bTaken, TEXT("Objects are made with NewObject, never constructed directly"));
	Initializer->bTaken = true;
	Initializer->Object = this;
	ClassPrivate = Initializer->Class;
	NamePrivate = Initializer->Name;
	OuterPrivate = Initializer->Outer;
	FlagsPrivate.store((int32)Initializer->Flags);

	FObjectList& List = FObjectList::Get();
	FScopeLock Lock(&List.Lock);
	List.Objects.Add(this);
}

UObject::~UObject()
{
	FObjectList& List = FObjectList::Get();
	FScopeLock Lock(&List.Lock);
	List.Objects.RemoveSingle(this);
}

FString UObject::GetPathName() const
{
	if (OuterPrivate) { return OuterPrivate->GetPathName() + TEXT(".") + GetName(); }
	if (HasAnyFlags(RF_ClassDefaultObject) && ClassPrivate) { return ClassPrivate->GetPackageName() + TEXT(".") + GetName(); }
	return GetName();
}

bool UObject::IsA(const UClass* SomeBase) const
{
	return ClassPrivate && SomeBase && ClassPrivate->IsChildOf(SomeBase);
}

bool UObject::IsValidLowLevel() const
{
	FObjectList& List = FObjectList::Get();
	FScopeLock Lock(&List.Lock);
	return List.Objects.Contains(const_cast<UObject*>(this));
}

void UObject::PostInitProperties()
{
}

void UObject::PostLoad()
{
}

void UObject::PreEditChange(FProperty*)
{
}

void UObject::PostEditChangeProperty(FPropertyChangedEvent& PropertyChangedEvent)
{
	FCoreUObjectDelegates::OnObjectPropertyChanged.Broadcast(this, PropertyChangedEvent);
}

void UObject::PostEditChange()
{
	FPropertyChangedEvent Event(nullptr);
	PostEditChangeProperty(Event);
}

// Class default objects

UObject* FClassDefaultObjects::Get(const UClass* Class, bool bCreateIfNeeded)
{
	if (UObject* Existing = Class->DefaultObject.load(std::memory_order_acquire)) { return Existing; }
	if (!bCreateIfNeeded) { return nullptr; }

	FScopeLock Lock(&DefaultObjectLock());
	if (UObject* Existing = Class->DefaultObject.load(std::memory_order_acquire)) { return Existing; }
	if (UObject* const* Pending = DefaultObjectsUnderConstruction().Find(Class)) { return *Pending; }
	if (!Class->Constructor) { return nullptr; }

	// The super class's default object exists first, as its values are this one's starting point.
	if (UClass* Super = Class->GetSuperClass()) { (void)Super->GetDefaultObject(); }

	UObject* Object = nullptr;
	{
		FObjectInitializer Initializer(const_cast<UClass*>(Class), nullptr, FName(*(TEXT("Default__") + Class->GetName())),
			RF_Public | RF_ClassDefaultObject | RF_ArchetypeObject);
		Object = Class->Constructor(Initializer);
	}
	DefaultObjectsUnderConstruction().Add(Class, Object);
	if (Class->HasAnyClassFlags(CLASS_Config)) { Object->LoadConfig(); }
	Object->PostInitProperties();
	DefaultObjectsUnderConstruction().Remove(Class);
	Class->DefaultObject.store(Object, std::memory_order_release);
	return Object;
}

void FClassDefaultObjects::Destroy(UClass* Class)
{
	FScopeLock Lock(&DefaultObjectLock());
	UObject* Object = Class->DefaultObject.exchange(nullptr);
	delete Object;
}

UObject* UClass::GetDefaultObject(bool bCreateIfNeeded) const
{
	return FClassDefaultObjects::Get(this, bCreateIfNeeded);
}

// Making and finding objects

FName MakeUniqueObjectName(UObject* Outer, const UClass* Class, FName BaseName)
{
	const FString Base = BaseName.IsNone() ? (Class ? Class->GetName() : FString(TEXT("Object"))) : BaseName.ToString();
	FObjectList& List = FObjectList::Get();
	FScopeLock Lock(&List.Lock);
	int32& Counter = List.NameCounters.FindOrAdd(Base);
	while (true)
	{
		const FString Candidate = FString::Printf(TEXT("%s_%d"), *Base, Counter++);
		const bool bTaken = List.Objects.ContainsByPredicate([&](const UObject* Object) {
			return Object->GetOuter() == Outer && Object->GetName() == Candidate;
		});
		if (!bTaken) { return FName(*Candidate); }
	}
}

UObject* StaticConstructObject(const UClass* Class, UObject* Outer, FName Name, EObjectFlags Flags)
{
	if (!Class || !Class->CanCreateInstances()) { return nullptr; }
	const UObject* Archetype = Class->GetDefaultObject();
	if (Name.IsNone()) { Name = MakeUniqueObjectName(Outer, Class); }

	UObject* Object = nullptr;
	{
		FObjectInitializer Initializer(const_cast<UClass*>(Class), Outer, Name, Flags & ~RF_ClassDefaultObject);
		Object = Class->GetConstructor()(Initializer);
	}
	// A new object starts from its class default object's values, config included.
	if (Archetype)
	{
		for (const FProperty* Property : Class->GetProperties())
		{
			Property->CopyCompleteValue(Property->ContainerPtrToValuePtr<void>(Object), Property->ContainerPtrToValuePtr<void>(Archetype));
		}
	}
	Object->PostInitProperties();
	return Object;
}

UObject* StaticFindObject(const UClass* Class, UObject* Outer, const TCHAR* Name)
{
	if (!Name || !*Name) { return nullptr; }
	const FString Wanted = Name;
	FObjectList& List = FObjectList::Get();
	FScopeLock Lock(&List.Lock);
	for (UObject* Object : List.Objects)
	{
		if (Class && !Object->IsA(Class)) { continue; }
		const bool bNameMatches = Outer ? (Object->GetOuter() == Outer && Object->GetName() == Wanted)
										: (Object->GetPathName() == Wanted || (!Object->GetOuter() && Object->GetName() == Wanted));
		if (bNameMatches) { return Object; }
	}
	return nullptr;
}

void GetObjectsOfClass(const UClass* ClassToLookFor, TArray<UObject*>& Results, bool bIncludeDerivedClasses, EObjectFlags ExcludeFlags)
{
	FObjectList& List = FObjectList::Get();
	FScopeLock Lock(&List.Lock);
	for (UObject* Object : List.Objects)
	{
		if (Object->HasAnyFlags(ExcludeFlags)) { continue; }
		if (bIncludeDerivedClasses ? Object->IsA(ClassToLookFor) : Object->GetClass() == ClassToLookFor) { Results.Add(Object); }
	}
}

void CollectGarbage(EObjectFlags KeepFlags, bool)
{
	TArray<UObject*> Doomed;
	{
		FObjectList& List = FObjectList::Get();
		FScopeLock Lock(&List.Lock);
		for (UObject* Object : List.Objects)
		{
			if (Object->HasAnyFlags(RF_MirroredGarbage) && !Object->HasAnyFlags(RF_MarkAsRootSet | RF_ClassDefaultObject | KeepFlags))
			{
				Doomed.Add(Object);
			}
		}
	}
	for (UObject* Object : Doomed) { delete Object; }
}
