/*
 * Answers message dialogs without showing one. Each Open takes the oldest scripted answer, or its
 * default if none is waiting, and records the question with the answer given. The queue and the
 * records share one lock, and a test has to script its answers before the code that opens the
 * dialogs runs.
 */
#include "Misc/MessageDialog.h"

#include "HAL/CriticalSection.h"
#include "Misc/ScopeLock.h"

namespace Tesku::Private::MessageDialog
{
	FCriticalSection Lock;
	TArray<EAppReturnType::Type> Scripted;
	TArray<FMessageDialogRecord> Records;
}

EAppReturnType::Type FMessageDialog::DefaultAnswer(EAppMsgType::Type MessageType)
{
	switch (MessageType)
	{
	case EAppMsgType::Ok: return EAppReturnType::Ok;
	case EAppMsgType::YesNo:
	case EAppMsgType::YesNoYesAll:
	case EAppMsgType::YesNoYesAllNoAll: return EAppReturnType::No;
	// Types not listed above fall back to Cancel.
	default: return EAppReturnType::Cancel;
	}
}

EAppReturnType::Type FMessageDialog::Open(EAppMsgType::Type MessageType, EAppReturnType::Type DefaultValue, const FText& Message, const FText& Title)
{
	using namespace Tesku::Private::MessageDialog;
	FScopeLock Guard(&Lock);
	FMessageDialogRecord Record;
	Record.Type = MessageType;
	Record.Message = Message.ToString();
	Record.Title = Title.ToString();
	Record.Answer = DefaultValue;
	// Scripted answers go first in, first out, and each serves once: with Yes and No queued, a
	// third Open gets its default. An answer is not checked against the buttons of MessageType.
	if (Scripted.Num() > 0)
	{
		Record.Answer = Scripted[0];
		Scripted.RemoveAt(0);
	}
	Records.Add(Record);
	return Record.Answer;
}

EAppReturnType::Type FMessageDialog::Open(EAppMsgType::Type MessageType, const FText& Message)
{
	// No lock is taken here, as the four-argument overload takes it.
	return Open(MessageType, DefaultAnswer(MessageType), Message, FText::GetEmpty());
}

EAppReturnType::Type FMessageDialog::Open(EAppMsgType::Type MessageType, const FText& Message, const FText& Title)
{
	return Open(MessageType, DefaultAnswer(MessageType), Message, Title);
}

void FMessageDialog::ScriptAnswer(EAppReturnType::Type Answer)
{
	FScopeLock Guard(&Tesku::Private::MessageDialog::Lock);
	Tesku::Private::MessageDialog::Scripted.Add(Answer);
}

TArray<FMessageDialogRecord> FMessageDialog::GetRecordsForTesting()
{
	FScopeLock Guard(&Tesku::Private::MessageDialog::Lock);
	// The copy is made before Guard lets go, so the caller can read it while other threads open
	// dialogs.
	return Tesku::Private::MessageDialog::Records;
}

void FMessageDialog::ResetForTesting()
{
	FScopeLock Guard(&Tesku::Private::MessageDialog::Lock);
	Tesku::Private::MessageDialog::Scripted.Empty();
	Tesku::Private::MessageDialog::Records.Empty();
}
