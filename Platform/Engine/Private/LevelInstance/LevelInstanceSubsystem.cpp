/*
 * Turns a set of placed actors into a level of its own and puts one actor in their place. Each
 * editor world gets one subsystem, made on demand by Get. CreateLevelInstanceFrom runs the checks
 * of CanCreateLevelInstanceFrom, copies the actors into a new package around a pivot, saves it,
 * spawns the instance and destroys the originals last. A refusal text set through the testing hook
 * is shared by all worlds and blocks creation until it is emptied.
 */
#include "LevelInstance/LevelInstanceSubsystem.h"

#include "Components/InstancedStaticMeshComponent.h"
#include "Components/StaticMeshComponent.h"
#include "Engine/Level.h"
#include "Engine/StaticMesh.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "GameFramework/WorldSettings.h"
#include "LevelInstance/LevelInstanceActor.h"
#include "Misc/PackageName.h"
#include "PackedLevelActor/PackedLevelActor.h"
#include "Testing/LevelInstanceTesting.h"
#include "UObject/Package.h"
#include "UObject/SavePackage.h"
#include "UObject/UObjectGlobals.h"

IMPLEMENT_CLASS(ULevelInstanceSubsystem)

namespace Tesku::Private::LevelInstanceSubsystem
{
	FString& Refusal()
	{
		static FString Reason;
		return Reason;
	}

	TMap<const UWorld*, ULevelInstanceSubsystem*>& Subsystems()
	{
		static TMap<const UWorld*, ULevelInstanceSubsystem*> Map;
		return Map;
	}

	// An actor without valid component bounds still counts with its location, so a set of such
	// actors also yields a usable box.
	FBox BoundsOf(const TArray<AActor*>& Actors)
	{
		FBox Box(ForceInit);
		for (const AActor* Actor : Actors)
		{
			const FBox Own = Actor->GetComponentsBoundingBox(true);
			if (Own.IsValid) { Box += Own; }
			else { Box += Actor->GetActorLocation(); }
		}
		return Box;
	}

	// Bounds from (0, 0, 0) to (200, 100, 300) give the pivot (100, 50, 150) for Center and (100,
	// 50, 0), the middle of the bottom face, for the default case. The Actor type falls back to
	// the centre when no pivot actor is given.
	FVector PivotOf(const TArray<AActor*>& Actors, const FNewLevelInstanceParams& Params)
	{
		const FBox Box = BoundsOf(Actors);
		switch (Params.PivotType)
		{
		case ELevelInstancePivotType::WorldOrigin: return FVector::ZeroVector;
		case ELevelInstancePivotType::Actor: return Params.PivotActor ? Params.PivotActor->GetActorLocation() : Box.GetCenter();
		case ELevelInstancePivotType::Center: return Box.GetCenter();
		default: return FVector(Box.GetCenter().X, Box.GetCenter().Y, Box.Min.Z);
		}
	}
}

namespace UE::Testing
{
	void SetLevelInstanceRefusal(const FString& Reason)
	{
		Tesku::Private::LevelInstanceSubsystem::Refusal() = Reason;
	}
}

ULevelInstanceSubsystem* ULevelInstanceSubsystem::Get(UWorld* World)
{
	using namespace Tesku::Private::LevelInstanceSubsystem;
	// Game worlds get no subsystem, so callers must expect null.
	if (!World || !IsValid(World) || World->IsGameWorld()) { return nullptr; }
	if (ULevelInstanceSubsystem** Found = Subsystems().Find(World))
	{
		if (IsValid(*Found)) { return *Found; }
	}
	ULevelInstanceSubsystem* Subsystem = NewObject<ULevelInstanceSubsystem>(GetTransientPackage());
	// The map holds plain pointers that the garbage collector does not see; rooting keeps the
	// subsystem alive.
	Subsystem->AddToRoot();
	Subsystem->OwningWorld = World;
	Subsystems().Add(World, Subsystem);
	return Subsystem;
}

bool ULevelInstanceSubsystem::CanCreateLevelInstanceFrom(const TArray<AActor*>& ActorsToMove, FText* OutReason) const
{
	using namespace Tesku::Private::LevelInstanceSubsystem;
	auto Refuse = [OutReason](const FString& Reason)
	{
		if (OutReason) { *OutReason = FText::FromString(Reason); }
		return false;
	};
	if (!Refusal().IsEmpty()) { return Refuse(Refusal()); }
	if (ActorsToMove.Num() == 0) { return Refuse(TEXT("No actors were given.")); }
	for (const AActor* Actor : ActorsToMove)
	{
		// Must come first, since the tests below call into the actor.
		if (!Actor || !IsValid(Actor)) { return Refuse(TEXT("An actor no longer exists.")); }
		if (Actor->GetWorld() != OwningWorld || !OwningWorld->PersistentLevel || !OwningWorld->PersistentLevel->Actors.Contains(Actor))
		{
			return Refuse(FString::Printf(TEXT("%s is not in this level."), *Actor->GetActorLabel()));
		}
		if (Actor->IsA(AWorldSettings::StaticClass())) { return Refuse(TEXT("The world settings cannot move into another level.")); }
	}
	return true;
}

ILevelInstanceInterface* ULevelInstanceSubsystem::CreateLevelInstanceFrom(const TArray<AActor*>& ActorsToMove, const FNewLevelInstanceParams& CreationParams)
{
	using namespace Tesku::Private::LevelInstanceSubsystem;
	// No reason is passed on from here; a caller that wants the text has to call
	// CanCreateLevelInstanceFrom itself.
	if (!CanCreateLevelInstanceFrom(ActorsToMove)) { return nullptr; }
	const FString& PackageName = CreationParams.LevelPackageName;
	// Headless there is no dialog to ask for a name.
	if (PackageName.IsEmpty() || !FPackageName::IsValidLongPackageName(PackageName, false)) { return nullptr; }
	// Looks in memory and on disk, so an existing package is never overwritten, even one that has
	// not been saved yet.
	if (FindPackage(nullptr, *PackageName) || FPackageName::DoesPackageExist(PackageName)) { return nullptr; }

	const FVector Pivot = PivotOf(ActorsToMove, CreationParams);
	UPackage* Package = CreatePackage(*PackageName);
	UWorld* Kit = UWorld::CreateWorld(EWorldType::Inactive, false, FName(*FPackageName::GetLongPackageAssetName(PackageName)), Package, false);
	if (!Kit) { return nullptr; }
	// Copies of the actors in the new level, placed relative to the pivot.
	TArray<AActor*> Copies;
	ULevel* KitLevel = Kit->PersistentLevel;
	for (AActor* Actor : ActorsToMove)
	{
		// The original's name can be kept because the new level is a different outer.
		AActor* Copy = DuplicateObject<AActor>(Actor, KitLevel, Actor->GetFName());
		if (!Copy)
		{
			Kit->DestroyWorld(false);
			Package->MarkAsGarbage();
			return nullptr;
		}
		// Duplicating only sets the outer; the level's actor list has to be filled by hand.
		KitLevel->Actors.Add(Copy);
		Copy->RegisterAllComponents();
		FTransform Placed = Actor->GetActorTransform();
		// An actor at (500, 0, 0) with the pivot at (400, 0, 0) ends up at (100, 0, 0) in the new
		// level. Rotation and scale stay as they are.
		Placed.AddToTranslation(-Pivot);
		Copy->SetActorTransform(Placed);
		Copies.Add(Copy);
	}
	FSavePackageArgs SaveArgs;
	SaveArgs.TopLevelFlags = RF_Public | RF_Standalone;
	// The originals are still untouched here, so a failed save only has to discard the new world
	// and its package.
	if (!UPackage::SavePackage(Package, Kit, nullptr, SaveArgs))
	{
		Kit->DestroyWorld(false);
		Package->MarkAsGarbage();
		return nullptr;
	}

	// Placed back: one actor at the pivot that shows the kit.
	const bool bPacked = CreationParams.Type == ELevelInstanceCreationType::PackedLevelActor;
	FActorSpawnParameters Params;
	// The originals still occupy the spot, so collision must not block or shift the new actor.
	Params.SpawnCollisionHandlingOverride = ESpawnActorCollisionHandlingMethod::AlwaysSpawn;
	const FTransform At(Pivot);
	ALevelInstance* Instance = Cast<ALevelInstance>(OwningWorld->SpawnActor(bPacked ? APackedLevelActor::StaticClass() : ALevelInstance::StaticClass(), &At, Params));
	if (!Instance) { return nullptr; }
	Instance->SetWorldAsset(TSoftObjectPtr<UWorld>(Kit));
	Instance->SetActorLabel(FPackageName::GetLongPackageAssetName(PackageName));
	if (bPacked)
	{
		// One instanced component per distinct mesh: three copies, two with mesh A and one with
		// mesh B, give two components with two instances and one.
		TMap<UStaticMesh*, UInstancedStaticMeshComponent*> ByMesh;
		for (const AActor* Copy : Copies)
		{
			TArray<UStaticMeshComponent*> Meshes;
			Copy->GetComponents(Meshes);
			for (const UStaticMeshComponent* Source : Meshes)
			{
				UStaticMesh* Mesh = Source->GetStaticMesh();
				if (!Mesh) { continue; }
				// A reference into the map: a new mesh starts as null, and assigning Target below
				// fills the entry for later copies.
				UInstancedStaticMeshComponent*& Target = ByMesh.FindOrAdd(Mesh);
				if (!Target)
				{
					Target = NewObject<UInstancedStaticMeshComponent>(Instance, NAME_None, RF_Transactional);
					Target->SetStaticMesh(Mesh);
					Target->SetupAttachment(Instance->GetRootComponent());
					Target->RegisterComponent();
				}
				// Instances sit where the actors stood, relative to the new actor at the pivot.
				Target->AddInstance(Source->GetComponentTransform(), false);
			}
		}
	}
	// Done only after the last point that can return null, so a failure above never costs the user
	// the original actors.
	for (AActor* Actor : ActorsToMove) { OwningWorld->DestroyActor(Actor); }
	OwningWorld->PersistentLevel->MarkPackageDirty();
	return Instance;
}
