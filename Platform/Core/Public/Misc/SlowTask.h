// FSlowTask: progress of a long piece of work on the game thread, in frames of expected work.
// Tasks nest: the inner task's work fills its parent's current frame. Every task is recorded
// (its default text, amount of work, whether a dialog was asked for, and each frame with its
// amount and text) so that tests can read the progress a command showed.
#pragma once

#include "CoreMinimal.h"

struct CORE_API FSlowTask
{
	FSlowTask(float InAmountOfWork, const FText& InDefaultMessage = FText(), bool bInEnabled = true);
	virtual ~FSlowTask();

	FSlowTask(const FSlowTask&) = delete;
	FSlowTask& operator=(const FSlowTask&) = delete;

	/** Starts the task (puts it on the stack of running tasks). */
	void Initialize();
	/** Ends the task: its remaining work counts as done. */
	void Destroy();

	/** Asks for a progress dialog (shown where the editor can show one). */
	void MakeDialog(bool bShowCancelButton = false, bool bAllowInPIE = false);
	/** As MakeDialog once the task has run for Threshold seconds; recorded as asked. */
	void MakeDialogDelayed(float Threshold, bool bShowCancelButton = false, bool bAllowInPIE = false);

	/** Ends the current frame and begins one of the given expected work. */
	void EnterProgressFrame(float ExpectedWorkThisFrame = 1.0f, const FText& Text = FText());
	/** Keeps the dialog alive without progress. */
	void TickProgress() {}
	void ForceRefresh() {}

	/** The frame's text, or the default text when the frame has none. */
	FText GetCurrentMessage() const;
	/** Done so far, 0..1, of this task. */
	float GetPercentageComplete() const;
	/** True once the user asked to cancel through a dialog with a cancel button. */
	bool ShouldCancel() const;

	FText DefaultMessage;
	FText FrameMessage;
	float TotalAmountOfWork = 0.0f;
	float CompletedWork = 0.0f;
	float CurrentFrameScope = 0.0f;

private:
	int32 RecordIndex = INDEX_NONE;
	bool bEnabled = true;
	bool bInitialized = false;
	bool bDestroyed = false;
};
