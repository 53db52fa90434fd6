// The one folder where tests leave pictures for people to look at: the folder TESKU_SNAPSHOT_DIR
// names. Unset, no test writes a picture. Panels' HTML pages (FWidgetSnapshot) and the renderer's
// PNGs go there alike; Scripts/widget-picture.sh turns the pages into PNGs.
#pragma once

#include "CoreMinimal.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformMisc.h"
#include "Misc/Paths.h"

namespace TeskuSnapshots
{
	/** The folder the variable names; empty when it is not set. */
	inline FString Folder()
	{
		return FPlatformMisc::GetEnvironmentVariable(TEXT("TESKU_SNAPSHOT_DIR"));
	}

	/** Where the picture called Name (with its extension) goes, the folder made; empty when no folder is named. */
	inline FString PathFor(const FString& Name)
	{
		const FString Into = Folder();
		if (Into.IsEmpty() || !IFileManager::Get().MakeDirectory(*Into, true)) { return FString(); }
		return FPaths::Combine(Into, Name);
	}
}
