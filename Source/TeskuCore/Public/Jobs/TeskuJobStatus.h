// ETeskuJobStatus: where a background job stands, with its wire name.
#pragma once

#include "CoreMinimal.h"

enum class ETeskuJobStatus : uint8
{
	Queued = 0,
	Running = 1,
	Succeeded = 2,
	Failed = 3,
	Cancelled = 4,
};

/** "queued", "running", "succeeded", "failed" or "cancelled"; any other value reads as "queued". */
TESKUCORE_API const TCHAR* ToString(ETeskuJobStatus Status);
