// FLevelEditorViewportClient: the client of a level viewport: it shows the editor's world (the
// play world while a play session runs) and places dropped assets into the level.
#pragma once

#include "CoreMinimal.h"
#include "EditorViewportClient.h"

class AActor;
class UActorFactory;
class UObject;

class UNREALED_API FLevelEditorViewportClient : public FEditorViewportClient
{
public:
	FLevelEditorViewportClient();
	~FLevelEditorViewportClient() override;

	UWorld* GetWorld() const override;
	bool IsLevelEditorClient() const { return true; }

	/** The ray through a pixel of the viewport: its start and direction. */
	void DeprojectScreenToWorld(int32 PixelX, int32 PixelY, FVector& OutOrigin, FVector& OutDirection) const;
	/**
	 * Places one actor per dropped object under the pixel (on what the ray hits, else on the
	 * ground plane, else a little in front of the camera), as one undo step; selects them and
	 * raises FEditorDelegates::OnNewActorsDropped. False when nothing could be placed.
	 */
	bool DropObjectsAtCoordinates(int32 MouseX, int32 MouseY, const TArray<UObject*>& DroppedObjects, TArray<AActor*>& OutNewActors,
		bool bOnlyDropOnTarget = false, bool bCreateDropPreview = false, bool bSelectActors = true, UActorFactory* FactoryToUse = nullptr);
};

/** The level viewport client the user works in last (null without one). */
extern UNREALED_API FLevelEditorViewportClient* GCurrentLevelEditingViewportClient;
