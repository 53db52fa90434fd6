// What tests read of the slow tasks that ran, and the seam that stands for the user pressing
// a progress dialog's Cancel button.
#pragma once

#include "CoreMinimal.h"
#include "Templates/Function.h"

/** One frame of a task: its expected work and text. */
struct FSlowTaskFrameRecord
{
	float Amount = 0.0f;
	FText Text;
};

/** One task as it ran. */
struct FSlowTaskRecord
{
	FText DefaultMessage;
	float AmountOfWork = 0.0f;
	/** 0 for an outermost task, 1 for a task inside it, ... */
	int32 Depth = 0;
	bool bDialog = false;
	bool bShowCancelButton = false;
	bool bAllowInPIE = false;
	TArray<FSlowTaskFrameRecord> Frames;
	/** Work done when the task ended (or so far). */
	float CompletedWork = 0.0f;
	bool bFinished = false;
	/** Whether the task ever answered ShouldCancel with true. */
	bool bSawCancel = false;
};

class CORE_API FSlowTaskTesting
{
public:
	/** Every task since the last Reset, in the order they started. */
	static TArray<FSlowTaskRecord> GetRecords();
	static void Reset();
	/** The user presses Cancel: tasks under a dialog with a cancel button answer ShouldCancel true
	 *  until the outermost task ends. */
	static void RequestCancel();
	/** Called on the game thread after each frame is entered, with the task and the frame's index. */
	static void SetFrameHook(TFunction<void(const FSlowTaskRecord&, int32)> Hook);
};
