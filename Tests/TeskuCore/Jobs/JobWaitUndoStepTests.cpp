// An undoable command that waits on a worker keeps its undo step open while the engine loop runs:
// what other callers' commands do meanwhile, so that one undo never takes back two callers' edits.
#include <atomic>
#include <mutex>
#include <thread>
#include <gtest/gtest.h>
#include "Async/Async.h"
#include "Commands/TeskuCommandBuilder.h"
#include "Commands/TeskuCommandRegistry.h"
#include "CoreGlobals.h"
#include "HAL/PlatformProcess.h"
#include "Jobs/TeskuJobWait.h"
#include "JobTestSupport.h"

using namespace JobTest;

namespace
{
	/** What ran, in order, from any thread. */
	struct FEventLog
	{
		std::mutex Mutex;
		TArray<FString> Events;
		void Add(const FString& Event)
		{
			std::lock_guard<std::mutex> Guard(Mutex);
			Events.Add(Event);
		}
		TArray<FString> Copy()
		{
			std::lock_guard<std::mutex> Guard(Mutex);
			return Events;
		}
	};

	FTeskuCommandResult Answer() { return MakeValue(MakeShared<FJsonObject>()); }

	/** What one call answered. */
	struct FAnswered
	{
		bool bOk = false;
		FTeskuError Error;
	};

	FAnswered CallCommand(const TCHAR* Name)
	{
		const FTeskuCommandResult Result = FTeskuCommandRegistry::Get().Call(FName(Name), nullptr, ETeskuScope::Local, 60.0);
		FAnswered Answered;
		Answered.bOk = Result.HasValue();
		if (Result.HasError()) { Answered.Error = Result.GetError(); }
		return Answered;
	}

	class FWaitUndoStepTest : public FTeskuJobTest
	{
	protected:
		void SetUp() override
		{
			FTeskuJobTest::SetUp();
			Registry().Reset();
			Registry().SetUndoHook([this](const FString& Title, FTeskuCommandRegistry::FWork Work) -> FTeskuCommandResult
				{
					Log.Add(TEXT("open ") + Title);
					FTeskuCommandResult Result = Work();
					Log.Add(TEXT("close ") + Title);
					return Result;
				});
		}
		void TearDown() override
		{
			Registry().Reset();
			Registry().SetUndoHook(nullptr);
			FTeskuJobTest::TearDown();
		}
		static FTeskuCommandRegistry& Registry() { return FTeskuCommandRegistry::Get(); }

		void Register(const TCHAR* Name, bool bUndoable, TFunction<FTeskuCommandResult()> Body)
		{
			FTeskuCommandBuilder(Name).Group(TEXT("Test")).Desc(TEXT("test command")).Undoable(bUndoable)
				.Handler([this, Name = FString(Name), Body](const TSharedPtr<FJsonObject>&)
					{
						Log.Add(TEXT("run ") + Name);
						return Body();
					})
				.Register();
		}

		FEventLog Log;
	};
}

TEST_F(FWaitUndoStepTest, AnotherCallersUndoableCommandWaitsForTheStepToCloseWhileOthersRunAtOnce)
{
	std::atomic<bool> bReleaseWorker{false};
	std::atomic<bool> bQueryAnswered{false};
	std::atomic<bool> bEditAnswered{false};
	FAnswered EditAnswer;
	FAnswered QueryAnswer;
	std::thread Caller;

	Register(TEXT("other_edit"), true, []() { return Answer(); });
	Register(TEXT("look"), false, []() { return Answer(); });
	Register(TEXT("long_edit"), true, [&]()
		{
			// Another caller (a server's thread) sends an edit, then a query, while this one waits.
			Caller = std::thread([&]()
				{
					EditAnswer = CallCommand(TEXT("other_edit"));
					bEditAnswered = true;
				});
			std::thread([&]()
				{
					// The edit is queued first; the query, sent after it, still answers during the wait.
					FPlatformProcess::Sleep(0.05f);
					QueryAnswer = CallCommand(TEXT("look"));
					bQueryAnswered = true;
					bReleaseWorker = true;
				}).detach();
			const auto Waited = FTeskuJobWait::RunAndWait(TEXT("undo_step_test"), TEXT("Working"), WaitsFor(bReleaseWorker));
			EXPECT_TRUE(Waited.HasValue());
			EXPECT_TRUE(bQueryAnswered.load()) << "a query is no edit: it runs while the step is open";
			EXPECT_FALSE(bEditAnswered.load()) << "the other edit must not run inside this step";
			return Answer();
		});

	EXPECT_TRUE(CallCommand(TEXT("long_edit")).bOk);
	// The held edit runs on a later pass of the loop, in a step of its own.
	const double Deadline = FPlatformTime::Seconds() + 30.0;
	while (!bEditAnswered.load() && FPlatformTime::Seconds() < Deadline) { FTeskuJobWait::Pass(); FPlatformProcess::Sleep(0.001f); }
	Caller.join();
	EXPECT_TRUE(EditAnswer.bOk);
	EXPECT_TRUE(QueryAnswer.bOk);

	const FString Long = FTeskuCommandRegistry::UndoTitle(TEXT("long_edit"));
	const FString Other = FTeskuCommandRegistry::UndoTitle(TEXT("other_edit"));
	const TArray<FString> Expected = {TEXT("open ") + Long, TEXT("run long_edit"), TEXT("run look"), TEXT("close ") + Long,
		TEXT("open ") + Other, TEXT("run other_edit"), TEXT("close ") + Other};
	EXPECT_EQ(Log.Copy(), Expected);
}

TEST_F(FWaitUndoStepTest, AnEditMadeOnTheGameThreadDuringTheWaitIsRefusedAndOneTheHandlerMakesJoinsItsStep)
{
	std::atomic<bool> bReleaseWorker{false};
	FAnswered DuringWait;
	FAnswered FromHandler;

	Register(TEXT("other_edit"), true, []() { return Answer(); });
	Register(TEXT("long_edit"), true, [&]()
		{
			// The handler's own call is part of its edit.
			FromHandler = CallCommand(TEXT("other_edit"));
			// A click handled on a pass of the wait is somebody else's.
			AsyncTask(ENamedThreads::GameThread, [&]()
				{
					DuringWait = CallCommand(TEXT("other_edit"));
					bReleaseWorker = true;
				});
			EXPECT_TRUE(FTeskuJobWait::RunAndWait(TEXT("undo_step_test"), TEXT("Working"), WaitsFor(bReleaseWorker)).HasValue());
			return Answer();
		});

	EXPECT_TRUE(CallCommand(TEXT("long_edit")).bOk);
	EXPECT_TRUE(FromHandler.bOk);
	ASSERT_FALSE(DuringWait.bOk);
	EXPECT_EQ(DuringWait.Error.Kind, ETeskuErrorKind::Busy);
	EXPECT_TRUE(DuringWait.Error.Message.Contains(TEXT("'long_edit' is still running"))) << Utf8(DuringWait.Error.Message);

	const FString Long = FTeskuCommandRegistry::UndoTitle(TEXT("long_edit"));
	const FString Other = FTeskuCommandRegistry::UndoTitle(TEXT("other_edit"));
	const TArray<FString> Expected = {TEXT("open ") + Long, TEXT("run long_edit"), TEXT("open ") + Other, TEXT("run other_edit"),
		TEXT("close ") + Other, TEXT("close ") + Long};
	EXPECT_EQ(Log.Copy(), Expected);
}
