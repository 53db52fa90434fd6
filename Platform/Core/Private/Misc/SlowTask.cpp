/*
 * Tracks slow tasks and their progress in process-wide records that tests can read; no window is
 * drawn here. Initialize adds a record and pushes its index on a stack, later calls update that
 * record, and Destroy marks it finished and takes the index off. The records, the stack and the
 * cancel flag share one lock. A task knows its record by position, so the list is emptied only
 * while no task runs.
 */
#include "Misc/SlowTask.h"

#include "CoreGlobals.h"
#include "HAL/CriticalSection.h"
#include "Misc/ScopeLock.h"
#include "Testing/SlowTaskTesting.h"

namespace Tesku::Private::SlowTask
{
	struct FState
	{
		FCriticalSection Lock;
		TArray<FSlowTaskRecord> Records;
		/** Record indices of the running tasks, outermost first. */
		TArray<int32> Stack;
		bool bCancelRequested = false;
		TFunction<void(const FSlowTaskRecord&, int32)> FrameHook;
	};

	FState& State()
	{
		static FState Instance;
		return Instance;
	}
}

// A task made off the game thread is disabled: Initialize then adds no record, and the other calls
// leave the shared state alone.
FSlowTask::FSlowTask(float InAmountOfWork, const FText& InDefaultMessage, bool bInEnabled)
	: DefaultMessage(InDefaultMessage), TotalAmountOfWork(InAmountOfWork), bEnabled(bInEnabled && IsInGameThread())
{
}

FSlowTask::~FSlowTask()
{
	Destroy();
}

void FSlowTask::Initialize()
{
	using namespace Tesku::Private::SlowTask;
	if (!bEnabled || bInitialized) { return; }
	bInitialized = true;
	FState& S = State();
	FScopeLock Guard(&S.Lock);
	FSlowTaskRecord Record;
	Record.DefaultMessage = DefaultMessage;
	Record.AmountOfWork = TotalAmountOfWork;
	// Read before the push, so the outermost task gets depth 0 and a task inside it 1.
	Record.Depth = S.Stack.Num();
	RecordIndex = S.Records.Add(MoveTemp(Record));
	S.Stack.Add(RecordIndex);
}

void FSlowTask::Destroy()
{
	using namespace Tesku::Private::SlowTask;
	if (!bInitialized || bDestroyed) { return; }
	bDestroyed = true;
	CompletedWork = TotalAmountOfWork;
	CurrentFrameScope = 0.0f;
	FState& S = State();
	FScopeLock Guard(&S.Lock);
	if (S.Records.IsValidIndex(RecordIndex))
	{
		S.Records[RecordIndex].CompletedWork = CompletedWork;
		S.Records[RecordIndex].bFinished = true;
	}
	// Removed by value rather than popped, so an outer task may end before an inner one.
	S.Stack.Remove(RecordIndex);
	// The dialog closes with the outermost task, and its cancel with it.
	if (S.Stack.IsEmpty()) { S.bCancelRequested = false; }
}

void FSlowTask::MakeDialog(bool bShowCancelButton, bool bAllowInPIE)
{
	using namespace Tesku::Private::SlowTask;
	if (!bInitialized || bDestroyed) { return; }
	FState& S = State();
	FScopeLock Guard(&S.Lock);
	if (!S.Records.IsValidIndex(RecordIndex)) { return; }
	FSlowTaskRecord& Record = S.Records[RecordIndex];
	Record.bDialog = true;
	Record.bShowCancelButton = bShowCancelButton;
	Record.bAllowInPIE = bAllowInPIE;
}

void FSlowTask::MakeDialogDelayed(float, bool bShowCancelButton, bool bAllowInPIE)
{
	// The delay is ignored: the dialog is marked at once.
	MakeDialog(bShowCancelButton, bAllowInPIE);
}

void FSlowTask::EnterProgressFrame(float ExpectedWorkThisFrame, const FText& Text)
{
	using namespace Tesku::Private::SlowTask;
	// A frame's work counts as done only when the next one starts. With a total of 10 and three
	// frames of 4, CompletedWork goes 0, 4, 8 and the scopes are 4, 4, 2, since only 2 remain for
	// the last.
	CompletedWork += CurrentFrameScope;
	// More work than announced is kept within the task's total, as the progress bar would.
	CurrentFrameScope = FMath::Min(FMath::Max(ExpectedWorkThisFrame, 0.0f), FMath::Max(TotalAmountOfWork - CompletedWork, 0.0f));
	FrameMessage = Text;
	if (!bInitialized || bDestroyed) { return; }
	FState& S = State();
	TFunction<void(const FSlowTaskRecord&, int32)> Hook;
	FSlowTaskRecord Copy;
	int32 FrameIndex = INDEX_NONE;
	{
		FScopeLock Guard(&S.Lock);
		if (!S.Records.IsValidIndex(RecordIndex)) { return; }
		FSlowTaskRecord& Record = S.Records[RecordIndex];
		// The record keeps the work as asked for, before it is limited to the total.
		Record.Frames.Add({ExpectedWorkThisFrame, Text});
		Record.CompletedWork = CompletedWork;
		FrameIndex = Record.Frames.Num() - 1;
		Hook = S.FrameHook;
		// The hook gets a copy because it runs after the lock is released, when a new task could
		// make Records grow and move its elements.
		if (Hook) { Copy = Record; }
	}
	if (Hook) { Hook(Copy, FrameIndex); }
}

FText FSlowTask::GetCurrentMessage() const
{
	return FrameMessage.IsEmpty() ? DefaultMessage : FrameMessage;
}

float FSlowTask::GetPercentageComplete() const
{
	// A fraction from 0 to 1, not 0 to 100. A task without a positive total stays at 0, which also
	// avoids dividing by zero.
	return TotalAmountOfWork > 0.0f ? FMath::Clamp(CompletedWork / TotalAmountOfWork, 0.0f, 1.0f) : 0.0f;
}

bool FSlowTask::ShouldCancel() const
{
	using namespace Tesku::Private::SlowTask;
	if (!bInitialized || bDestroyed) { return false; }
	FState& S = State();
	FScopeLock Guard(&S.Lock);
	if (!S.bCancelRequested) { return false; }
	bool bCancellable = false;
	// A cancel button on one running task's dialog serves the whole stack, so an inner task
	// without a dialog stops too when the outer one is cancelled.
	for (const int32 Index : S.Stack)
	{
		if (S.Records[Index].bDialog && S.Records[Index].bShowCancelButton) { bCancellable = true; }
	}
	if (bCancellable && S.Records.IsValidIndex(RecordIndex)) { S.Records[RecordIndex].bSawCancel = true; }
	return bCancellable;
}

TArray<FSlowTaskRecord> FSlowTaskTesting::GetRecords()
{
	using namespace Tesku::Private::SlowTask;
	FScopeLock Guard(&State().Lock);
	return State().Records;
}

void FSlowTaskTesting::Reset()
{
	using namespace Tesku::Private::SlowTask;
	FState& S = State();
	FScopeLock Guard(&S.Lock);
	// Running tasks keep their records; only finished ones are forgotten.
	if (S.Stack.IsEmpty()) { S.Records.Reset(); }
	S.bCancelRequested = false;
	S.FrameHook = nullptr;
}

void FSlowTaskTesting::RequestCancel()
{
	using namespace Tesku::Private::SlowTask;
	FScopeLock Guard(&State().Lock);
	State().bCancelRequested = true;
}

void FSlowTaskTesting::SetFrameHook(TFunction<void(const FSlowTaskRecord&, int32)> Hook)
{
	using namespace Tesku::Private::SlowTask;
	FScopeLock Guard(&State().Lock);
	State().FrameHook = MoveTemp(Hook);
}
