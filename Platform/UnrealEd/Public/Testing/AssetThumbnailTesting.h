// For tests: what an asset thumbnail widget was made with, and the picture it shows.
#pragma once

#include "AssetRegistry/AssetData.h"
#include "CoreMinimal.h"

class FAssetThumbnailPool;
class SWidget;

namespace UE::Testing
{
	struct FAssetThumbnailWidgetRecord
	{
		FAssetData AssetData;
		FIntPoint Size = FIntPoint(0, 0);
		bool bAllowFadeIn = false;
		/** The pool of the thumbnail, while it lives. */
		TWeakPtr<FAssetThumbnailPool> Pool;
		/** What the widget shows now: Size.X * Size.Y colours, empty while it shows no picture. */
		TArray<FColor> Picture;
	};

	/** The record of a widget made by FAssetThumbnail::MakeThumbnailWidget; unset for any other widget. */
	UNREALED_API TOptional<FAssetThumbnailWidgetRecord> ReadAssetThumbnailWidget(const TSharedRef<SWidget>& Widget);
}
