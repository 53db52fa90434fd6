// Pictures of the open level: one actor framed alone, a camera's view at 16:9, the level viewport
// as it is, and the viewport without the editor's helpers; each encoded as PNG with its longer
// side bounded. Game thread.
#pragma once

#include "CoreMinimal.h"
#include "Export/TeskuGlbExport.h"
#include "Templates/ValueOrError.h"
#include "TeskuError.h"
#include "Texture/TeskuCaptureImage.h"
#include "Texture/TeskuMeshTarget.h"

class AActor;
class ASceneCapture2D;
class FLevelEditorViewportClient;
class UTextureRenderTarget2D;
class UWorld;

namespace TeskuCapture
{
	/** Actor pictures are square, of a side between these. */
	inline constexpr int32 MinActorSide = 128;
	inline constexpr int32 MaxActorSide = 1600;
	/** The side the capture_reference job asks for. */
	inline constexpr int32 ReferenceSide = 1600;

	/** The actor and what hangs below it, alone, from the side the user looks at it; a square of Size limited to 128..1600. */
	TESKUEDITOR_API TValueOrError<FTeskuCaptureImage, FTeskuError> CaptureActor(AActor* Actor, int32 Size);
	/** The first selected Camera Actor's view, else the level viewport's, at Width x Width * 9 / 16. */
	TESKUEDITOR_API TValueOrError<FTeskuCaptureImage, FTeskuError> CaptureCamera(int32 Width);
	/** The level viewport's pixels as shown. */
	TESKUEDITOR_API TValueOrError<FTeskuCaptureImage, FTeskuError> CaptureViewport(int32 LongestSide);
	/** The level viewport drawn once without selection outlines, sprites, mode widgets and axes; everything put back after. */
	TESKUEDITOR_API TValueOrError<FTeskuCaptureImage, FTeskuError> CaptureViewportClean(int32 LongestSide);
	/** Opaque PNG of BGRA pixels, reduced so the longer side is at most LongestSide. */
	TESKUEDITOR_API TValueOrError<FTeskuCaptureImage, FTeskuError> EncodePng(const TArray<FColor>& Pixels, int32 Width, int32 Height, int32 LongestSide,
		const FString& Source);
	/** The client of the active level viewport, else the first perspective one with a viewport; null when none. */
	TESKUEDITOR_API FLevelEditorViewportClient* FindLevelViewportClient();
	/** A transient 8-bit sRGB render target of the size, cleared to the colour at once. */
	TESKUEDITOR_API UTextureRenderTarget2D* NewCaptureTarget(int32 Width, int32 Height, const FLinearColor& ClearColour);
	/** A transient scene capture actor at the view, carrying the capture component; destroying it leaves the level as it was. */
	TESKUEDITOR_API ASceneCapture2D* SpawnCaptureCarrier(UWorld* World, const FVector& Location, const FRotator& Rotation);
	/** "CAMERA" (any case) the camera view at 1600 x 900, anything else the viewport at 1600 px. */
	TESKUEDITOR_API TValueOrError<FTeskuCaptureImage, FTeskuError> CaptureByMode(const FString& Mode);
}

namespace TeskuTexture
{
	/** The target's mesh as an upload GLB (8192 px textures, no unwrap, UV check, centred), named as given, else after the target. */
	TESKUEDITOR_API TValueOrError<FTeskuGlbExport, FTeskuError> ExportTargetForUpload(const FTeskuMeshTarget& Target, const FString& Name = FString());
}
