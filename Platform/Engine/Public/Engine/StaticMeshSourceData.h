// FStaticMeshSourceModel: one LOD's source: its mesh description (kept in stored form), build
// and reduction settings and the screen size it is shown from.
#pragma once

#include "CoreMinimal.h"
#include "Engine/MeshBuildSettings.h"
#include "Serialization/BulkData.h"

USTRUCT()
struct ENGINE_API FStaticMeshSourceModel
{
	GENERATED_BODY()
	DECLARE_STRUCT(FStaticMeshSourceModel)

	FMeshBuildSettings BuildSettings;
	FMeshReductionSettings ReductionSettings;
	/** Screen size (fraction of the screen's height) under which the next LOD is shown. */
	float ScreenSize = 1.0f;
	FString SourceImportFilename;

	/** The committed mesh description, serialised; empty when there is none. */
	FByteBulkData MeshDescriptionBulkData;
};
