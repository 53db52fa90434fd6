/*
 * Opens, closes, redraws and aims the editor's level viewports. The engine owns each client and
 * its viewport from OpenLevelViewport until CloseLevelViewport deletes both, and lists the client
 * among the level clients and among all clients. The active viewport and the current client must
 * point at open ones or be null, so opening and closing keep them up to date. The testing
 * functions forward to the engine and do nothing without one.
 */
#include "Editor/EditorEngine.h"

#include "Editor.h"
#include "GameFramework/Actor.h"
#include "LevelEditorViewport.h"
#include "Testing/LevelViewportTesting.h"

FLevelEditorViewportClient* UEditorEngine::OpenLevelViewport(ELevelViewportType Type, FIntPoint Size)
{
	FLevelEditorViewportClient* Client = new FLevelEditorViewportClient();
	Client->SetViewportType(Type);
	Client->Viewport = new FViewport(Client, Size);
	LevelViewportClients.Add(Client);
	AllViewportClients.Add(Client);
	if (!ActiveViewport) { ActiveViewport = Client->Viewport; }
	if (!GCurrentLevelEditingViewportClient) { GCurrentLevelEditingViewportClient = Client; }
	return Client;
}

void UEditorEngine::CloseLevelViewport(FLevelEditorViewportClient* Client)
{
	// The pointer is just compared with the list and not followed, so closing a client twice is
	// harmless.
	if (!Client || !LevelViewportClients.Contains(Client)) { return; }
	LevelViewportClients.Remove(Client);
	AllViewportClients.Remove(Client);
	// Runs after the client has left the list, so entry 0 is one that stays open.
	if (ActiveViewport == Client->Viewport) { ActiveViewport = LevelViewportClients.IsEmpty() ? nullptr : LevelViewportClients[0]->Viewport; }
	if (GCurrentLevelEditingViewportClient == Client)
	{
		GCurrentLevelEditingViewportClient = LevelViewportClients.IsEmpty() ? nullptr : LevelViewportClients[0];
	}
	// The viewport was built with a pointer to the client, so it goes first. Clearing the field
	// keeps the client's destructor from seeing a dead viewport.
	delete Client->Viewport;
	Client->Viewport = nullptr;
	delete Client;
}

void UEditorEngine::RedrawLevelEditingViewports(bool bInvalidateHitProxies)
{
	for (FLevelEditorViewportClient* Client : LevelViewportClients) { Client->Invalidate(true, bInvalidateHitProxies); }
}

void UEditorEngine::RedrawAllViewports(bool bInvalidateHitProxies)
{
	for (FEditorViewportClient* Client : AllViewportClients) { Client->Invalidate(true, bInvalidateHitProxies); }
}

void UEditorEngine::MoveViewportCamerasToActor(AActor& Actor, bool bActiveViewportOnly)
{
	MoveViewportCamerasToActor(TArray<AActor*>({&Actor}), bActiveViewportOnly);
}

// Joins the actors' bounds into one box. An actor without valid bounds adds its location, so it
// can still be focused. If no actor is valid, the box stays invalid and the cameras do not move.
void UEditorEngine::MoveViewportCamerasToActor(const TArray<AActor*>& Actors, bool bActiveViewportOnly)
{
	FBox Box(ForceInit);
	for (const AActor* Actor : Actors)
	{
		if (!Actor || !IsValid(Actor)) { continue; }
		const FBox ActorBox = Actor->GetComponentsBoundingBox(true);
		if (ActorBox.IsValid) { Box += ActorBox; }
		else { Box += Actor->GetActorLocation(); }
	}
	if (Box.IsValid) { MoveViewportCamerasToBox(Box, bActiveViewportOnly); }
}

void UEditorEngine::MoveViewportCamerasToBox(const FBox& BoundingBox, bool bActiveViewportOnly) const
{
	for (FLevelEditorViewportClient* Client : LevelViewportClients)
	{
		if (bActiveViewportOnly && Client->Viewport != ActiveViewport) { continue; }
		Client->FocusViewportOnBox(BoundingBox);
	}
}

FLevelEditorViewportClient* FLevelViewportTesting::OpenLevelViewport(ELevelViewportType Type, FIntPoint Size)
{
	return GEditor ? GEditor->OpenLevelViewport(Type, Size) : nullptr;
}

void FLevelViewportTesting::CloseLevelViewport(FLevelEditorViewportClient* Client)
{
	if (GEditor) { GEditor->CloseLevelViewport(Client); }
}

void FLevelViewportTesting::CloseAllLevelViewports()
{
	if (!GEditor) { return; }
	// Closing removes the last entry from the list, which is what ends this loop.
	while (!GEditor->GetLevelViewportClients().IsEmpty()) { GEditor->CloseLevelViewport(GEditor->GetLevelViewportClients().Last()); }
}
