// FTeskuHistoryEntry: one recorded generation run as history.json keeps it.
#pragma once

#include "CoreMinimal.h"
#include "Misc/DateTime.h"
#include "Misc/Optional.h"

class FJsonObject;

struct TESKUEDITOR_API FTeskuHistoryEntry
{
	/** The job id of the run. */
	FString Id;
	/** generate_image, create_3d_asset, retexture, generate_pbr or image_material. */
	FString Kind;
	/** When the run ended, UTC. */
	FDateTime When{0};
	/** "succeeded" or "failed". */
	FString Status;
	FString Error;
	FString Prompt;
	/** The chosen options; shared between copies, may be null. */
	TSharedPtr<FJsonObject> Settings;
	TOptional<int32> Credits;
	FString AssetId;
	FString Name;
	FString AssetPath;
	FString MaterialPath;
	FString ActorPath;
	FString Look;
	/** Full paths inside the pictures folder. */
	FString Picture;
	FString Before;
	FString After;

	/** Missing texts are empty, an unreadable "when" the zero time, "credits" truncated. */
	static FTeskuHistoryEntry FromJson(const TSharedPtr<FJsonObject>& Object);
	/** The file's object: empty texts, empty settings and unknown credits left out. */
	TSharedRef<FJsonObject> ToJson() const;
};
