/*
 * Collects user-facing messages in named logs that are split into pages, and mirrors them to the
 * output log. An FMessageLog only buffers what it is given; Flush moves the buffer into a shared
 * store keyed by log name, where every FMessageLog of that name meets. Counting, notifying,
 * opening and starting a page flush first, so they take buffered messages into account. The
 * testing functions read the store alone and therefore see only flushed messages. A single lock
 * guards the store, but the buffers inside an FMessageLog have no lock of their own.
 */
#include "Logging/MessageLog.h"

#include "HAL/CriticalSection.h"
#include "Logging/LogMacros.h"
#include "Misc/ScopeLock.h"
#include "Testing/MessageLogTesting.h"

DEFINE_LOG_CATEGORY_STATIC(LogMessageLog, Log, All);

namespace Tesku::Private::MessageLog
{
	struct FLogState
	{
		// Holds the messages of all pages; each entry carries its page number.
		TArray<FMessageLogEntry> Messages;
		// The number of labels is also the current page number, so messages written before the
		// first NewPage are on page 0.
		TArray<FText> Pages;
		TArray<FMessageLogNotifyRecord> Notifies;
		int32 Opens = 0;
	};

	struct FLogs
	{
		// Guards the map and every FLogState in it.
		FCriticalSection Lock;
		TMap<FName, FLogState> ByName;
	};

	FLogs& Logs()
	{
		static FLogs Instance;
		return Instance;
	}

	/** Caller holds the lock. */
	int32 CountOnCurrentPage(const FLogState& Log, EMessageSeverity::Type Filter)
	{
		const int32 Page = Log.Pages.Num();
		int32 Count = 0;
		for (const FMessageLogEntry& Entry : Log.Messages)
		{
			// The filter is an upper bound on the enum value, so it also counts the severities
			// declared before it.
			if (Entry.Page == Page && Entry.Severity <= Filter) { ++Count; }
		}
		return Count;
	}
}

TSharedRef<FTextToken> FTextToken::Create(const FText& InMessage)
{
	return MakeShareable(new FTextToken(InMessage));
}

TSharedRef<FTokenizedMessage> FTokenizedMessage::Create(EMessageSeverity::Type InSeverity, const FText& InMessageText)
{
	TSharedRef<FTokenizedMessage> Message = MakeShareable(new FTokenizedMessage());
	Message->Severity = InSeverity;
	// Must be set before the first AddToken, which pins Self to return a shared reference. Self
	// does not keep the message alive.
	Message->Self = Message;
	if (!InMessageText.IsEmpty()) { Message->AddToken(FTextToken::Create(InMessageText)); }
	return Message;
}

TSharedRef<FTokenizedMessage> FTokenizedMessage::AddToken(const TSharedRef<IMessageToken>& InToken)
{
	MessageTokens.Add(InToken);
	return Self.Pin().ToSharedRef();
}

FText FTokenizedMessage::ToText() const
{
	FString Joined;
	for (const TSharedRef<IMessageToken>& Token : MessageTokens)
	{
		const FString Part = Token->ToText().ToString();
		// Skipping empty parts avoids doubled spaces: "Missing", "" and "texture" give "Missing
		// texture".
		if (Part.IsEmpty()) { continue; }
		if (!Joined.IsEmpty()) { Joined += TEXT(" "); }
		Joined += Part;
	}
	return FText::FromString(Joined);
}

FText FTokenizedMessage::GetSeverityText(EMessageSeverity::Type InSeverity)
{
	switch (InSeverity)
	{
	case EMessageSeverity::CriticalError: return FText::FromString(TEXT("Critical Error"));
	case EMessageSeverity::Error: return FText::FromString(TEXT("Error"));
	case EMessageSeverity::PerformanceWarning: return FText::FromString(TEXT("Performance Warning"));
	case EMessageSeverity::Warning: return FText::FromString(TEXT("Warning"));
	default: return FText::FromString(TEXT("Info"));
	}
}

FMessageLog::FMessageLog(const FName& InLogName) : LogName(InLogName)
{
}

FMessageLog::~FMessageLog()
{
	// Lets a short-lived FMessageLog deliver its messages without an explicit flush.
	Flush();
}

// The returned message is still buffered, so the caller can add tokens to it until the next flush
// fixes its text.
TSharedRef<FTokenizedMessage> FMessageLog::Message(EMessageSeverity::Type InSeverity, const FText& InMessage)
{
	TSharedRef<FTokenizedMessage> Message = FTokenizedMessage::Create(InSeverity, InMessage);
	AddMessage(Message);
	return Message;
}

FMessageLog& FMessageLog::AddMessage(const TSharedRef<FTokenizedMessage>& InMessage, bool bMirrorToOutputLog)
{
	Pending.Add(InMessage);
	// Runs parallel to Pending: the same index belongs to the same message, so both must grow and
	// be reset together.
	PendingMirror.Add(bMirrorToOutputLog ? 1 : 0);
	return *this;
}

FMessageLog& FMessageLog::AddMessages(const TArray<TSharedRef<FTokenizedMessage>>& InMessages, bool bMirrorToOutputLog)
{
	for (const TSharedRef<FTokenizedMessage>& Message : InMessages) { AddMessage(Message, bMirrorToOutputLog); }
	return *this;
}

void FMessageLog::Flush()
{
	using namespace Tesku::Private::MessageLog;
	// Leaving early also means that an empty buffer creates no entry for this log in the store.
	if (Pending.IsEmpty()) { return; }
	// Copies of the new entries, in the order of Pending, let the UE_LOG calls below run after the
	// store's lock is released.
	TArray<FMessageLogEntry> Entries;
	{
		FScopeLock Guard(&Logs().Lock);
		FLogState& Log = Logs().ByName.FindOrAdd(LogName);
		for (const TSharedRef<FTokenizedMessage>& Message : Pending)
		{
			// The page is the one current at the flush, not at the time of AddMessage.
			Log.Messages.Add({Message->GetSeverity(), Message->ToText(), Log.Pages.Num()});
			Entries.Add(Log.Messages.Last());
		}
	}
	// Tokens may be added to a message after it was written, so the text is taken at the flush.
	for (int32 Index = 0; Index < Entries.Num(); ++Index)
	{
		// The suppress flag is read at the flush, so it also affects messages buffered before it
		// was set. The stored entries are written either way.
		if (bSuppressLoggingToOutputLog || PendingMirror[Index] == 0) { continue; }
		const FString Line = FString::Printf(TEXT("%s: %s"), *LogName.ToString(), *Entries[Index].Text.ToString());
		switch (Entries[Index].Severity)
		{
		// A critical error is logged as Error and not Fatal, because a fatal line would end the
		// process.
		case EMessageSeverity::CriticalError:
		case EMessageSeverity::Error: UE_LOG(LogMessageLog, Error, TEXT("%s"), *Line); break;
		case EMessageSeverity::PerformanceWarning:
		case EMessageSeverity::Warning: UE_LOG(LogMessageLog, Warning, TEXT("%s"), *Line); break;
		default: UE_LOG(LogMessageLog, Log, TEXT("%s"), *Line); break;
		}
	}
	Pending.Reset();
	PendingMirror.Reset();
}

void FMessageLog::Notify(const FText& InMessage, EMessageSeverity::Type InSeverityFilter, bool bForce)
{
	using namespace Tesku::Private::MessageLog;
	Flush();
	FScopeLock Guard(&Logs().Lock);
	FLogState& Log = Logs().ByName.FindOrAdd(LogName);
	// Forcing skips the count. The record is added even when nothing would be shown, with bShown
	// telling the two cases apart.
	const bool bShown = bForce || CountOnCurrentPage(Log, InSeverityFilter) > 0;
	Log.Notifies.Add({InMessage, InSeverityFilter, bForce, bShown});
}

void FMessageLog::Open(EMessageSeverity::Type InSeverityFilter, bool bOpenEvenIfEmpty)
{
	using namespace Tesku::Private::MessageLog;
	Flush();
	FScopeLock Guard(&Logs().Lock);
	FLogState& Log = Logs().ByName.FindOrAdd(LogName);
	// With an Error filter, a page that holds only Info messages leaves Opens unchanged unless
	// bOpenEvenIfEmpty is set.
	if (bOpenEvenIfEmpty || CountOnCurrentPage(Log, InSeverityFilter) > 0) { ++Log.Opens; }
}

int32 FMessageLog::NumMessages(EMessageSeverity::Type InSeverityFilter)
{
	using namespace Tesku::Private::MessageLog;
	Flush();
	FScopeLock Guard(&Logs().Lock);
	// Uses Find so that asking for a count does not create the log.
	const FLogState* Log = Logs().ByName.Find(LogName);
	return Log ? CountOnCurrentPage(*Log, InSeverityFilter) : 0;
}

void FMessageLog::NewPage(const FText& InLabel)
{
	using namespace Tesku::Private::MessageLog;
	// Buffered messages must land on the old page first. On a fresh log they get page 0, and
	// messages flushed after the label is added get page 1.
	Flush();
	FScopeLock Guard(&Logs().Lock);
	Logs().ByName.FindOrAdd(LogName).Pages.Add(InLabel);
}

FMessageLog& FMessageLog::SuppressLoggingToOutputLog(bool bShouldSuppress)
{
	bSuppressLoggingToOutputLog = bShouldSuppress;
	return *this;
}

TArray<FMessageLogEntry> FMessageLogTesting::GetMessages(const FName& LogName)
{
	using namespace Tesku::Private::MessageLog;
	FScopeLock Guard(&Logs().Lock);
	const FLogState* Log = Logs().ByName.Find(LogName);
	// Returns a copy made under the lock, covering all pages and not just the current one.
	return Log ? Log->Messages : TArray<FMessageLogEntry>();
}

TArray<FText> FMessageLogTesting::GetPages(const FName& LogName)
{
	using namespace Tesku::Private::MessageLog;
	FScopeLock Guard(&Logs().Lock);
	const FLogState* Log = Logs().ByName.Find(LogName);
	return Log ? Log->Pages : TArray<FText>();
}

TArray<FMessageLogNotifyRecord> FMessageLogTesting::GetNotifies(const FName& LogName)
{
	using namespace Tesku::Private::MessageLog;
	FScopeLock Guard(&Logs().Lock);
	const FLogState* Log = Logs().ByName.Find(LogName);
	return Log ? Log->Notifies : TArray<FMessageLogNotifyRecord>();
}

int32 FMessageLogTesting::GetOpenCount(const FName& LogName)
{
	using namespace Tesku::Private::MessageLog;
	FScopeLock Guard(&Logs().Lock);
	const FLogState* Log = Logs().ByName.Find(LogName);
	return Log ? Log->Opens : 0;
}

TArray<FName> FMessageLogTesting::GetLogNames()
{
	using namespace Tesku::Private::MessageLog;
	FScopeLock Guard(&Logs().Lock);
	TArray<FName> Names;
	// A log appears here once a non-empty flush, Notify, Open or NewPage has touched it, even if
	// it holds no messages.
	Logs().ByName.GetKeys(Names);
	return Names;
}

void FMessageLogTesting::Reset()
{
	using namespace Tesku::Private::MessageLog;
	FScopeLock Guard(&Logs().Lock);
	// Messages still buffered in a live FMessageLog survive this and start the log again at page 0
	// when flushed.
	Logs().ByName.Reset();
}
