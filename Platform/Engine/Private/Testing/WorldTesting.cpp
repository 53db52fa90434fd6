/*
 * Makes, adjusts and destroys game worlds for tests: a new world gets its engine context before
 * play begins, and DestroyWorld ends play, drops the context and only then destroys the world.
 */
#include "Testing/WorldTesting.h"

#include "Engine/Engine.h"
#include "Engine/World.h"

UWorld* FWorldTesting::CreateGameWorld(bool bBeginPlay)
{
	UWorld* World = UWorld::CreateWorld(EWorldType::Game, false);
	if (!World) { return nullptr; }
	if (GEngine) { GEngine->CreateNewWorldContext(EWorldType::Game).SetCurrentWorld(World); }
	if (bBeginPlay) { World->BeginPlay(); }
	return World;
}

void FWorldTesting::DestroyWorld(UWorld* World, EEndPlayReason::Type Reason)
{
	if (!World) { return; }
	World->EndPlay(Reason);
	// Without an engine, or for a world without a context, this step is skipped.
	if (GEngine && GEngine->GetWorldContextFromWorld(World)) { GEngine->DestroyWorldContext(World); }
	World->DestroyWorld(false);
}

void FWorldTesting::SetPaused(UWorld* World, bool bPaused)
{
	if (World) { World->bPaused = bPaused; }
}

void FWorldTesting::SetNetMode(UWorld* World, ENetMode NetMode)
{
	if (World) { World->NetMode = NetMode; }
}
