// Where a new thing goes in the level when no location was given (under the cursor, else on the
// ground in front of the camera), and how big a library asset is before it is downloaded.
#pragma once

#include "CoreMinimal.h"

struct FTeskuAssetModel;

namespace TeskuPlace
{
	constexpr double CursorTraceLength = 1000000.0;
	constexpr double InFrontDistance = 300.0;
	constexpr double InFrontAbove = 100.0;
	constexpr double InFrontBelow = 5000.0;
	constexpr double ListingSideEpsilonM = 0.0001;
	constexpr double ListingMinSideCm = 1.0;
	constexpr double ListingMaxSideCm = 100000.0;
	inline FName CursorTraceTag() { return FName(TEXT("TeskuUnderCursor")); }

	/** Under the cursor, else in front of the camera, else the identity; facing the camera, upright. */
	TESKUEDITOR_API FTransform DropTransform();
	TESKUEDITOR_API TOptional<FTransform> TraceUnderCursor();
	/** Set whenever there is a level viewport: 3 m ahead of the camera, dropped onto what lies below. */
	TESKUEDITOR_API TOptional<FTransform> TraceInFrontOfCamera();
	TESKUEDITOR_API TOptional<FVector> ViewportCameraLocation();
	/** The enrichment's width, depth and height in cm when plausible. */
	TESKUEDITOR_API TOptional<FVector> AssetSizeFromListing(const FTeskuAssetModel& Asset);
}
