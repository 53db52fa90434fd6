/*
 * Static helpers that find the world through a context object and then spawn actors or look up
 * players in it. A deferred spawn takes two calls: BeginDeferredActorSpawnFromClass, then
 * FinishSpawningActor on the actor it returned, with any setup in between.
 */
#include "Kismet/GameplayStatics.h"

#include "Engine/World.h"
#include "EngineUtils.h"
#include "GameFramework/Actor.h"
#include "GameFramework/Pawn.h"
#include "GameFramework/PlayerController.h"
#include "World/SpawnFinish.h"

AActor* UGameplayStatics::BeginDeferredActorSpawnFromClass(const UObject* WorldContextObject, TSubclassOf<AActor> ActorClass, const FTransform& SpawnTransform,
	ESpawnActorCollisionHandlingMethod CollisionHandlingOverride, AActor* Owner)
{
	UWorld* World = WorldContextObject ? WorldContextObject->GetWorld() : nullptr;
	if (!World || !ActorClass) { return nullptr; }
	FActorSpawnParameters Parameters;
	Parameters.Owner = Owner;
	Parameters.SpawnCollisionHandlingOverride = CollisionHandlingOverride;
	// Holds construction back until FinishSpawningActor, so the caller can set properties first.
	Parameters.bDeferConstruction = true;
	return World->SpawnActor(ActorClass.Get(), &SpawnTransform, Parameters);
}

AActor* UGameplayStatics::FinishSpawningActor(AActor* Actor, const FTransform& SpawnTransform)
{
	if (!Actor) { return nullptr; }
	// Moved before finishing, so the remaining steps find the actor in its final place. This
	// transform replaces the one given at the start.
	Actor->SetActorTransform(SpawnTransform);
	UE::Engine::Private::FinishSpawningActor(*Actor);
	return Actor;
}

APlayerController* UGameplayStatics::GetPlayerController(const UObject* WorldContextObject, int32 PlayerIndex)
{
	const UWorld* World = WorldContextObject ? WorldContextObject->GetWorld() : nullptr;
	if (!World || PlayerIndex < 0) { return nullptr; }
	// The index counts controllers in iteration order: index 1 skips the first one found and
	// returns the second, or null if there is just one.
	int32 Index = 0;
	for (TActorIterator<APlayerController> It(World); It; ++It)
	{
		if (Index++ == PlayerIndex) { return *It; }
	}
	return nullptr;
}

APawn* UGameplayStatics::GetPlayerPawn(const UObject* WorldContextObject, int32 PlayerIndex)
{
	const APlayerController* Player = GetPlayerController(WorldContextObject, PlayerIndex);
	return Player ? Player->GetPawn() : nullptr;
}
