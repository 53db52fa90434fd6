// Work a game-thread caller hands to a worker and waits for: where it runs, what the caller gets
// back, and the cancel when the editor closes meanwhile.
#include <atomic>
#include <gtest/gtest.h>
#include "Async/Async.h"
#include "CoreGlobals.h"
#include "HAL/PlatformProcess.h"
#include "Jobs/TeskuJobWait.h"
#include "Misc/EngineLoop.h"
#include "JobTestSupport.h"
#include "Testing/EngineLoopTesting.h"
#include "Testing/ThreadTesting.h"

using namespace JobTest;

namespace
{
	/** Work that notes where and under which kind it ran, then answers what it is given. */
	FTeskuJobManager::FWork Noting(std::atomic<bool>& bOnGameThread, FString& Kind, TFunction<FAnswer(FTeskuJobContext&)> Answer)
	{
		// Both output variables are captured by reference and must outlive the work. The callers
		// here rely on RunAndWait returning after the work has ended; Answer is captured by copy.
		return [&bOnGameThread, &Kind, Answer](FTeskuJobContext& Context)
		{
			bOnGameThread.store(IsInGameThread());
			// A plain string written on the worker without a lock; the tests read it only after
			// RunAndWait has returned.
			Kind = Context.Job().Kind;
			return Answer(Context);
		};
	}
}

TEST_F(FTeskuJobTest, WorkHandedToAWorkerAnswersItsResultOrErrorToTheWaitingGameThread)
{
	struct FCase
	{
		const char* Name;
		TFunction<FAnswer(FTeskuJobContext&)> Answer;
		bool bSucceeds;
		// Compared only when bSucceeds is false; the success row just needs some value here.
		ETeskuErrorKind ErrorKind;
	};
	const FCase Cases[] = {
		{"a result", [](FTeskuJobContext&) -> FAnswer { return MakeValue(ResultWith(TEXT("made"), 3)); }, true, ETeskuErrorKind::Internal},
		{"an error", [](FTeskuJobContext&) -> FAnswer { return MakeError(FTeskuError::InvalidParams(TEXT("bad part"))); }, false, ETeskuErrorKind::InvalidParams},
		{"a cancel of its own", [](FTeskuJobContext&) -> FAnswer { return MakeError(FTeskuError::Cancelled()); }, false, ETeskuErrorKind::Cancelled},
	};
	for (const FCase& Case : Cases)
	{
		// Starts as true, the wrong answer, so work that never ran fails the check too.
		std::atomic<bool> bOnGameThread{true};
		FString Kind;
		const FAnswer Answer = FTeskuJobWait::RunAndWait(TEXT("worker_run_test"), TEXT("Working"), Noting(bOnGameThread, Kind, Case.Answer));
		EXPECT_FALSE(bOnGameThread.load()) << Case.Name;
		EXPECT_EQ(Kind, TEXT("worker_run_test")) << Case.Name;
		// Stops on a mismatch, since reading the value of an error, or the error of a value, is
		// not allowed.
		ASSERT_EQ(Answer.HasValue(), Case.bSucceeds) << Case.Name;
		if (Case.bSucceeds) { EXPECT_EQ(Answer.GetValue()->GetNumberField(TEXT("made")), 3) << Case.Name; }
		else { EXPECT_EQ(Answer.GetError().Kind, Case.ErrorKind) << Case.Name; }
	}
	for (const TSharedRef<FTeskuJob>& Job : Manager().List(false)) { EXPECT_TRUE(Job->bFinalized.load()) << "the caller got its answer once the job was finalized"; }
}

TEST_F(FTeskuJobTest, WorkHandedToAWorkerRunsOnTheCallersThreadWhenNoJobThreadCanStart)
{
	// One job holds a thread, so the limit is above 0 and leaves no room for another.
	std::atomic<bool> Release{false};
	const TSharedRef<FTeskuJob> Holder = StartJob(TEXT("holder"), WaitsFor(Release));
	// Capping at the number of threads alive now means the next thread cannot start, which forces
	// RunAndWait to run the work itself.
	UE::Testing::SetThreadLimit(UE::Testing::NumLiveThreads());
	// Starts as false, so only work that really ran on the game thread can turn it true.
	std::atomic<bool> bOnGameThread{false};
	FString Kind;
	const FAnswer Answer = FTeskuJobWait::RunAndWait(TEXT("worker_run_test"), TEXT("Working"),
		Noting(bOnGameThread, Kind, [](FTeskuJobContext&) -> FAnswer { return MakeValue(ResultWith(TEXT("made"), 1)); }));
	// Lifts the limit and lets the holder end before any assertion on the answer. The holder's
	// work waits on the local Release, so an early return must not leave it running.
	UE::Testing::SetThreadLimit(0);
	Release.store(true);
	ASSERT_TRUE(WaitFinalized(Holder));
	EXPECT_TRUE(bOnGameThread.load());
	ASSERT_TRUE(Answer.HasValue());
	EXPECT_EQ(Answer.GetValue()->GetNumberField(TEXT("made")), 1);
}

TEST_F(FTeskuJobTest, WorkHandedToAWorkerIsCancelledWhenTheEditorIsAskedToExitMeanwhile)
{
	std::atomic<bool> bStarted{false};
	std::atomic<bool> bSawCancel{false};
	const FAnswer Answer = FTeskuJobWait::RunAndWait(TEXT("worker_run_test"), TEXT("Working"), [&](FTeskuJobContext& Context) -> FAnswer
		{
			bStarted.store(true);
			// The game thread is inside RunAndWait at this point, so the request goes through only
			// if the wait keeps running game-thread tasks.
			AsyncTask(ENamedThreads::GameThread, [] { RequestEngineExit(TEXT("test")); });
			// Has no time limit: if the exit request did not cancel the job, the test would hang
			// here instead of failing.
			while (!Context.IsCancelled()) { FPlatformProcess::Sleep(0.001f); }
			bSawCancel.store(true);
			// Answers with a success even though it saw the cancel, so the expected Cancelled
			// error has to come from the job and not from the work.
			return MakeValue(ResultWith(TEXT("made"), 1));
		});
	// Cleared ahead of the checks so that a failed assertion cannot carry the exit request into
	// later tests.
	UE::Testing::ClearEngineExitRequest();
	EXPECT_TRUE(bStarted.load());
	EXPECT_TRUE(bSawCancel.load());
	ASSERT_TRUE(Answer.HasError()) << "a cancel wins over the work's own answer";
	EXPECT_EQ(Answer.GetError().Kind, ETeskuErrorKind::Cancelled);
}

TEST_F(FTeskuJobTest, WorkOfTheCallerWhileTheJobRunsRunsOnceBeforeTheLoopAndLeavesTheAnswerAsItWas)
{
	struct FCase
	{
		const char* Name;
		bool bNoThread;
		/** The job is cancelled from the caller's own work. */
		bool bCancelMeanwhile;
		TFunction<FAnswer(FTeskuJobContext&)> Answer;
		bool bSucceeds;
		ETeskuErrorKind ErrorKind;
	};
	const FCase Cases[] = {
		{"a result", false, false, [](FTeskuJobContext&) -> FAnswer { return MakeValue(ResultWith(TEXT("made"), 2)); }, true, ETeskuErrorKind::Internal},
		{"an error", false, false, [](FTeskuJobContext&) -> FAnswer { return MakeError(FTeskuError::InvalidParams(TEXT("bad part"))); }, false,
			ETeskuErrorKind::InvalidParams},
		{"cancelled meanwhile", false, true, [](FTeskuJobContext& Context) -> FAnswer {
			// Waits for the cancel and then returns a value anyway, to show that the cancel
			// decides the answer.
			while (!Context.IsCancelled()) { FPlatformProcess::Sleep(0.001f); }
			return MakeValue(ResultWith(TEXT("made"), 2));
		}, false, ETeskuErrorKind::Cancelled},
		{"no job thread: on the caller, before the work", true, false, [](FTeskuJobContext&) -> FAnswer { return MakeValue(ResultWith(TEXT("made"), 2)); }, true,
			ETeskuErrorKind::Internal},
	};
	for (const FCase& Case : Cases)
	{
		std::atomic<bool> Release{false};
		TSharedPtr<FTeskuJob> Holder;
		if (Case.bNoThread)
		{
			Holder = StartJob(TEXT("holder"), WaitsFor(Release));
			UE::Testing::SetThreadLimit(UE::Testing::NumLiveThreads());
		}
		// Queued before the call: it runs at the loop's first pass.
		bool bLoopRan = false;
		// Captures a local of this pass by reference, so it has to run before the pass ends.
		AsyncTask(ENamedThreads::GameThread, [&bLoopRan] { bLoopRan = true; });
		std::atomic<bool> bWorkRan{false};
		std::atomic<bool> bCallerRan{false};
		int32 Runs = 0;
		// This and the next flag start as true, so they pass only if the caller's work ran and
		// recorded the right order.
		bool bLoopRanFirst = true;
		bool bWorkRanFirst = true;
		bool bJobListed = false;
		const FAnswer Answer = FTeskuJobWait::RunAndWait(TEXT("worker_run_test"), TEXT("Working"),
			[&bWorkRan, &bCallerRan, Answer = Case.Answer](FTeskuJobContext& Context) {
				bWorkRan.store(true);
				// Held until the caller's work has looked at the started job.
				while (!bCallerRan.load()) { FPlatformProcess::Sleep(0.001f); }
				// Reached only after the caller's work has finished. Without the hold, a quick job
				// could be finalized before the caller's work looks for it. With no job thread,
				// the caller's work comes first and the hold ends at once.
				return Answer(Context);
			},
			[&] {
				++Runs;
				bLoopRanFirst = bLoopRan;
				// Order is checked only without a job thread. On a worker, the work may well have
				// started by now, and that is allowed.
				bWorkRanFirst = Case.bNoThread && bWorkRan.load();
				for (const TSharedRef<FTeskuJob>& Job : Manager().List(false))
				{
					// Passes over the holder and any finished jobs of the same kind that earlier
					// cases left in the list.
					if (Job->Kind != TEXT("worker_run_test") || Job->bFinalized.load()) { continue; }
					bJobListed = true;
					// The work is still held at this point, so the job cannot have ended and the
					// cancel must be accepted.
					if (Case.bCancelMeanwhile) { EXPECT_TRUE(Manager().Cancel(Job->Id).HasValue()) << Case.Name; }
				}
				// Comes last because it lets the work go on; setting it earlier would let the job
				// finish during the search above.
				bCallerRan.store(true);
			});
		UE::Testing::SetThreadLimit(0);
		Release.store(true);
		// Waits for the holder while Release is still in scope, as its work reads that flag.
		if (Holder) { ASSERT_TRUE(WaitFinalized(Holder.ToSharedRef())) << Case.Name; }
		// Without a job thread the wait may never have run the loop, so one tick makes sure the
		// queued task runs while bLoopRan still exists.
		FEngineLoop::TickOnce();
		EXPECT_EQ(Runs, 1) << Case.Name;
		EXPECT_FALSE(bLoopRanFirst) << Case.Name;
		EXPECT_FALSE(bWorkRanFirst) << Case.Name;
		EXPECT_TRUE(bLoopRan) << Case.Name;
		EXPECT_TRUE(bWorkRan.load()) << Case.Name;
		if (!Case.bNoThread) { EXPECT_TRUE(bJobListed) << Case.Name << ": the job is started when the caller's work runs"; }
		ASSERT_EQ(Answer.HasValue(), Case.bSucceeds) << Case.Name;
		if (Case.bSucceeds) { EXPECT_EQ(Answer.GetValue()->GetNumberField(TEXT("made")), 2) << Case.Name; }
		else { EXPECT_EQ(Answer.GetError().Kind, Case.ErrorKind) << Case.Name; }
	}
}
