// ETeskuTransferState: where one asset's download and import stands.
#pragma once

#include "CoreMinimal.h"

enum class ETeskuTransferState : uint8
{
	/** No record; setting it removes the record. */
	None = 0,
	/** Waits in an import run or a started import job. */
	Queued = 1,
	/** Its package or texture maps are being downloaded. */
	Downloading = 2,
	/** It is with the import hook or the material hook. */
	Importing = 3,
	/** It was imported. */
	Done = 4,
	/** Its import failed; the record's message says why. */
	Failed = 5,
};

/** "none", "queued", "downloading", "importing", "done" or "failed"; "none" for any other value. */
TESKUCORE_API const TCHAR* LexToString(ETeskuTransferState State);
