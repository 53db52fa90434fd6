// FTeskuJobLogEntry: one line of a job's log, and its level.
#pragma once

#include "CoreMinimal.h"
#include "Misc/DateTime.h"

class FJsonObject;

enum class ETeskuJobLogLevel : uint8
{
	Info = 0,
	Warning = 1,
	Error = 2,
};

/** "INFO", "WARNING" or "ERROR"; any other value reads as "INFO". */
TESKUCORE_API const TCHAR* ToString(ETeskuJobLogLevel Level);

struct TESKUCORE_API FTeskuJobLogEntry
{
	ETeskuJobLogLevel Level = ETeskuJobLogLevel::Info;
	FString Message;
	/** UTC, taken when the line was added. */
	FDateTime Time;

	/** {"level", "message", "time"}, the time in ISO 8601 with milliseconds. */
	TSharedPtr<FJsonObject> ToJson() const;
};
