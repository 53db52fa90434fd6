// The starts of the material jobs (from an image, from a library asset) and of a reference
// capture: parameters checked and targets found on the game thread, the work left to the job.
#pragma once

#include "CoreMinimal.h"
#include "TeskuError.h"
#include "Texture/TeskuMaterialTargets.h"

class FTeskuJob;

namespace TeskuTexture
{
	/** Local images for a material are at most 10 MB. */
	inline constexpr int64 MaxMaterialImageBytes = 10485760;
	/** Metres between the height map's lowest and highest points, by default and at most. */
	inline constexpr double DefaultDisplacementScaleM = 0.02;
	inline constexpr double MaxDisplacementScaleM = 10.0;

	/** The displacement scale given (else the default), refused outside 0 to 10 metres. */
	TESKUEDITOR_API TValueOrError<double, FTeskuError> CheckDisplacementScale(TOptional<double> Scale);

	/** library_material. */
	TESKUEDITOR_API TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> StartLibraryMaterial(const FString& AssetId, const TOptional<TArray<FString>>& ObjectNames,
		const FString& MaterialName, bool bApply, TOptional<double> DisplacementScale, const FString& AssetPath, const FString& Slot);
	/** image_material. */
	TESKUEDITOR_API TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> StartImageMaterial(const FString& ImageAssetId, const FString& FilePath,
		const TOptional<TArray<FString>>& ObjectNames, const FString& MaterialName, bool bApply, const FString& AssetPath, const FString& Slot,
		const TOptional<FString>& TilingMode, bool bDisplacement, TOptional<double> DisplacementScale);
	/** capture_reference: "VIEWPORT", "CAMERA" or "SELECTED_MESH" in any letter case. */
	TESKUEDITOR_API TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> CaptureReference(const FString& Mode, const FString& ObjectName);
}
