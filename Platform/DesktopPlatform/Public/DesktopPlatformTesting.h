// For tests: the answers the next dialogs give, and the dialogs that were asked for.
#pragma once

#include "CoreMinimal.h"

struct FDesktopDialogRequest
{
	/** "OpenFile", "SaveFile" or "OpenDirectory". */
	FString Kind;
	FString Title;
	FString DefaultPath;
	FString DefaultFile;
	FString FileTypes;
	uint32 Flags = 0;
	bool bHadParentWindow = false;
};

class DESKTOPPLATFORM_API FDesktopPlatformTesting
{
public:
	/** The next dialog chooses these (an empty list: the user cancels). Answers are used in order. */
	static void ScriptAnswer(const TArray<FString>& Chosen);
	static TArray<FDesktopDialogRequest> GetRequests();
	/** Makes Get answer null, as where there is no desktop. */
	static void SetAvailable(bool bAvailable);
	static void Reset();
};
