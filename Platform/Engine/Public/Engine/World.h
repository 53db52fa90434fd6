// UWorld: a map: its persistent level with the actors, spawning and destroying them, time, and
// collision queries against what is placed. Saved as a map package (.umap) with its actors.
#pragma once

#include "CollisionQueryParams.h"
#include "CoreMinimal.h"
#include "Engine/ComponentTypes.h"
#include "Engine/EngineBaseTypes.h"
#include "Engine/HitResult.h"
#include "GameFramework/Actor.h"
#include "Templates/Casts.h"
#include "Templates/SubclassOf.h"
#include "UObject/Object.h"

class AWorldSettings;
class FTimerManager;
class ULevel;
class UWorldSubsystem;
class UPackage;
class UWorldPartition;

enum class ESpawnActorCollisionHandlingMethod : uint8
{
	Undefined,
	AlwaysSpawn,
	AdjustIfPossibleButAlwaysSpawn,
	AdjustIfPossibleButDontSpawnIfColliding,
	DontSpawnIfColliding,
};

enum class ESpawnActorNameMode : uint8
{
	/** A taken name is an error (the engine stops the process; here it logs and gives null). */
	Required_Fatal,
	Required_ErrorAndReturnNull,
	Required_ReturnNull,
	/** A taken name gets a unique one made from it. */
	Requested,
};

struct ENGINE_API FActorSpawnParameters
{
	FName Name;
	AActor* Template = nullptr;
	AActor* Owner = nullptr;
	ULevel* OverrideLevel = nullptr;
	ESpawnActorCollisionHandlingMethod SpawnCollisionHandlingOverride = ESpawnActorCollisionHandlingMethod::Undefined;
	ESpawnActorNameMode NameMode = ESpawnActorNameMode::Required_Fatal;
	/** Flags of the actor; transactional, so the editor's undo can take a spawn back. */
	EObjectFlags ObjectFlags = RF_Transactional;
	bool bNoFail = false;
	bool bDeferConstruction = false;
	bool bHideFromSceneOutliner = false;
	/** An editor-only actor that is never saved. */
	bool bTemporaryEditorActor = false;
};


UCLASS()
class ENGINE_API UWorld : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UWorld, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UWorld();
	explicit UWorld(const FObjectInitializer& ObjectInitializer);
	~UWorld() override;

	/**
	 * A new world with its persistent level and world settings, in the package (named after it)
	 * or, without one, in a new "/Temp/Untitled_N" package.
	 */
	static UWorld* CreateWorld(EWorldType::Type InWorldType, bool bInformEngineOfWorld, FName WorldName = NAME_None, UPackage* InWorldPackage = nullptr,
		bool bAddToRoot = true);
	/** The world the package holds, or null. */
	static UWorld* FindWorldInPackage(UPackage* Package);
	/** Destroys every actor and marks the world garbage (and off the root set). */
	void DestroyWorld(bool bInformEngineOfWorld, UWorld* NewWorld = nullptr);
	/** Sets the world up for use after it was made or loaded: the level's owner and registered components. */
	void InitWorld();

	UWorld* GetWorld() const override { return const_cast<UWorld*>(this); }
	ULevel* GetCurrentLevel() const { return PersistentLevel; }
	TArray<ULevel*> GetLevels() const;
	AWorldSettings* GetWorldSettings(bool bCheckStreamingPersistent = false, bool bChecked = true) const;
	/** The partition of an open-world level; null for a level that is not partitioned. */
	UWorldPartition* GetWorldPartition() const;
	/** The map's name: its package's short name. */
	FString GetMapName() const;
	bool IsGameWorld() const { return WorldType == EWorldType::Game || WorldType == EWorldType::PIE || WorldType == EWorldType::GamePreview; }
	bool IsEditorWorld() const { return WorldType == EWorldType::Editor || WorldType == EWorldType::EditorPreview || WorldType == EWorldType::PIE; }
	bool IsPlayInEditor() const { return WorldType == EWorldType::PIE; }
	bool HasBegunPlay() const { return bBegunPlay; }
	/** Starts play: every actor's BeginPlay, then the subsystems' OnWorldBeginPlay. */
	void BeginPlay();
	/** Ends play for every actor that began it (DestroyWorld does this too). */
	void EndPlay(EEndPlayReason::Type Reason);

	// Subsystems
	/** The world's instance of the subsystem class, or null when the class does not support this world. */
	template <class T>
	T* GetSubsystem() const { return Cast<T>(GetSubsystemBase(T::StaticClass())); }
	UWorldSubsystem* GetSubsystemBase(UClass* SubsystemClass) const;

	// Spawning
	AActor* SpawnActor(UClass* Class, const FVector* Location = nullptr, const FRotator* Rotation = nullptr,
		const FActorSpawnParameters& SpawnParameters = FActorSpawnParameters());
	AActor* SpawnActor(UClass* Class, const FTransform* Transform, const FActorSpawnParameters& SpawnParameters = FActorSpawnParameters());
	template <class T>
	T* SpawnActor(const FActorSpawnParameters& SpawnParameters = FActorSpawnParameters())
	{
		return Cast<T>(SpawnActor(T::StaticClass(), (const FVector*)nullptr, (const FRotator*)nullptr, SpawnParameters));
	}
	template <class T>
	T* SpawnActor(const FVector& Location, const FRotator& Rotation, const FActorSpawnParameters& SpawnParameters = FActorSpawnParameters())
	{
		return Cast<T>(SpawnActor(T::StaticClass(), &Location, &Rotation, SpawnParameters));
	}
	template <class T>
	T* SpawnActor(UClass* Class, const FActorSpawnParameters& SpawnParameters = FActorSpawnParameters())
	{
		return Cast<T>(SpawnActor(Class, (const FVector*)nullptr, (const FRotator*)nullptr, SpawnParameters));
	}
	template <class T>
	T* SpawnActor(UClass* Class, const FVector& Location, const FRotator& Rotation, const FActorSpawnParameters& SpawnParameters = FActorSpawnParameters())
	{
		return Cast<T>(SpawnActor(Class, &Location, &Rotation, SpawnParameters));
	}
	template <class T>
	T* SpawnActor(UClass* Class, const FTransform& Transform, const FActorSpawnParameters& SpawnParameters = FActorSpawnParameters())
	{
		return Cast<T>(SpawnActor(Class, &Transform, SpawnParameters));
	}
	/**
	 * Takes the actor out of its level: detaches what is attached to it and it from its parent,
	 * records it and the level for undo, and marks it garbage. True when it is gone (or was going).
	 */
	bool DestroyActor(AActor* Actor, bool bNetForce = false, bool bShouldModifyLevel = true);
	bool EditorDestroyActor(AActor* Actor, bool bShouldModifyLevel) { return DestroyActor(Actor, false, bShouldModifyLevel); }

	// Time
	/** Game time: stopped while paused, scaled by the world settings' time dilation. */
	double GetTimeSeconds() const { return TimeSeconds; }
	/** Time as ticked, whatever the pause and dilation. */
	double GetRealTimeSeconds() const { return RealTimeSeconds; }
	/** Dilated time that also runs while paused. */
	double GetUnpausedTimeSeconds() const { return UnpausedTimeSeconds; }
	/** The game delta of the last tick (0 while paused). */
	float GetDeltaSeconds() const { return DeltaTimeSeconds; }
	bool IsPaused() const { return bPaused; }
	/**
	 * Advances time. Game worlds then tick, in this order: actors and then their components per
	 * tick group, the due timers, the tickable objects of this world, and destroy actors whose life
	 * span ran out. A paused world ticks only what ticks even when paused.
	 */
	void Tick(ELevelTick TickType, float DeltaSeconds);
	/** The world's own timers, ticked with game time. */
	FTimerManager& GetTimerManager() const;

	// Roles
	ENetMode GetNetMode() const;
	bool IsNetMode(ENetMode Mode) const { return GetNetMode() == Mode; }
	/** The world's gravity (cm/s^2, negative is down). */
	float GetGravityZ() const;

	// Collision queries
	/**
	 * The first blocking hit along Start..End of the components that block the channel: simple
	 * shapes, or triangles for complex traces (or meshes tracing complex as simple).
	 */
	bool LineTraceSingleByChannel(FHitResult& OutHit, const FVector& Start, const FVector& End, ECollisionChannel TraceChannel,
		const FCollisionQueryParams& Params = FCollisionQueryParams::DefaultQueryParam,
		const FCollisionResponseParams& ResponseParam = FCollisionResponseParams::DefaultResponseParam) const;
	/** The blocking hits along the line: traces stop at the first, so it is the one entry. */
	bool LineTraceMultiByChannel(TArray<FHitResult>& OutHits, const FVector& Start, const FVector& End, ECollisionChannel TraceChannel,
		const FCollisionQueryParams& Params = FCollisionQueryParams::DefaultQueryParam,
		const FCollisionResponseParams& ResponseParam = FCollisionResponseParams::DefaultResponseParam) const;
	bool LineTraceTestByChannel(const FVector& Start, const FVector& End, ECollisionChannel TraceChannel,
		const FCollisionQueryParams& Params = FCollisionQueryParams::DefaultQueryParam,
		const FCollisionResponseParams& ResponseParam = FCollisionResponseParams::DefaultResponseParam) const;

	void PostLoad() override;

	ULevel* PersistentLevel = nullptr;
	EWorldType::Type WorldType = EWorldType::None;

private:
	friend struct FWorldTesting;

	double TimeSeconds = 0.0;
	double RealTimeSeconds = 0.0;
	double UnpausedTimeSeconds = 0.0;
	float DeltaTimeSeconds = 0.0f;
	bool bBegunPlay = false;
	bool bPaused = false;
	ENetMode NetMode = NM_Standalone;
	TUniquePtr<FTimerManager> TimerManager;
};
