/*
 * Keeps one process-wide copy of the settings' strings behind a lock. Refresh builds a new copy
 * and moves it in; Read returns the stored copy by value, after refreshing it when the caller is
 * on the game thread.
 */
#include "Settings/TeskuSettingsSnapshot.h"

#include "CoreGlobals.h"
#include "HAL/CriticalSection.h"
#include "Misc/ScopeLock.h"
#include "Settings/TeskuSettings.h"

namespace
{
	FCriticalSection& SnapshotLock()
	{
		static FCriticalSection Lock;
		return Lock;
	}

	FTeskuSettingsSnapshot& Shared()
	{
		static FTeskuSettingsSnapshot Snapshot;
		return Snapshot;
	}

	bool& bTaken()
	{
		static bool bValue = false;
		return bValue;
	}
}

void FTeskuSettingsSnapshot::Refresh(const UTeskuSettings* Settings)
{
	FTeskuSettingsSnapshot Copy;
	// Null settings still store a copy: a default one, which clears older strings.
	if (Settings)
	{
		Copy.bHasSettings = true;
		Copy.ApiEndpoint = Settings->ApiEndpoint;
		Copy.CacheDir = Settings->CacheDir.Path;
		Copy.DownloadsDir = Settings->DownloadsDir.Path;
	}
	// Copying came first, so readers wait only for the move.
	FScopeLock Lock(&SnapshotLock());
	Shared() = MoveTemp(Copy);
	bTaken() = true;
}

FTeskuSettingsSnapshot FTeskuSettingsSnapshot::Read()
{
	if (IsInGameThread())
	{
		Refresh(UTeskuSettings::Get());
	}
	else
	{
		bool bHaveCopy = false;
		{
			FScopeLock Lock(&SnapshotLock());
			bHaveCopy = bTaken();
		}
		// The first use may come from a job thread: making the settings object takes the copy.
		if (!bHaveCopy) { (void)UTeskuSettings::Get(); }
	}
	FScopeLock Lock(&SnapshotLock());
	return Shared();
}
