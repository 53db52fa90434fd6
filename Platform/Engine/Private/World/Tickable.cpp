/*
 * Ticks objects that enrol themselves on construction and leave on destruction. TickObjects walks
 * them in the order they were made and ticks those that belong to the given world and accept its
 * state.
 */
#include "Tickable.h"

#include "Engine/World.h"

namespace
{
	// Made-order list; a set answers "still alive?" for objects removed while others tick.
	TArray<FTickableGameObject*>& TickableObjects()
	{
		static TArray<FTickableGameObject*> Objects;
		return Objects;
	}
	TSet<FTickableGameObject*>& LiveTickableObjects()
	{
		static TSet<FTickableGameObject*> Live;
		return Live;
	}
}

FTickableGameObject::FTickableGameObject()
{
	TickableObjects().Add(this);
	LiveTickableObjects().Add(this);
}

FTickableGameObject::~FTickableGameObject()
{
	TickableObjects().Remove(this);
	LiveTickableObjects().Remove(this);
}

void FTickableGameObject::TickObjects(UWorld* World, ELevelTick, bool bIsPaused, float DeltaSeconds)
{
	if (!World) { return; }
	const bool bEditorOutsidePlay = World->WorldType == EWorldType::Editor;
	// A copy, since a Tick may make or destroy objects; new ones wait for the next call.
	const TArray<FTickableGameObject*> Objects = TickableObjects();
	for (FTickableGameObject* Object : Objects)
	{
		// The set is asked before the pointer is followed: an object destroyed earlier in this
		// walk is still in the copy.
		if (!LiveTickableObjects().Contains(Object) || Object->GetTickableGameObjectWorld() != World) { continue; }
		const ETickableTickType Type = Object->GetTickableTickType();
		if (Type == ETickableTickType::Never) { continue; }
		if (Type == ETickableTickType::Conditional && !Object->IsTickable()) { continue; }
		if (bIsPaused && !Object->IsTickableWhenPaused()) { continue; }
		if (bEditorOutsidePlay && !Object->IsTickableInEditor()) { continue; }
		Object->Tick(DeltaSeconds);
	}
}
