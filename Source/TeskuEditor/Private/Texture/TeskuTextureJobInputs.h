// What each texture job's work receives from the command that started it, copied when the job
// starts so later panel or agent changes cannot reach a running job. Read on the job's thread;
// weak object references in them are followed on the game thread only.
#pragma once

#include "Api/TeskuConditionPick.h"
#include "CoreMinimal.h"
#include "Settings/TeskuEffectiveSettings.h"
#include "Texture/TeskuMaterialTargets.h"
#include "Texture/TeskuMeshTarget.h"

/** An Auto PBR run over some queue items. */
struct FTeskuPbrRunInput
{
	/** The queue indices the run took (PENDING or ERROR when it started), in queue order. */
	TArray<int32> Indices;
	FTeskuConditionPick Condition;
	FTeskuEffectiveSettings Settings;
};

/** A material made by the service from one image. */
struct FTeskuImageMaterialInput
{
	/** A service image; empty when FilePath is sent instead. */
	FString ImageAssetId;
	/** The checked full path of a local image. */
	FString FilePath;
	FTeskuMaterialTargets Targets;
	FString MaterialName;
	/** "non_tiled", "already_tiled" or "make_tileable". */
	FString TilingMode;
	bool bDisplacement = false;
	/** Metres between the height map's lowest and highest points. */
	double DisplacementScaleM = 0.02;
	FTeskuEffectiveSettings Settings;
};

/** A material made from the maps of an asset of the account's library. */
struct FTeskuLibraryMaterialInput
{
	FString AssetId;
	FTeskuMaterialTargets Targets;
	FString MaterialName;
	/** The caller named the material (else the job may pick a free name from the asset's). */
	bool bNameGiven = false;
	double DisplacementScaleM = 0.02;
	FTeskuEffectiveSettings Settings;
};

/** A capture of the level uploaded as a reference. */
struct FTeskuCaptureInput
{
	/** "VIEWPORT", "CAMERA" or "SELECTED_MESH" (any case), as the caller wrote it. */
	FString Mode;
	/** The mesh of a SELECTED_MESH capture, with its label and description taken when the job started. */
	FTeskuMeshTarget Target;
	FString Label;
	TSharedPtr<FJsonObject> TargetJson;
	FTeskuEffectiveSettings Settings;
};
