// FTeskuRetextureParams: one retexture call's parameters as the command read them. An unset
// optional means "the panel's current choice"; a set one, even empty, is a given value.
#pragma once

#include "Api/TeskuConditionRequest.h"
#include "CoreMinimal.h"

struct FTeskuRetextureParams
{
	FString ObjectName;
	FString AssetPath;
	FString ActorName;
	TOptional<FString> Prompt;
	TOptional<FString> Enhance;
	TOptional<bool> bAutoUv;
	/** Set and empty: no reference image for this run (the stored one is kept). */
	TOptional<FString> ReferencePath;
	TOptional<FString> ReferenceLabel;
	TOptional<FString> Scope;
	/** Unset: the selected actors that share the mesh. */
	TOptional<TArray<FString>> Family;
	TOptional<FString> Source;
	TOptional<FString> Mode;
	TOptional<FString> Workflow;
	/** Empty: the time-stamped default, or the name. */
	FString LookName;
	/** Empty: the panel's choice. */
	FString ApplyTo;
	bool bQueue = false;
	FTeskuConditionRequest Condition;
	TOptional<FString> Result;
	TOptional<FString> Name;
};
