// What tests read of the message logs: each log's messages, its pages, and the notifications
// and openings asked for.
#pragma once

#include "CoreMinimal.h"
#include "Logging/TokenizedMessage.h"

struct FMessageLogEntry
{
	EMessageSeverity::Type Severity = EMessageSeverity::Info;
	FText Text;
	/** Index of the page it is on (0 before any NewPage). */
	int32 Page = 0;
};

struct FMessageLogNotifyRecord
{
	FText Message;
	EMessageSeverity::Type SeverityFilter = EMessageSeverity::Info;
	bool bForce = false;
	/** Whether a notification was shown (something at the filter's severity, or forced). */
	bool bShown = false;
};

class CORE_API FMessageLogTesting
{
public:
	/** Every flushed message of the log, oldest first. */
	static TArray<FMessageLogEntry> GetMessages(const FName& LogName);
	/** The labels of the pages NewPage began. */
	static TArray<FText> GetPages(const FName& LogName);
	static TArray<FMessageLogNotifyRecord> GetNotifies(const FName& LogName);
	/** How often the log's window was opened. */
	static int32 GetOpenCount(const FName& LogName);
	/** The names of the logs written to, in the order first written. */
	static TArray<FName> GetLogNames();
	static void Reset();
};
