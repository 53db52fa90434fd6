/*
 * Runs a world from creation to destruction: it sets up the persistent level, starts and ends
 * play, spawns and destroys actors and advances time. The level's Actors array is the state these
 * share: spawning adds to it, destroying removes from it, and play and ticking walk it. A spawn
 * has two halves, so a deferred actor is already registered in the level before
 * FinishSpawningActor constructs it. Ticks and play events may change the array, so the loops that
 * call them work on copies.
 */
#include "Engine/World.h"

#include "CoreGlobals.h"
#include "Engine/Level.h"
#include "PhysicsEngine/BodyJournal.h"
#include "World/SpawnFinish.h"
#include "World/UntitledWorldPackage.h"
#include "EngineLog.h"
#include "GameFramework/WorldSettings.h"
#include "Misc/ITransaction.h"
#include "Misc/PackageName.h"
#include "Subsystems/WorldSubsystem.h"
#include "Subsystems/WorldSubsystems.h"
#include "Testing/SpawnTesting.h"
#include "Tickable.h"
#include "TimerManager.h"
#include "UObject/Package.h"
#include "Templates/Casts.h"
#include "UObject/PropertyTable.h"
#include "UObject/UObjectHash.h"

IMPLEMENT_CLASS(UWorld,
	Class.Property(TEXT("PersistentLevel"), &ThisClass::PersistentLevel);
)

namespace
{
	/** The spawn place of the actor: the root component's relative scale stays unless the transform sets one. */
	void PlaceSpawnedActor(AActor& Actor, const FTransform& Transform, bool bHasScale)
	{
		USceneComponent* Root = Actor.GetRootComponent();
		if (!Root) { return; }
		Root->SetRelativeLocationAndRotation(Transform.GetTranslation(), Transform.Rotator());
		if (bHasScale) { Root->SetRelativeScale3D(Transform.GetScale3D()); }
	}

	// Compares whole bounding boxes, so a spawn can be refused although the shapes themselves do
	// not meet. An actor without valid bounds collides with nothing.
	bool BoundsCollideWithOthers(const UWorld& World, const AActor& Actor)
	{
		const FBox Box = Actor.GetComponentsBoundingBox(false);
		if (!Box.IsValid) { return false; }
		for (const ULevel* Level : World.GetLevels())
		{
			for (const AActor* Other : Level->Actors)
			{
				if (!Other || Other == &Actor || Other->IsPendingKillPending()) { continue; }
				const FBox OtherBox = Other->GetComponentsBoundingBox(false);
				if (OtherBox.IsValid && OtherBox.Intersect(Box)) { return true; }
			}
		}
		return false;
	}
}

UWorld::UWorld() : TimerManager(MakeUnique<FTimerManager>()) {}

UWorld::UWorld(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer), TimerManager(MakeUnique<FTimerManager>()) {}

UWorld::~UWorld()
{
	// Covers a world that goes away without DestroyWorld having been called.
	FWorldSubsystems::Deinitialize(*this);
}

UWorld* UWorld::CreateWorld(EWorldType::Type InWorldType, bool, FName WorldName, UPackage* InWorldPackage, bool bAddToRoot)
{
	UPackage* Package = InWorldPackage ? InWorldPackage : UE::Engine::Private::MakeUntitledWorldPackage();
	if (!Package) { return nullptr; }
	// The world takes the last part of the package name: "/Temp/Untitled_1" gives "Untitled_1".
	if (WorldName.IsNone()) { WorldName = FName(*FPackageName::GetShortName(Package->GetName())); }
	Package->SetPackageFlags(PKG_ContainsMap);
	UWorld* World = NewObject<UWorld>(Package, WorldName, RF_Public | RF_Standalone | RF_Transactional);
	if (!World) { return nullptr; }
	World->WorldType = InWorldType;
	// The level and its owner link must exist before the settings actor is spawned, because
	// SpawnActor puts it in PersistentLevel.
	World->PersistentLevel = NewObject<ULevel>(World, FName(TEXT("PersistentLevel")), RF_Transactional);
	World->PersistentLevel->OwningWorld = World;
	if (bAddToRoot) { World->AddToRoot(); }

	FActorSpawnParameters Params;
	Params.Name = FName(TEXT("WorldSettings"));
	AWorldSettings* Settings = World->SpawnActor<AWorldSettings>(Params);
	World->PersistentLevel->SetWorldSettings(Settings);
	// Comes last, so that subsystems start in a world that already has its level and settings.
	FWorldSubsystems::Ensure(*World);
	return World;
}

UWorld* UWorld::FindWorldInPackage(UPackage* Package)
{
	if (!Package) { return nullptr; }
	TArray<UObject*> Inners;
	// Looks at direct inners only and leaves out garbage, so a world that DestroyWorld has marked
	// is not found again.
	GetObjectsWithOuter(Package, Inners, false, RF_MirroredGarbage);
	for (UObject* Inner : Inners)
	{
		if (UWorld* World = Cast<UWorld>(Inner)) { return World; }
	}
	return nullptr;
}

UPackage* UE::Engine::Private::MakeUntitledWorldPackage()
{
	for (int32 Number = 1;; ++Number)
	{
		const FString Name = FString::Printf(TEXT("/Temp/Untitled_%d"), Number);
		// A number is free only if no package of that name is in memory or on disk. With
		// Untitled_1 loaded and Untitled_2 saved, the result is Untitled_3.
		if (!FindPackage(nullptr, *Name) && !FPackageName::DoesPackageExist(Name)) { return CreatePackage(*Name); }
	}
}

void UWorld::DestroyWorld(bool, UWorld*)
{
	// Play ends first, while actors are still registered and subsystems still exist. In a world
	// that never began play this does nothing.
	EndPlay(WorldType == EWorldType::PIE ? EEndPlayReason::EndPlayInEditor : EEndPlayReason::LevelTransition);
	FWorldSubsystems::Deinitialize(*this);
	// Replacing the manager drops pending timers, and GetTimerManager still has an object to
	// return.
	TimerManager = MakeUnique<FTimerManager>();
	if (PersistentLevel)
	{
		const TArray<AActor*> Actors = PersistentLevel->Actors;
		for (AActor* Actor : Actors)
		{
			if (!Actor) { continue; }
			Actor->UnregisterAllComponents();
			Actor->MarkAsGarbage();
		}
		PersistentLevel->Actors.Reset();
		PersistentLevel->MarkAsGarbage();
	}
	// Undoes the AddToRoot of CreateWorld; a rooted world would be kept from garbage collection.
	RemoveFromRoot();
	MarkAsGarbage();
}

// Brings a world with an existing level into use: owner link, component registration, then
// subsystems. PostLoad calls it for loaded maps.
void UWorld::InitWorld()
{
	if (!PersistentLevel) { return; }
	PersistentLevel->OwningWorld = this;
	for (AActor* Actor : PersistentLevel->Actors)
	{
		if (IsValid(Actor)) { Actor->RegisterAllComponents(); }
	}
	FWorldSubsystems::Ensure(*this);
}

void UWorld::PostLoad()
{
	Super::PostLoad();
	// A loaded map is no editor or game world until someone makes it one.
	WorldType = EWorldType::Inactive;
	InitWorld();
}

// Gives the persistent level or nothing, so loops over the result run at most once.
TArray<ULevel*> UWorld::GetLevels() const
{
	TArray<ULevel*> Levels;
	if (PersistentLevel) { Levels.Add(PersistentLevel); }
	return Levels;
}

AWorldSettings* UWorld::GetWorldSettings(bool, bool) const
{
	return PersistentLevel ? PersistentLevel->GetWorldSettings() : nullptr;
}

FString UWorld::GetMapName() const
{
	const UPackage* Package = GetPackage();
	return Package ? FPackageName::GetShortName(Package->GetName()) : GetName();
}

void UWorld::BeginPlay()
{
	// A second call does nothing. The flag is set before actors are told, so a BeginPlay that
	// calls back in here does not start the round again.
	if (bBegunPlay) { return; }
	bBegunPlay = true;
	// The conditional yields a temporary copy of the list, so actors spawned or destroyed during
	// BeginPlay do not disturb the loop.
	for (AActor* Actor : PersistentLevel ? PersistentLevel->Actors : TArray<AActor*>())
	{
		if (IsValid(Actor)) { Actor->DispatchBeginPlay(); }
	}
	// Subsystems hear of it after the actors in the list have been told.
	FWorldSubsystems::ForEach(*this, [this](UWorldSubsystem& Subsystem) { Subsystem.OnWorldBeginPlay(*this); });
}

void UWorld::EndPlay(EEndPlayReason::Type Reason)
{
	if (!bBegunPlay) { return; }
	bBegunPlay = false;
	for (AActor* Actor : PersistentLevel ? PersistentLevel->Actors : TArray<AActor*>())
	{
		if (IsValid(Actor)) { Actor->RouteEndPlay(Reason); }
	}
}

UWorldSubsystem* UWorld::GetSubsystemBase(UClass* SubsystemClass) const
{
	return FWorldSubsystems::Find(*this, SubsystemClass);
}

FTimerManager& UWorld::GetTimerManager() const
{
	return *TimerManager;
}

ENetMode UWorld::GetNetMode() const
{
	// A dedicated server process overrides whatever NetMode the world holds.
	return IsRunningDedicatedServer() ? NM_DedicatedServer : NetMode;
}

float UWorld::GetGravityZ() const
{
	const AWorldSettings* Settings = GetWorldSettings();
	return Settings ? Settings->GetGravityZ() : 0.0f;
}

// Spawning

AActor* UWorld::SpawnActor(UClass* Class, const FVector* Location, const FRotator* Rotation, const FActorSpawnParameters& SpawnParameters)
{
	// A missing location or rotation stays at the origin or identity. The scale remains one, so
	// the root component keeps its own.
	FTransform Transform;
	if (Location) { Transform.SetTranslation(*Location); }
	if (Rotation) { Transform.SetRotation(Rotation->Quaternion()); }
	return SpawnActor(Class, &Transform, SpawnParameters);
}

AActor* UWorld::SpawnActor(UClass* Class, const FTransform* UserTransform, const FActorSpawnParameters& SpawnParameters)
{
	if (!Class || !Class->IsChildOf(AActor::StaticClass()))
	{
		UE_LOG(LogSpawn, Warning, TEXT("SpawnActor failed: %s is not an actor class"), Class ? *Class->GetName() : TEXT("no class"));
		return nullptr;
	}
	if (!Class->CanCreateInstances())
	{
		UE_LOG(LogSpawn, Warning, TEXT("SpawnActor failed: the class %s cannot be made"), *Class->GetName());
		return nullptr;
	}
	ULevel* Level = SpawnParameters.OverrideLevel ? SpawnParameters.OverrideLevel : PersistentLevel;
	if (!Level)
	{
		UE_LOG(LogSpawn, Warning, TEXT("SpawnActor failed: %s has no level"), *GetName());
		return nullptr;
	}
	// Asked after the class and level checks, so a spawn refused by those does not use up a
	// planned failure.
	if (FSpawnTesting::TakeSpawnFailure(Class))
	{
		UE_LOG(LogSpawn, Warning, TEXT("SpawnActor failed: spawns of %s are switched off"), *Class->GetName());
		return nullptr;
	}
	if (SpawnParameters.Template && SpawnParameters.Template->GetClass() != Class)
	{
		UE_LOG(LogSpawn, Warning, TEXT("SpawnActor failed: the template %s is not a %s"), *SpawnParameters.Template->GetName(), *Class->GetName());
		return nullptr;
	}

	FName Name = SpawnParameters.Name;
	if (!Name.IsNone() && StaticFindObject(nullptr, Level, *Name.ToString()))
	{
		// Requested swaps the taken name for a unique one based on it, Required_ReturnNull fails
		// silently, and the other modes fail with an error in the log.
		switch (SpawnParameters.NameMode)
		{
		case ESpawnActorNameMode::Requested: Name = MakeUniqueObjectName(Level, Class, Name); break;
		case ESpawnActorNameMode::Required_ReturnNull: return nullptr;
		default:
			UE_LOG(LogSpawn, Error, TEXT("SpawnActor failed: %s already holds an object named %s"), *Level->GetPathName(), *Name.ToString());
			return nullptr;
		}
	}

	EObjectFlags Flags = SpawnParameters.ObjectFlags;
	if (SpawnParameters.bTemporaryEditorActor) { Flags |= RF_Transient; }
	// The editor's undo takes the spawn back by restoring the level's actor list.
	if (GUndo && (Flags & RF_Transactional)) { Level->Modify(); }
	AActor* Actor = NewObject<AActor>(Level, Class, Name, Flags);
	if (!Actor) { return nullptr; }
	if (SpawnParameters.Owner) { Actor->SetOwner(SpawnParameters.Owner); }
	if (SpawnParameters.bHideFromSceneOutliner) { Actor->bListedInSceneOutliner = false; }
	// A scale of one counts as not set: a root with scale 2 stays at 2 under a transform of scale
	// 1, and becomes 3 under one of scale 3.
	if (UserTransform) { PlaceSpawnedActor(*Actor, *UserTransform, !UserTransform->GetScale3D().Equals(FVector::OneVector)); }
	Level->Actors.Add(Actor);
	// A placed actor is a change to the map, inside a transaction or not.
	if (!(Flags & RF_Transient)) { (void)Level->MarkPackageDirty(); }
	Actor->RegisterAllComponents();

	const ESpawnActorCollisionHandlingMethod Handling = SpawnParameters.SpawnCollisionHandlingOverride;
	// The test needs the bounds of the placed actor, so it runs after the actor was added and
	// registered. A refusal therefore has to undo both steps before marking it as garbage. bNoFail
	// skips the test.
	if ((Handling == ESpawnActorCollisionHandlingMethod::DontSpawnIfColliding || Handling == ESpawnActorCollisionHandlingMethod::AdjustIfPossibleButDontSpawnIfColliding) &&
		!SpawnParameters.bNoFail && BoundsCollideWithOthers(*this, *Actor))
	{
		UE_LOG(LogSpawn, Log, TEXT("SpawnActor of %s refused: it would overlap another actor"), *Class->GetName());
		Level->Actors.Remove(Actor);
		Actor->UnregisterAllComponents();
		Actor->MarkAsGarbage();
		return nullptr;
	}

	// A deferred spawn is finished by UGameplayStatics::FinishSpawningActor once the caller set it up.
	if (SpawnParameters.bDeferConstruction) { return Actor; }
	UE::Engine::Private::FinishSpawningActor(*Actor);
	return Actor;
}

// Shared by immediate and deferred spawns. Construction runs before begin play, so BeginPlay sees
// a constructed actor. In a world not yet playing, begin play is left to UWorld::BeginPlay.
void UE::Engine::Private::FinishSpawningActor(AActor& Actor)
{
	Actor.PostActorCreated();
	Actor.OnConstruction(Actor.GetActorTransform());
	if (Actor.InitialLifeSpan > 0.0f) { Actor.SetLifeSpan(Actor.InitialLifeSpan); }
	const UWorld* World = Actor.GetWorld();
	if (World && World->HasBegunPlay()) { Actor.DispatchBeginPlay(); }
}

bool UWorld::DestroyActor(AActor* Actor, bool, bool bShouldModifyLevel)
{
	if (!Actor) { return false; }
	// An actor already on its way out counts as success, which also ends a repeated call made from
	// its own Destroyed or EndPlay.
	if (Actor->IsPendingKillPending()) { return true; }
	ULevel* Level = Actor->GetLevel();
	if (!Level || Level->OwningWorld != this)
	{
		UE_LOG(LogSpawn, Warning, TEXT("DestroyActor: %s is not in %s"), *Actor->GetName(), *GetName());
		return false;
	}
	// Recorded before anything changes, so that an undo restores the state from before the
	// destruction.
	Actor->Modify();
	if (bShouldModifyLevel) { Level->Modify(); }
	Actor->bActorIsBeingDestroyed = true;
	Actor->Destroyed();
	Actor->RouteEndPlay(EEndPlayReason::Destroyed);

	// Nothing is left pointing at a destroyed actor: children stay where they are in the world.
	TArray<AActor*> Children;
	Actor->GetAttachedActors(Children);
	for (AActor* Child : Children) { Child->DetachFromActor(FDetachmentTransformRules::KeepWorldTransform); }
	for (UActorComponent* Component : Actor->GetComponents())
	{
		USceneComponent* Scene = Cast<USceneComponent>(Component);
		if (!Scene) { continue; }
		// Walks a copy, because detaching a child edits the list of attached children.
		for (USceneComponent* Child : TArray<USceneComponent*>(Scene->GetAttachChildren()))
		{
			// Components of the same actor stay attached, as they go away together with it.
			if (Child && Child->GetOwner() != Actor) { Child->DetachFromComponent(FDetachmentTransformRules::KeepWorldTransform); }
		}
	}
	Actor->DetachFromActor(FDetachmentTransformRules::KeepWorldTransform);
	for (AActor* Other : Level->Actors)
	{
		// Only actors of the same level are searched for this owner.
		if (Other && Other->GetOwner() == Actor) { Other->SetOwner(nullptr); }
	}

	Actor->UnregisterAllComponents();
	Level->Actors.Remove(Actor);
	Actor->MarkAsGarbage();
	return true;
}

// Time

void UWorld::Tick(ELevelTick TickType, float DeltaSeconds)
{
	UE::Engine::Private::ClearBodyForces(this);
	const AWorldSettings* Settings = GetWorldSettings();
	// For a DeltaSeconds of 0.02 and a dilation of 0.5, RealTimeSeconds grows by 0.02 and
	// UnpausedTimeSeconds by 0.01. TimeSeconds also grows by 0.01, or by nothing while paused.
	const float Dilated = DeltaSeconds * (Settings ? Settings->GetEffectiveTimeDilation() : 1.0f);
	const bool bWorldPaused = bPaused || TickType == LEVELTICK_PauseTick;
	RealTimeSeconds += DeltaSeconds;
	UnpausedTimeSeconds += Dilated;
	DeltaTimeSeconds = bWorldPaused ? 0.0f : Dilated;
	TimeSeconds += DeltaTimeSeconds;
	// Outside game worlds actors, timers and life spans are left alone; only tickable objects run.
	if (!IsGameWorld() || !PersistentLevel)
	{
		FTickableGameObject::TickObjects(this, TickType, bWorldPaused, Dilated);
		return;
	}

	// Actors in spawn order, then their components, one tick group after another.
	if (TickType == LEVELTICK_All || TickType == LEVELTICK_PauseTick)
	{
		const ETickingGroup Groups[] = {TG_PrePhysics, TG_StartPhysics, TG_DuringPhysics, TG_EndPhysics, TG_PostPhysics, TG_PostUpdateWork, TG_LastDemotable};
		// A function runs only in its own group, and during a pause only if it asks to tick then.
		auto Runs = [bWorldPaused](const FTickFunction& Function, ETickingGroup Group) {
			return Function.bCanEverTick && Function.IsTickFunctionEnabled() && Function.TickGroup == Group && (!bWorldPaused || Function.bTickEvenWhenPaused);
		};
		for (const ETickingGroup Group : Groups)
		{
			// Copied anew for each group, so an actor spawned in one group can tick from the next
			// group on.
			const TArray<AActor*> Actors = PersistentLevel->Actors;
			for (AActor* Actor : Actors)
			{
				// Checked at each turn, because an earlier tick in the same walk may have
				// destroyed this actor.
				if (!IsValid(Actor) || Actor->IsPendingKillPending() || !Actor->HasActorBegunPlay()) { continue; }
				if (Runs(Actor->PrimaryActorTick, Group)) { Actor->Tick(DeltaTimeSeconds); }
			}
			// A second pass, so components of a group tick after all actors of that group.
			for (AActor* Actor : Actors)
			{
				if (!IsValid(Actor) || Actor->IsPendingKillPending()) { continue; }
				for (UActorComponent* Component : Actor->GetComponents())
				{
					if (!IsValid(Component) || !Component->IsRegistered() || !Component->HasBegunPlay()) { continue; }
					if (Runs(Component->PrimaryComponentTick, Group)) { Component->TickComponent(DeltaTimeSeconds, TickType, &Component->PrimaryComponentTick); }
				}
			}
		}
	}
	if (!bWorldPaused) { TimerManager->Tick(DeltaTimeSeconds); }
	// While paused, the objects that still tick receive a delta of 0.
	FTickableGameObject::TickObjects(this, TickType, bWorldPaused, DeltaTimeSeconds);
	if (bWorldPaused) { return; }
	const TArray<AActor*> Actors = PersistentLevel->Actors;
	for (AActor* Actor : Actors)
	{
		if (!IsValid(Actor) || Actor->IsPendingKillPending()) { continue; }
		// An end time of 0 means no limit. Expiry is checked after all ticking, against the time
		// already advanced in this call: an end at 12.0 is met once TimeSeconds reaches 12.0.
		if (Actor->LifeSpanEndTime > 0.0 && TimeSeconds >= Actor->LifeSpanEndTime) { DestroyActor(Actor); }
	}
}
