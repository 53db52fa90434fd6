/*
 * Keeps, for each world, the subsystem objects made for it, in one static map that the functions
 * here share. Ensure walks the known classes and makes what a world lacks, Find returns one
 * instance and makes it on demand, ForEach visits a copy of the list, and Deinitialize takes the
 * list out and ends its objects. An instance is rooted when made and unrooted by Deinitialize, so
 * a world that goes without that call leaves its entry and its rooted objects behind.
 */
#include "Subsystems/WorldSubsystems.h"

#include "Engine/World.h"
#include "Subsystems/WorldSubsystem.h"
#include "UObject/Package.h"
#include "UObject/UObjectIterator.h"

IMPLEMENT_CLASS(USubsystem)
IMPLEMENT_CLASS(UWorldSubsystem)
IMPLEMENT_CLASS(UTickableWorldSubsystem)

namespace
{
	TMap<const UWorld*, TArray<UWorldSubsystem*>>& WorldSubsystemsByWorld()
	{
		static TMap<const UWorld*, TArray<UWorldSubsystem*>> Map;
		return Map;
	}

	bool IsConcreteWorldSubsystemClass(const UClass* Class)
	{
		return Class && Class->IsChildOf(UWorldSubsystem::StaticClass()) && !Class->HasAnyClassFlags(CLASS_Abstract);
	}
}

// Asked of the class default object, before an instance exists, so an override must not rely on
// instance state.
bool UWorldSubsystem::ShouldCreateSubsystem(UObject* Outer) const
{
	const UWorld* World = Cast<UWorld>(Outer);
	return World && DoesSupportWorldType(World->WorldType);
}

bool UWorldSubsystem::DoesSupportWorldType(const EWorldType::Type WorldType) const
{
	return WorldType == EWorldType::Game || WorldType == EWorldType::Editor || WorldType == EWorldType::PIE;
}

void UTickableWorldSubsystem::Initialize(FSubsystemCollectionBase& Collection)
{
	Super::Initialize(Collection);
	bInitialized = true;
}

void UTickableWorldSubsystem::Deinitialize()
{
	// Cleared first, so the object already answers Never while the base class ends.
	bInitialized = false;
	Super::Deinitialize();
}

ETickableTickType UTickableWorldSubsystem::GetTickableTickType() const
{
	return bInitialized && !HasAnyFlags(RF_ClassDefaultObject) ? ETickableTickType::Conditional : ETickableTickType::Never;
}

namespace
{
	UWorldSubsystem* MakeWorldSubsystem(UWorld& World, UClass* Class)
	{
		const UWorldSubsystem* Defaults = Cast<UWorldSubsystem>(Class->GetDefaultObject());
		if (!Defaults || !Defaults->ShouldCreateSubsystem(&World)) { return nullptr; }
		UWorldSubsystem* Subsystem = NewObject<UWorldSubsystem>(GetTransientPackage(), Class, NAME_None, RF_Transient);
		if (!Subsystem) { return nullptr; }
		// The outer is the transient package, not the world, and the collector does not see the
		// map's plain pointers: the root keeps the instance alive.
		Subsystem->AddToRoot();
		return Subsystem;
	}
}

void FWorldSubsystems::Ensure(UWorld& World)
{
	TArray<UWorldSubsystem*> Made;
	for (TObjectIterator<UClass> It; It; ++It)
	{
		UClass* Class = *It;
		if (!IsConcreteWorldSubsystemClass(Class)) { continue; }
		// Looked up anew for each class, since FindOrAdd below may move the map's values.
		const TArray<UWorldSubsystem*>* Existing = WorldSubsystemsByWorld().Find(&World);
		// The match is exact: an instance of a derived class does not stand in for its base.
		if (Existing && Existing->ContainsByPredicate([Class](const UWorldSubsystem* S) { return S->GetClass() == Class; })) { continue; }
		if (UWorldSubsystem* Subsystem = MakeWorldSubsystem(World, Class))
		{
			Subsystem->OwningWorld = &World;
			WorldSubsystemsByWorld().FindOrAdd(&World).Add(Subsystem);
			Made.Add(Subsystem);
		}
	}
	FSubsystemCollectionBase Collection;
	// Every new instance is in the map before the first Initialize, so one may Find another there;
	// PostInitialize waits until all are initialised.
	for (UWorldSubsystem* Subsystem : Made) { Subsystem->Initialize(Collection); }
	for (UWorldSubsystem* Subsystem : Made) { Subsystem->PostInitialize(); }
}

UWorldSubsystem* FWorldSubsystems::Find(const UWorld& World, UClass* Class)
{
	if (!IsConcreteWorldSubsystemClass(Class)) { return nullptr; }
	if (const TArray<UWorldSubsystem*>* Existing = WorldSubsystemsByWorld().Find(&World))
	{
		for (UWorldSubsystem* Subsystem : *Existing)
		{
			if (Subsystem->GetClass() == Class) { return Subsystem; }
		}
	}
	// A world whose type changed after it was made (a loaded map opened for editing) gets its instance now.
	UWorld& MutableWorld = const_cast<UWorld&>(World);
	UWorldSubsystem* Subsystem = MakeWorldSubsystem(MutableWorld, Class);
	if (!Subsystem) { return nullptr; }
	Subsystem->OwningWorld = &MutableWorld;
	// Added before Initialize, so a Find of the same class from inside it returns this instance
	// instead of making a second.
	WorldSubsystemsByWorld().FindOrAdd(&World).Add(Subsystem);
	FSubsystemCollectionBase Collection;
	Subsystem->Initialize(Collection);
	Subsystem->PostInitialize();
	return Subsystem;
}

void FWorldSubsystems::ForEach(const UWorld& World, TFunctionRef<void(UWorldSubsystem&)> Visit)
{
	const TArray<UWorldSubsystem*>* Existing = WorldSubsystemsByWorld().Find(&World);
	if (!Existing) { return; }
	// Visit may make a subsystem through Find, which adds to the list and could move it during the
	// loop.
	const TArray<UWorldSubsystem*> Copy = *Existing;
	for (UWorldSubsystem* Subsystem : Copy) { Visit(*Subsystem); }
}

void FWorldSubsystems::Deinitialize(const UWorld& World)
{
	TArray<UWorldSubsystem*> Subsystems;
	if (!WorldSubsystemsByWorld().RemoveAndCopyValue(&World, Subsystems)) { return; }
	for (int32 Index = Subsystems.Num() - 1; Index >= 0; --Index)
	{
		UWorldSubsystem* Subsystem = Subsystems[Index];
		Subsystem->Deinitialize();
		Subsystem->OwningWorld = nullptr;
		Subsystem->RemoveFromRoot();
		Subsystem->MarkAsGarbage();
	}
}
