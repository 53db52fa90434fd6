// UWorld: a map: its persistent level with the actors, spawning and destroying them, time, and
// collision queries against what is placed. Saved as a map package (.umap) with its actors.
#pragma once

#include "CollisionQueryParams.h"
#include "CoreMinimal.h"
#include "Engine/ComponentTypes.h"
#include "Engine/HitResult.h"
#include "GameFramework/Actor.h"
#include "Templates/Casts.h"
#include "Templates/SubclassOf.h"
#include "UObject/Object.h"

class AWorldSettings;
class ULevel;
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

namespace ELevelTick
{
	enum Type : uint8
	{
		LEVELTICK_TimeOnly,
		LEVELTICK_ViewportsOnly,
		LEVELTICK_All,
		LEVELTICK_PauseTick,
	};
}

UCLASS()
class ENGINE_API UWorld : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UWorld, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UWorld() = default;
	explicit UWorld(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}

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
	/** Starts play: every actor's BeginPlay (game worlds). */
	void BeginPlay();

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
	double GetTimeSeconds() const { return TimeSeconds; }
	float GetDeltaSeconds() const { return DeltaTimeSeconds; }
	/** Advances time; game worlds tick actors and destroy those whose life span ran out. */
	void Tick(ELevelTick::Type TickType, float DeltaSeconds);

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
	double TimeSeconds = 0.0;
	float DeltaTimeSeconds = 0.0f;
	bool bBegunPlay = false;
};
