// FMessageLog: writes messages to one of the editor's named message logs ("AssetCheck",
// "LoadErrors", ...). Messages gather in the writer and join the log when it is flushed: on
// Notify, Open, NumMessages or when the writer goes. Each log keeps its messages by page and
// what was notified and opened, for tests to read (Testing/MessageLogTesting.h).
#pragma once

#include "CoreMinimal.h"
#include "Logging/TokenizedMessage.h"

class CORE_API FMessageLog
{
public:
	explicit FMessageLog(const FName& InLogName);
	~FMessageLog();

	FMessageLog(const FMessageLog&) = delete;
	FMessageLog& operator=(const FMessageLog&) = delete;

	/** Adds a message of the severity and hands it back for more tokens. */
	TSharedRef<FTokenizedMessage> Message(EMessageSeverity::Type InSeverity, const FText& InMessage = FText());
	TSharedRef<FTokenizedMessage> CriticalError(const FText& InMessage = FText()) { return Message(EMessageSeverity::CriticalError, InMessage); }
	TSharedRef<FTokenizedMessage> Error(const FText& InMessage = FText()) { return Message(EMessageSeverity::Error, InMessage); }
	TSharedRef<FTokenizedMessage> PerformanceWarning(const FText& InMessage = FText()) { return Message(EMessageSeverity::PerformanceWarning, InMessage); }
	TSharedRef<FTokenizedMessage> Warning(const FText& InMessage = FText()) { return Message(EMessageSeverity::Warning, InMessage); }
	TSharedRef<FTokenizedMessage> Info(const FText& InMessage = FText()) { return Message(EMessageSeverity::Info, InMessage); }

	FMessageLog& AddMessage(const TSharedRef<FTokenizedMessage>& InMessage, bool bMirrorToOutputLog = true);
	FMessageLog& AddMessages(const TArray<TSharedRef<FTokenizedMessage>>& InMessages, bool bMirrorToOutputLog = true);

	/** Flushes, then tells the user (a toast) when the current page has a message at least as
	 *  severe as the filter, or always with bForce. */
	void Notify(const FText& InMessage = FText(), EMessageSeverity::Type InSeverityFilter = EMessageSeverity::Info, bool bForce = false);
	/** Flushes, then opens the log's window when the page has a message at least as severe as the filter. */
	void Open(EMessageSeverity::Type InSeverityFilter = EMessageSeverity::Info, bool bOpenEvenIfEmpty = false);
	/** Flushes, then counts the current page's messages at least as severe as the filter. */
	int32 NumMessages(EMessageSeverity::Type InSeverityFilter);
	/** Flushes, then starts a new page with the label. */
	void NewPage(const FText& InLabel);
	FMessageLog& SuppressLoggingToOutputLog(bool bShouldSuppress = true);

	void Flush();

private:
	FName LogName;
	TArray<TSharedRef<FTokenizedMessage>> Pending;
	TArray<uint8> PendingMirror;
	bool bSuppressLoggingToOutputLog = false;
};
