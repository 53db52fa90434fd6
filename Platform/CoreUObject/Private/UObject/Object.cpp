#include "UObject/Object.h"

#include "HAL/CriticalSection.h"
#include "Misc/ScopeLock.h"
#include "CoreUObjectLog.h"
#include "Misc/ITransaction.h"
#include "Packages/PackageLoading.h"
#include "Templates/Casts.h"
#include "UObject/AssetRegistryTagsContext.h"
#include "UObject/ClassDefaultObjects.h"
#include "UObject/DefaultValueCopy.h"
#include "UObject/MetaData.h"
#include "UObject/ObjectReferences.h"
#include "UObject/ObjectStore.h"
#include "UObject/ReferenceWalk.h"
#include "UObject/Package.h"
#include "UObject/SavePackage.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UObjectHash.h"
#include "UObject/UnrealType.h"

namespace
{
	thread_local FObjectInitializer* GCurrentInitializer = nullptr;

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

	/** "B.B:Sub.Deeper" into the names B, Sub, Deeper. */
	void SplitObjectNames(const FString& Path, TArray<FString>& OutNames)
	{
		FString Names = Path;
		Names.ReplaceInline(TEXT(":"), TEXT("."));
		Names.ParseIntoArray(OutNames, TEXT("."), false);
	}
}

ITransaction* GUndo = nullptr;

TMulticastDelegate<void(UObject*, FPropertyChangedEvent&)> FCoreUObjectDelegates::OnObjectPropertyChanged;
TMulticastDelegate<void(UObject*)> FCoreUObjectDelegates::OnObjectModified;
TMulticastDelegate<void(UObject*, UObject*, FName)> FCoreUObjectDelegates::OnObjectRenamed;
TMulticastDelegate<void(UObject*)> FCoreUObjectDelegates::OnAssetLoaded;
TMulticastDelegate<void(const TArray<UObject*>&)> FCoreUObjectDelegates::OnObjectsDestroyed;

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
	FObjectStore::Get().Add(this);
}

UObject::~UObject()
{
	FObjectStore::Get().Remove(this);
}

namespace
{
	/** An object inside an asset is set off with ':'; deeper ones with '.'. */
	TCHAR PathSeparatorAfter(const UObject* Outer)
	{
		const bool bOuterIsAsset = !Outer->IsA<UPackage>() && Outer->GetOuter() && Outer->GetOuter()->IsA<UPackage>();
		return bOuterIsAsset ? TEXT(':') : TEXT('.');
	}

	constexpr int32 MaxPathDepth = 16;

	/** What a path depends on at one level of an outer chain: the object, its class and its name as spelled. */
	struct FPathLink
	{
		const UObject* Object = nullptr;
		const UClass* Class = nullptr;
		uint32 Comparison = 0;
		uint32 Display = 0;
		int32 Number = 0;

		FPathLink() = default;
		FPathLink(const UObject* InObject)
			: Object(InObject), Class(InObject->GetClass()), Comparison(InObject->GetFName().GetComparisonIndex()),
			Display(InObject->GetFName().GetDisplayIndex()), Number(InObject->GetFName().GetNumber())
		{
		}
		bool operator==(const FPathLink& Other) const
		{
			return Object == Other.Object && Class == Other.Class && Comparison == Other.Comparison && Display == Other.Display && Number == Other.Number;
		}
	};

	/**
	 * The last path made on this thread, with its chain and where each outer's own path ends in it:
	 * paths are mostly made for objects side by side (the actors of a level, their components), whose
	 * outers' paths are taken from here while every link above them is still as it was.
	 */
	struct FLastPath
	{
		FPathLink Links[MaxPathDepth];
		int32 Ends[MaxPathDepth] = {};
		int32 Depth = 0;
		const UObject* Stop = nullptr;
		bool bTopIsDefault = false;
		FString Path;
		/** Where the next path is put together before it is made at its size. */
		FString Scratch;

		~FLastPath();
	};
	thread_local FLastPath LastPath;
	/** Set once the thread's last path is gone (paths made while the thread ends are made whole). */
	thread_local bool bLastPathGone = false;
	FLastPath::~FLastPath() { bLastPathGone = true; }
}

FString UObject::GetPathName(const UObject* StopOuter) const
{
	if (this == StopOuter) { return FString(); }
	// Paths are made for every reference an undo step or a save keeps: the chain's names are
	// joined into one string made to size rather than into a new string per outer.
	const UObject* Chain[MaxPathDepth];
	int32 Depth = 0;
	for (const UObject* Object = this; Object && Depth < MaxPathDepth; Object = Object->OuterPrivate != StopOuter ? Object->OuterPrivate : nullptr)
	{
		Chain[Depth++] = Object;
	}
	const UObject* Top = Chain[Depth - 1];
	const bool bCut = Top->OuterPrivate && Top->OuterPrivate != StopOuter;
	const bool bTopIsDefault = !Top->OuterPrivate && Top->HasAnyFlags(RF_ClassDefaultObject) && Top->ClassPrivate;

	// The nearest outer whose path the last one made holds, with every link above it unchanged.
	const bool bKeepsLast = !bCut && !bLastPathGone;
	FLastPath* Last = bKeepsLast ? &LastPath : nullptr;
	int32 Reused = Depth;
	int32 ReusedEnd = 0;
	if (bKeepsLast && Last->Stop == StopOuter && Last->bTopIsDefault == bTopIsDefault)
	{
		for (int32 Level = 1; Level < Depth && Reused == Depth; ++Level)
		{
			const int32 LastLevel = Last->Depth - (Depth - Level);
			if (LastLevel < 0 || Last->Links[LastLevel].Object != Chain[Level]) { continue; }
			bool bSame = true;
			for (int32 Above = 0; bSame && Level + Above < Depth; ++Above) { bSame = Last->Links[LastLevel + Above] == FPathLink(Chain[Level + Above]); }
			if (!bSame) { break; }
			Reused = Level;
			ReusedEnd = Last->Ends[LastLevel];
		}
	}

	// The names go straight into the thread's scratch text, and the path is made from it at its
	// size: no string per name.
	FString Local;
	FString& Out = bKeepsLast ? Last->Scratch : Local;
	Out.Reset();
	int32 Ends[MaxPathDepth] = {};
	if (Reused < Depth) { Out.AppendChars(*Last->Path, ReusedEnd); }
	else
	{
		if (bCut)
		{
			// A chain deeper than the names kept here: its upper part is made the same way first.
			Out = Top->OuterPrivate->GetPathName(StopOuter);
			Out += PathSeparatorAfter(Top->OuterPrivate);
		}
		else if (bTopIsDefault)
		{
			Out = Top->ClassPrivate->GetPackageName();
			Out += TEXT('.');
		}
		Top->GetFName().AppendString(Out);
		Ends[Depth - 1] = Out.Len();
	}
	for (int32 Index = FMath::Min(Reused, Depth - 1) - 1; Index >= 0; --Index)
	{
		Out += PathSeparatorAfter(Chain[Index + 1]);
		Chain[Index]->GetFName().AppendString(Out);
		Ends[Index] = Out.Len();
	}
	FString Path = bKeepsLast ? FString(Out) : MoveTemp(Local);
	if (Reused == Depth && bKeepsLast)
	{
		// Kept for the paths of the objects beside this one.
		for (int32 Index = 0; Index < Depth; ++Index)
		{
			Last->Links[Index] = FPathLink(Chain[Index]);
			Last->Ends[Index] = Ends[Index];
		}
		Last->Depth = Depth;
		Last->Stop = StopOuter;
		Last->bTopIsDefault = bTopIsDefault;
		Last->Path = Path;
	}
	return Path;
}

FString UObject::GetFullName() const
{
	return (ClassPrivate ? ClassPrivate->GetName() : FString(TEXT("None"))) + TEXT(" ") + GetPathName();
}

UPackage* UObject::GetPackage() const
{
	const UObject* Top = GetOutermostObject();
	return Top && Top->IsA<UPackage>() ? static_cast<UPackage*>(const_cast<UObject*>(Top)) : nullptr;
}

UObject* UObject::GetOutermostObject() const
{
	const UObject* Top = this;
	while (Top->GetOuter()) { Top = Top->GetOuter(); }
	return const_cast<UObject*>(Top);
}

bool UObject::IsIn(const UObject* SomeOuter) const
{
	for (const UObject* Outer = GetOuter(); Outer; Outer = Outer->GetOuter())
	{
		if (Outer == SomeOuter) { return true; }
	}
	return false;
}

bool UObject::IsA(const UClass* SomeBase) const
{
	return ClassPrivate && SomeBase && ClassPrivate->IsChildOf(SomeBase);
}

bool UObject::IsValidLowLevel() const
{
	const FObjectStore& Store = FObjectStore::Get();
	FScopeLock Lock(const_cast<FCriticalSection*>(&Store.Lock));
	// The pointer may be freed memory: compare it against the slots without reading through it.
	for (const FObjectStore::FSlot& Slot : Store.Slots)
	{
		if (Slot.Object == this) { return true; }
	}
	return false;
}

bool UObject::Rename(const TCHAR* InNewName, UObject* NewOuter, ERenameFlags Flags)
{
	UObject* const OldOuter = OuterPrivate;
	const FName OldName = NamePrivate;
	UObject* const TargetOuter = NewOuter ? NewOuter : OldOuter;
	FName TargetName = OldName;
	if (InNewName && *InNewName) { TargetName = FName(InNewName); }
	else if (!InNewName && NewOuter && NewOuter != OldOuter && FObjectStore::Get().Find(TargetOuter, OldName))
	{
		// Moving without a name keeps the name unless the new outer has it taken.
		TargetName = MakeUniqueObjectName(TargetOuter, ClassPrivate);
	}
	if (TargetName.IsNone() || (TargetOuter && (TargetOuter == this || TargetOuter->IsIn(this)))) { return false; }
	if (UObject* Existing = FObjectStore::Get().Find(TargetOuter, TargetName); Existing && Existing != this)
	{
		// A deleted object holds its name only until garbage collection; there is none here, so it gives the name up now.
		if (IsValid(Existing) || (Flags & REN_Test)) { return (Flags & REN_Test) && !IsValid(Existing); }
		UPackage* const Trash = GetTransientPackage();
		if (!Existing->Rename(*MakeUniqueObjectName(Trash, Existing->GetClass(), FName(TEXT("TRASH_") + TargetName.ToString())).ToString(), Trash,
				REN_DoNotDirty | REN_NonTransactional | REN_DontCreateRedirectors))
		{
			return false;
		}
	}
	if (Flags & REN_Test) { return true; }

	UPackage* const OldPackage = GetPackage();
	if (!(Flags & REN_DoNotDirty)) { (void)Modify(); }
	NamePrivate = TargetName;
	OuterPrivate = TargetOuter;
	FObjectStore::Get().Reindex(this, OldOuter, OldName);
	UPackage* const NewPackage = GetPackage();
	if (OldPackage != NewPackage)
	{
		// Metadata follows the object (and everything inside it) into its new package.
		TArray<UObject*> Moved;
		Moved.Add(this);
		GetObjectsWithOuter(this, Moved, true);
		UMetaData* const OldMeta = OldPackage ? OldPackage->FindMetaData() : nullptr;
		for (UObject* Object : Moved)
		{
			const TMap<FName, FString>* Values = OldMeta ? OldMeta->GetMapForObject(Object) : nullptr;
			if (!Values) { continue; }
			const TMap<FName, FString> Copy = *Values;
			OldMeta->RemoveObjectValues(Object);
			if (NewPackage) { NewPackage->GetMetaData()->SetObjectValues(Object, Copy); }
		}
	}
	if (!(Flags & REN_DoNotDirty))
	{
		if (OldPackage && OldPackage != NewPackage) { OldPackage->SetDirtyFlag(true); }
		(void)MarkPackageDirty();
	}
	PostRename(OldOuter, OldName);
	FCoreUObjectDelegates::OnObjectRenamed.Broadcast(this, OldOuter, OldName);
	return true;
}

void UObject::PostRename(UObject*, const FName)
{
}

bool UObject::Modify(bool bAlwaysMarkDirty)
{
	bool bSaved = false;
	if (GUndo && HasAnyFlags(RF_Transactional) && !HasAnyFlags(RF_ClassDefaultObject))
	{
		GUndo->SaveObject(this);
		bSaved = true;
	}
	if (bAlwaysMarkDirty) { (void)MarkPackageDirty(); }
	FCoreUObjectDelegates::OnObjectModified.Broadcast(this);
	return bSaved;
}

void UObject::PreEditUndo() {}

void UObject::PostEditUndo() { PostEditChange(); }

bool UObject::MarkPackageDirty() const
{
	UPackage* Package = GetPackage();
	if (!Package || UE::CoreUObject::Private::IsLoadingPackage()) { return false; }
	if (Package == GetTransientPackage() || Package->HasAnyFlags(RF_Transient) || HasAnyFlags(RF_Transient)) { return false; }
	const bool bWasDirty = Package->IsDirty();
	Package->SetDirtyFlag(true);
	UPackage::PackageMarkedDirtyEvent.Broadcast(Package, bWasDirty);
	return true;
}

bool UObject::IsAsset() const
{
	if (!HasAnyFlags(RF_Public) || HasAnyFlags(RF_Transient | RF_ClassDefaultObject | RF_MirroredGarbage)) { return false; }
	const UPackage* Package = Cast<UPackage>(GetOuter());
	return Package && Package != GetTransientPackage() && !Package->HasAnyPackageFlags(PKG_CompiledIn);
}

void UObject::GetAssetRegistryTags(FAssetRegistryTagsContext Context) const
{
	for (const FProperty* Property : ClassPrivate->GetProperties())
	{
		if (!Property->HasAnyPropertyFlags(CPF_AssetRegistrySearchable)) { continue; }
		FString Value;
		Property->ExportTextItem_Direct(Value, Property->ContainerPtrToValuePtr<void>(const_cast<UObject*>(this)), nullptr, nullptr, PPF_None);
		const bool bNumber = dynamic_cast<const FNumericProperty*>(Property) != nullptr;
		Context.AddTag(FAssetRegistryTag(Property->GetFName(), Value, bNumber ? FAssetRegistryTag::TT_Numerical : FAssetRegistryTag::TT_Alphabetical));
	}
}

TSet<FName>& UObject::GetMetaDataTagsForAssetRegistry()
{
	static TSet<FName> Keys;
	return Keys;
}

void UObject::BeginDestroy()
{
}

void UObject::PreSave(FObjectPreSaveContext)
{
}

UWorld* UObject::GetWorld() const
{
	return GetOuter() ? GetOuter()->GetWorld() : nullptr;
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
	// "Base_N" is the base's text with the number N, made as such rather than printed and parsed
	// again. The base is a given name's text without its number, or the class's name as it prints.
	FName Plain;
	if (!BaseName.IsNone()) { Plain = FName(BaseName, NAME_NO_NUMBER_INTERNAL); }
	else if (Class && !Class->GetFName().IsNone() && Class->GetFName().GetNumber() == NAME_NO_NUMBER_INTERNAL) { Plain = Class->GetFName(); }
	else { Plain = FName(*(Class ? Class->GetName() : FString(TEXT("Object"))), NAME_NO_NUMBER_INTERNAL); }
	FObjectStore& Store = FObjectStore::Get();
	FScopeLock Lock(&Store.Lock);
	int32& Counter = Store.NameCounters.FindOrAdd(Plain);
	while (true)
	{
		const FName Candidate(Plain, NAME_EXTERNAL_TO_INTERNAL(Counter++));
		if (!Store.FindHeld(Outer, Candidate)) { return Candidate; }
	}
}

namespace
{
	/**
	 * The values copied from the class default object name its default subobjects: each object
	 * points at its own ones of the same name instead (an actor at its own components).
	 */
	/** Re-points the few references to an archetype's default subobjects; a list beats a map at that size. */
	struct FRepointToOwnSubobjects final : UE::CoreUObject::Private::FReferenceVisitor
	{
		UObject* VisitObject(UObject* Referenced) override
		{
			if (!Referenced) { return Referenced; }
			for (int32 Index = 0; Index < NumKept; ++Index)
			{
				if (Kept[Index].Key == Referenced) { return Kept[Index].Value; }
			}
			for (const TPair<UObject*, UObject*>& Pair : More)
			{
				if (Pair.Key == Referenced) { return Pair.Value; }
			}
			return Referenced;
		}
		void Add(UObject* Default, UObject* Own)
		{
			if (NumKept < MaxKept) { Kept[NumKept++] = TPair<UObject*, UObject*>(Default, Own); }
			else { More.Add(TPair<UObject*, UObject*>(Default, Own)); }
		}
		bool IsEmpty() const { return NumKept == 0; }

		// An object has a few default subobjects: those are kept here rather than in a list made per object.
		static constexpr int32 MaxKept = 8;
		TPair<UObject*, UObject*> Kept[MaxKept];
		int32 NumKept = 0;
		TArray<TPair<UObject*, UObject*>> More;
	};

	void RepointDefaultSubobjects(const UObject& Archetype, UObject& Object)
	{
		// Runs for every object made (each spawned actor): no copies of the inner lists.
		FObjectStore& Store = FObjectStore::Get();
		FRepointToOwnSubobjects Visitor;
		Store.ForEachVisibleInner(&Archetype, [&](UObject* Inner) {
			if (Inner->HasAnyFlags(RF_DefaultSubObject)) { Visitor.Add(Inner, Store.FindHeld(&Object, Inner->GetFName())); }
		});
		if (Visitor.IsEmpty()) { return; }
		UE::CoreUObject::Private::VisitObjectReferences(&Object, Visitor);
	}

}

UObject* StaticConstructObject(const UClass* Class, UObject* Outer, FName Name, EObjectFlags Flags)
{
	if (!Class || !Class->CanCreateInstances()) { return nullptr; }
	const UObject* Archetype = Class->GetDefaultObject();
	if (Name.IsNone()) { Name = MakeUniqueObjectName(Outer, Class); }
	else if (UObject* Existing = FObjectStore::Get().Find(Outer, Name))
	{
		// Names are unique per outer: a second object of the name would make paths ambiguous.
		UE_LOG(LogUObjectGlobals, Error, TEXT("Cannot make %s %s: %s already has that name"), *Class->GetName(), *Name.ToString(), *Existing->GetFullName());
		return nullptr;
	}

	UObject* Object = nullptr;
	{
		FObjectInitializer Initializer(const_cast<UClass*>(Class), Outer, Name, Flags & ~RF_ClassDefaultObject);
		Object = Class->GetConstructor()(Initializer);
	}
	// A new object starts from its class default object's values, config included.
	if (Archetype)
	{
		UE::CoreUObject::Private::CopyDefaultValues(*Class, *Archetype, *Object);
		RepointDefaultSubobjects(*Archetype, *Object);
	}
	Object->PostInitProperties();
	if (GUndo && Object->HasAnyFlags(RF_Transactional) && !Object->IsTemplate()) { GUndo->SaveNewObject(Object); }
	return Object;
}

UObject* StaticFindObject(const UClass* Class, UObject* Outer, const TCHAR* Name, bool bExactClass)
{
	if (!Name || !*Name) { return nullptr; }
	const FString Wanted = Name;
	auto Accept = [&](UObject* Object) -> UObject* {
		if (!Object) { return nullptr; }
		if (Class && (bExactClass ? Object->GetClass() != Class : !Object->IsA(Class))) { return nullptr; }
		return Object;
	};

	FObjectStore& Store = FObjectStore::Get();
	TArray<FString> Names;
	if (Outer)
	{
		SplitObjectNames(Wanted, Names);
		UObject* Current = Outer;
		for (const FString& Part : Names)
		{
			Current = Store.FindVisible(Current, FName(*Part, FNAME_Find));
			if (!Current) { return nullptr; }
		}
		return Accept(Current);
	}

	int32 Dot = INDEX_NONE;
	if (Wanted.StartsWith(TEXT("/")) && Wanted.FindChar(TEXT('.'), Dot))
	{
		UObject* Current = Store.FindVisible(nullptr, FName(*Wanted.Left(Dot), FNAME_Find));
		if (Current)
		{
			SplitObjectNames(Wanted.Mid(Dot + 1), Names);
			for (const FString& Part : Names)
			{
				Current = Store.FindVisible(Current, FName(*Part, FNAME_Find));
				if (!Current) { break; }
			}
			if (Current) { return Accept(Current); }
		}
	}
	else if (UObject* TopLevel = Accept(Store.FindVisible(nullptr, FName(*Wanted, FNAME_Find))))
	{
		return TopLevel;
	}
	// Class default objects are named by their script package, which is no object here.
	for (UObject* Object : Store.AllVisible())
	{
		if (Object->HasAnyFlags(RF_ClassDefaultObject) && Object->GetPathName() == Wanted) { return Accept(Object); }
	}
	return nullptr;
}

UPackage* FindPackage(UObject* InOuter, const TCHAR* PackageName)
{
	if (!PackageName || !*PackageName) { return nullptr; }
	return Cast<UPackage>(FObjectStore::Get().FindVisible(InOuter, FName(PackageName, FNAME_Find)));
}

void GetObjectsOfClass(const UClass* ClassToLookFor, TArray<UObject*>& Results, bool bIncludeDerivedClasses, EObjectFlags ExcludeFlags)
{
	for (UObject* Object : FObjectStore::Get().AllVisible())
	{
		if (Object->HasAnyFlags(ExcludeFlags)) { continue; }
		if (bIncludeDerivedClasses ? Object->IsA(ClassToLookFor) : Object->GetClass() == ClassToLookFor) { Results.Add(Object); }
	}
}

void GetObjectsWithOuter(const UObject* Outer, TArray<UObject*>& Results, bool bIncludeNestedObjects, EObjectFlags ExclusionFlags)
{
	if (!Outer) { return; }
	const FObjectStore& Store = FObjectStore::Get();
	// Asked for an actor's components on every spawn: the direct inners need no copy of the list, nor a stack.
	if (!bIncludeNestedObjects)
	{
		Store.ForEachVisibleInner(Outer, [&](UObject* Inner) {
			if (!Inner->HasAnyFlags(ExclusionFlags)) { Results.Add(Inner); }
		});
		return;
	}
	TArray<const UObject*> Pending;
	Pending.Add(Outer);
	while (Pending.Num() > 0)
	{
		const UObject* Current = Pending.Pop();
		Store.ForEachVisibleInner(Current, [&](UObject* Inner) {
			if (!Inner->HasAnyFlags(ExclusionFlags)) { Results.Add(Inner); }
			Pending.Add(Inner);
		});
	}
}

void ForEachObjectWithOuter(const UObject* Outer, TFunctionRef<void(UObject*)> Operation, bool bIncludeNestedObjects, EObjectFlags ExclusionFlags)
{
	if (!Outer) { return; }
	const FObjectStore& Store = FObjectStore::Get();
	if (!bIncludeNestedObjects)
	{
		Store.ForEachVisibleInner(Outer, [&](UObject* Inner) {
			if (!Inner->HasAnyFlags(ExclusionFlags)) { Operation(Inner); }
		});
		return;
	}
	// The same order as GetObjectsWithOuter gives.
	TArray<UObject*> Found;
	GetObjectsWithOuter(Outer, Found, true, ExclusionFlags);
	for (UObject* Object : Found) { Operation(Object); }
}

void GetObjectsWithPackage(const UObject* Package, TArray<UObject*>& Results, bool bIncludeNestedObjects, EObjectFlags ExclusionFlags)
{
	GetObjectsWithOuter(Package, Results, bIncludeNestedObjects, ExclusionFlags);
}
