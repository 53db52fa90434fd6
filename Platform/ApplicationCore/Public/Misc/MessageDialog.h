// FMessageDialog: a modal message box. Nothing is shown here: each call is recorded and answered
// from the answers a test scripted, else with the box's default (the answer that changes nothing).
#pragma once

#include "CoreMinimal.h"

namespace EAppMsgType
{
	enum Type : uint8 { Ok, YesNo, OkCancel, YesNoCancel, CancelRetryContinue, YesNoYesAllNoAll, YesNoYesAllNoAllCancel, YesNoYesAll };
}

namespace EAppReturnType
{
	enum Type : uint8 { No, Yes, YesAll, NoAll, Cancel, Ok, Retry, Continue };
}

/** One message box that was asked for. */
struct FMessageDialogRecord
{
	EAppMsgType::Type Type = EAppMsgType::Ok;
	FString Message;
	FString Title;
	EAppReturnType::Type Answer = EAppReturnType::Ok;
};

class APPLICATIONCORE_API FMessageDialog
{
public:
	static EAppReturnType::Type Open(EAppMsgType::Type MessageType, const FText& Message);
	static EAppReturnType::Type Open(EAppMsgType::Type MessageType, const FText& Message, const FText& Title);
	static EAppReturnType::Type Open(EAppMsgType::Type MessageType, EAppReturnType::Type DefaultValue, const FText& Message, const FText& Title = FText::GetEmpty());

	/** The default answer of a box of that type. */
	static EAppReturnType::Type DefaultAnswer(EAppMsgType::Type MessageType);

	// For tests: answers given in order to the next boxes, and the boxes asked for.
	static void ScriptAnswer(EAppReturnType::Type Answer);
	static TArray<FMessageDialogRecord> GetRecordsForTesting();
	static void ResetForTesting();
};
