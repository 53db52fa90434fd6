// FTeskuTextureState: the one editor-side memory of the texturing features: the retexture choices
// and latest results, the Image tab's choices, the Auto PBR queue and the change event the panels
// listen to. Made on first use, gone when the editor module unloads. Game thread only.
#pragma once

#include "CoreMinimal.h"
#include "TeskuError.h"
#include "Texture/TeskuPbrQueueItem.h"
#include "Texture/TeskuRetextureOptions.h"

class FJsonObject;
class FJsonValue;
class FTeskuJob;
struct FTeskuConditionRequest;

class TESKUEDITOR_API FTeskuTextureState
{
public:
	/** The state; on every call, an Enhance and ReferenceLabel that are both empty get their defaults. */
	static FTeskuTextureState& Get();
	/** Drops the state, as the module's unload does: the next Get starts a new editor run's state. */
	static void Shutdown();

	/** Fills empty retexture inputs and the choices of the last run from the project user state,
	 *  once per editor run unless forced. The first Get does it, so every reader finds them. */
	void RestoreFromUserState(bool bForce);
	/** Copies the retexture inputs and choices into the project user state and saves it (not in a commandlet). */
	void SaveToUserState();
	/** Auto PBR items caught in a run go back to PENDING with the detail; answers how many. Neither saves nor broadcasts. */
	int32 RequeueInterrupted(const FString& Detail);

	/** What a retexture would do now for the named mesh (else the selection); fails only for a name that resolves to nothing. */
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> RetextureStateJson(const FString& ObjectName, const FString& AssetPath, const FString& ActorName) const;

	// The Auto PBR queue and pbr_queue.json. Every operation reads the file first, once per editor run.
	/** The file's name in Saved/Tesku. */
	static const TCHAR* QueueFileName() { return TEXT("pbr_queue.json"); }
	void LoadQueue();
	/** Writes the whole queue; false (logged) when the file could not be written. */
	bool SaveQueue();
	/** The items as replies show them. */
	TArray<TSharedPtr<FJsonValue>> QueueJson();
	/** {"running", "queue", "condition_image"}. */
	TSharedRef<FJsonObject> AutoPbrStateJson();
	/** pbr_add: the named actors or meshes and asset paths, else the selection; {"message", "added", "queue"}. */
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> AddToQueue(const TOptional<TArray<FString>>& Names, const TArray<FString>& AssetPaths);
	/** pbr_remove: the given index, else the active one; {"queue"}. */
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> RemoveFromQueue(TOptional<int32> Index);
	/** pbr_clear: {"message", "queue"}. */
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> ClearQueue();
	/** pbr_reset: interrupted items back to PENDING, the run abandoned; {"message", "requeued", "queue"}. Never fails. */
	TSharedRef<FJsonObject> ResetQueue();
	/** pbr_generate: the names queued first, then a run over every PENDING and ERROR item. */
	TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> GenerateQueue(const TArray<FString>& ObjectNames, const FTeskuConditionRequest& Condition);
	/**
	 * A running Auto PBR job's change of one item. Nothing changes once that job has ended (a
	 * reset abandons it) or when the index is outside the queue; an empty OutputDir keeps the old one.
	 */
	void SetQueueItemForJob(const FString& JobId, int32 Index, const FString& Status, const FString& Detail, const FString& OutputDir = FString());
	/** Sets the item's status and detail (an index outside the queue changes nothing) and broadcasts; no save. */
	void SetQueueItemStatus(int32 Index, const FString& Status, const FString& Detail);
	/** The warning a changing command answers, and a run logs, when the queue file could not be written. */
	static FString QueueSaveWarning();
	/** Everything back to a new editor run's values, the queue emptied on disk too; the Image tab's choices stay. */
	void Reset();

	FTeskuRetextureOptions Retexture;
	/** Raised after a change the panels must show. */
	FSimpleMulticastDelegate OnChanged;
	/** The Auto PBR queue item a panel shows as chosen. */
	int32 ActiveQueueIndex = 0;
	/** The Auto PBR condition image file chosen in the panel. */
	FString ConditionImagePath;
	/** The Image tab's image file, material name, tiling choice and displacement (metres). */
	FString ImagePath;
	FString ImageMaterialName;
	FString TilingMode = TEXT("non_tiled");
	bool bDisplacement = false;
	double DisplacementScale = 0.02;
	TArray<FTeskuPbrQueueItem> Queue;
	/** pbr_queue.json has been read in this editor run. */
	bool bQueueLoaded = false;

private:
	/** RestoreFromUserState has run in this editor run. */
	bool bRestored = false;
};

namespace TeskuTexture
{
	/** The first queue item of that label, ignoring case (an empty name matches an empty label). */
	TESKUEDITOR_API const FTeskuPbrQueueItem* FindQueueItemByLabel(const TArray<FTeskuPbrQueueItem>& Queue, const FString& Name);
	/** A finished run over those queue indices: {"done", "failed", "items"}; indices outside the queue are left out. */
	TESKUEDITOR_API TSharedRef<FJsonObject> AutoPbrResultJson(const TArray<int32>& Indices);
}
