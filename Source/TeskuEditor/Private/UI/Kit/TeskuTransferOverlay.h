// What a library tile wears for its asset's transfer: the "not in this project" badge, the overlay
// with the download's progress, the failed marker, and their texts. Each reads the transfer anew
// whenever the interface evaluates it, holding nothing but the asset id.
#pragma once

#include "CoreMinimal.h"

class SWidget;

namespace TeskuLibraryWidgets
{
	/** The badge of an asset only in the online library; shown while no transfer runs or failed.
	 *  Below a tile scale of 0.9 (when built) it shows the cloud icon alone. */
	TESKUEDITOR_API TSharedRef<SWidget> MakeNotInProjectBadge(const FString& AssetId, bool bDraggable);
	/** The overlay over a tile's thumbnail: progress while queued, downloading or importing (it takes
	 *  no clicks), the failed marker along the bottom after a failure. */
	TESKUEDITOR_API TSharedRef<SWidget> MakeTransferOverlay(const FString& AssetId);
	/** "Waiting to download", "Downloading 42%", "Downloading...", "Importing..." or empty. */
	TESKUEDITOR_API FText TransferStatusText(const FString& AssetId);
	/** The failure's message, a line break and how to try again. */
	TESKUEDITOR_API FText TransferFailedTip(const FString& AssetId);
}
