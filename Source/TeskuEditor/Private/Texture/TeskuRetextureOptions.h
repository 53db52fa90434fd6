// FTeskuRetextureOptions: the retexture choices the Retexture panel shows and edits, which the
// retexture command falls back to and stores into, and what the latest run left for the panel.
#pragma once

#include "CoreMinimal.h"

struct FTeskuRetextureOptions
{
	/** The prompt, stored trimmed. */
	FString Prompt;
	/** Joined to the end of the prompt; empty sends the prompt alone. */
	FString Enhance;
	/** A mesh without UVs is unwrapped first instead of being refused. */
	bool bAutoUv = true;
	/** The reference image file. */
	FString ReferencePath;
	/** The word that names the reference image in the prompt as "@label". */
	FString ReferenceLabel;
	/** The condition image file of the retexture's PBR step. */
	FString ConditionImagePath;
	/** "target" or "family". */
	FString Scope = TEXT("target");
	/** "auto", "asset" or "actor". */
	FString ApplyTo = TEXT("auto");
	/** True branches from the service's copy of an unchanged mesh ("auto"); false uploads it ("upload"). */
	bool bSourceAuto = true;
	/** "edit" or "blank". */
	FString Mode = TEXT("edit");
	/** "multiview" or "sequential". */
	FString Workflow = TEXT("multiview");
	/** "replace", "new_object" or "add_material". */
	FString Result = TEXT("replace");
	/** The name of a "new_object" copy, and the look name of a run that does not replace. */
	FString Name;
	/** The quality note of the latest result; emptied by each accepted request. */
	FString LastQuality;
	/** The outcome line of the last finished retexture job. */
	FString LastStatus;
	/** The label of the latest accepted request's target. */
	FString LastTarget;
	/** Requests accepted in this editor run; each takes its own graph row. */
	int32 RequestCount = 0;
	/** Atlas size in pixels for preparing an agent-built asset. */
	int32 AtlasSize = 4096;
	/** Bake the parts' colours into that atlas. */
	bool bBakeColours = true;
};
