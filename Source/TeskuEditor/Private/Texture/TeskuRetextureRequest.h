// FTeskuRetextureRequest: everything one retexture run will do, settled on the game thread before
// it starts and shared by the queue's starter, the job, its game-thread steps and its end handler.
// The job's thread reads only plain values; the weak references are followed on the game thread.
#pragma once

#include "Api/TeskuConditionPick.h"
#include "CoreMinimal.h"
#include "Settings/TeskuEffectiveSettings.h"
#include "Texture/TeskuAssembly.h"
#include "Texture/TeskuMeshTarget.h"
#include "UObject/WeakObjectPtrTemplates.h"

class AActor;
class FJsonObject;

struct FTeskuRetextureRequest
{
	FTeskuEffectiveSettings Settings;
	FString SaveProjectId;
	FTeskuMeshTarget Target;
	TOptional<FTeskuAssembly> Assembly;
	/** The assembly is not prepared: its atlas is made before the export. */
	bool bPrepareFirst = false;
	int32 AtlasSize = 4096;
	bool bBakeColours = true;
	/** True: the look goes on this actor's component only; false: on the Static Mesh asset. */
	bool ApplyTo = false;
	/** Actors of the family that get the look too. */
	TArray<TWeakObjectPtr<AActor>> CopyActors;
	/** Their labels, same order. */
	TArray<FString> Family;
	bool bAutoUv = true;
	/** The composed prompt sent to the service. */
	FString Prompt;
	/** What identifies the run's inputs for resuming. */
	FString RunSignature;
	/** The pending entry to resume from; null for a full run. */
	TSharedPtr<FJsonObject> Resume;
	/** Full path of the checked reference image; empty for none. */
	FString ReferencePath;
	FString ReferenceLabel;
	/** The service node an unchanged mesh may branch from; null when it is uploaded. */
	TSharedPtr<FJsonObject> Source;
	/** The mesh came from the service and changed since. */
	bool bChanged = false;
	/** The graph row of the run's nodes. */
	int32 Row = 0;
	FString LookName;
	/** The run's key in retexture_pending.json. */
	FString PendingKey;
	/** What is retextured, as people read it. */
	FString ObjectName;
	FString Scope;
	FString Mode;
	FString Workflow;
	FTeskuConditionPick ConditionPick;
	FString Result;
	FString Name;
	/** For "new_object": the actor that was copied, the copy, and the copied actor's label. */
	TWeakObjectPtr<AActor> OriginalActor;
	TWeakObjectPtr<AActor> CopyActor;
	FString Original;
};
