// export_glb: the GLB a single-mesh retexture would upload, written to Saved/Tesku/exports.
#pragma once

#include "CoreMinimal.h"
#include "TeskuError.h"

class FJsonObject;

namespace TeskuTexture
{
	/** The folder the files go to: <Saved>/Tesku/exports, absolute. */
	TESKUEDITOR_API FString ExportsFolder();
	/** The file's name for a mesh name: the safe file name, "mesh" when nothing usable is left, and ".glb". */
	TESKUEDITOR_API FString ExportFileName(const FString& MeshName);
	/** Exports and writes; {"file_path", "bytes", "triangles", "slots", "blank_slots", "colour_textures", "centred", "unwrapped", "notes"}. Game thread. */
	TESKUEDITOR_API TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> ExportGlbToSaved(const FString& ObjectName, const FString& AssetPath, const FString& ActorName,
		bool bAutoUv);
}
