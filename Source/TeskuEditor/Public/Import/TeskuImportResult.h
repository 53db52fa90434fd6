// FTeskuImportResult: the outcome of one import and its JSON form, which import commands return.
#pragma once

#include "CoreMinimal.h"
#include "Import/TeskuImportEntity.h"
#include "TeskuTypes.h"

class FJsonObject;

/** The outcome of one import. */
struct TESKUEDITOR_API FTeskuImportResult
{
	FTeskuImportResult();
	FTeskuImportResult(const FTeskuImportResult& Other);
	FTeskuImportResult(FTeskuImportResult&& Other);
	FTeskuImportResult& operator=(const FTeskuImportResult& Other);
	FTeskuImportResult& operator=(FTeskuImportResult&& Other);
	~FTeskuImportResult();

	/** Object path of the imported Static Mesh (the first one when there are several). */
	FString AssetPath;
	/** Long package path of the mesh's folder. */
	FString PackageFolder;
	FString DisplayName;
	TArray<FString> MaterialPaths;
	TArray<FString> TexturePaths;
	/** Empty when the asset has no physical material of its own. */
	FString PhysicalMaterialPath;
	/** Labels of the placed actors. */
	TArray<FString> Actors;
	/** Object paths of the placed actors, in the same order. */
	TArray<FString> ActorPaths;
	/** Size of the mesh in metres. */
	FVector DimensionsM = FVector::ZeroVector;
	ETeskuSimReadyLevel SimReadyLevel = ETeskuSimReadyLevel::VisualOnly;
	bool bMinted = false;
	bool bReusedExisting = false;
	bool bUpdatedInPlace = false;
	bool bAddedAsLook = false;
	/** The look's name when the import became a look. */
	FString Look;
	/** The name the asset was meant to have when another asset had it already. */
	FString RenamedFrom;
	/** Every Static Mesh the import made or updated. */
	TArray<FString> AssetPaths;
	TArray<FTeskuImportEntity> Entities;
	bool bKeptParts = false;
	/** What setting on the ground moved, in metres. */
	double GroundOffsetM = 0.0;
	int32 Triangles = 0;
	bool bNanite = false;
	TArray<FString> Warnings;

	/** A new JSON object with the result's keys in their reply order. */
	TSharedRef<FJsonObject> ToJson() const;
};
