// The user settings' strings that job threads read, copied under a lock on the game thread, so no
// thread reads them while the game thread changes them.
#pragma once

#include "CoreMinimal.h"

class UTeskuSettings;

struct FTeskuSettingsSnapshot
{
	/** False while no settings object exists: the stored values then count as unset. */
	bool bHasSettings = false;
	FString ApiEndpoint;
	FString CacheDir;
	FString DownloadsDir;

	/** Copies the settings' strings; called on the game thread after they load or change. */
	static void Refresh(const UTeskuSettings* Settings);
	/**
	 * The values to use now: on the game thread the live ones (refreshing the copy), on other
	 * threads the copy taken last.
	 */
	static FTeskuSettingsSnapshot Read();
};
