// The batch host: the engine made on first use over its folder, the fallback operations of a
// process without the editor, boot with and without saved batches, the stop at exit, handovers with
// and without a start owed, callers on other threads, and a second editor on the same project.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include "Batch/TeskuBatches.h"
#include "Batch/TeskuBatchStore.h"
#include "BatchTestSupport.h"
#include "FakeStageProvider.h"
#include "HAL/FileManager.h"
#include "TempFolder.h"
#include "Testing/ClockTesting.h"
#include "Testing/EngineLoopTesting.h"
#include "Testing/LogCapture.h"
#include "TestChildProcess.h"

using namespace BatchTest;

namespace
{
	using FEngineAnswer = TValueOrError<TSharedPtr<FTeskuBatchEngine>, FTeskuError>;

	// Each test drives the one host of the process, pointed at a batches folder under its own
	// temporary folder. SetUp installs no operations, so a test that skips InstallProvider runs on
	// the host's fallback ones.
	class FBatchHost : public testing::Test
	{
	protected:
		FTempFolder Temp;
		FTeskuBatches& Host = FTeskuBatches::Get();
		TSharedRef<FFakeStageProvider> Provider = MakeShared<FFakeStageProvider>();
		// The files folder passed at each call of the factory, so its length tells how many times
		// operations were made.
		TArray<FString> FactoryFolders;

		void SetUp() override
		{
			Host.FolderOverride = Temp / TEXT("batches");
			Host.OptionsOverride = FTeskuBatchEngineOptions::Fast();
		}
		void TearDown() override
		{
			// A submission may still be held at the gate when a test ends, and a stop that waits
			// would then wait on it, so the gate opens first.
			Provider->OpenGate();
			Host.StopAndWait();
			// The factory captures this fixture, so it must not outlive the test; it is cleared
			// only after the stop, when no engine is left to need it.
			Host.OperationsFactory = nullptr;
			Host.FolderOverride.Empty();
			Host.OptionsOverride.Reset();
		}

		// Has to run before the engine is made, since the operations are handed over then. Every
		// engine of the test gets the same provider, so its call counts add up across a stop and a
		// new engine.
		void InstallProvider()
		{
			Host.OperationsFactory = [this](const FString& Files) -> TSharedRef<ITeskuBatchOperations>
			{
				FactoryFolders.Add(Files);
				return Provider;
			};
		}
		// Bare file names of the stored batches, without their folder; journals end differently
		// and are not listed.
		std::vector<std::string> Snapshots() const
		{
			TArray<FString> Names;
			IFileManager::Get().FindFiles(Names, *((Temp / TEXT("batches")) / TEXT("*.json")), true, false);
			std::vector<std::string> Out;
			for (const FString& Name : Names) { Out.push_back(Utf8(Name)); }
			return Out;
		}
		static std::string CodeOf(const FEngineAnswer& Answer) { return Answer.HasError() ? Utf8(Answer.GetError().Code) : std::string("ok"); }
		static std::string CodeOf(const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>& Answer) { return Answer.HasError() ? Utf8(Answer.GetError().Code) : std::string("ok"); }
		// Asks through the host rather than through an engine the test holds, so the answer is
		// also the host's own refusal when it has no engine or is handing over.
		TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> StatusCall(const FString& BatchId)
		{
			return Host.Call([&BatchId](FTeskuBatchEngine& Engine) { return Engine.Status(BatchId, 0, 10, {}, false, 0, 10); });
		}

		/** A batch whose submission waits at the provider's gate, then a stop that does not wait for it. */
		FString HandOverWhileSubmitting()
		{
			InstallProvider();
			Provider->Script(EFakeSlot::Submit, FString(), FFakeAnswer::Doing(FFakeAnswer::EAction::Gate));
			const FEngineAnswer Made = Host.Engine(true);
			EXPECT_TRUE(Made.HasValue());
			// An ASSERT cannot be used in a function that returns a value, so a failed start is
			// recorded above and ends here with an empty id.
			if (!Made.HasValue()) { return FString(); }
			const FString BatchId = BatchIdOf(Made.GetValue()->SubmitBatch(Request(1, "scene_asset", "\"review\":[],\"stop_at\":\"image\"")));
			// The stop must find the submission already under way; stopped any earlier, the old
			// engine might have no task left to wait for and there would be no handover to test.
			EXPECT_TRUE(UE::Testing::PumpUntil([this]() { return Provider->CallCount(EFakeSlot::Submit) == 1; }, 20.0));
			Host.Shutdown();
			return BatchId;
		}
	};
}

TEST_F(FBatchHost, WithoutTheEditorABatchIsRefusedAndNothingIsStored)
{
	const FEngineAnswer Made = Host.Engine(true);
	ASSERT_TRUE(Made.HasValue()) << Utf8(Made.GetError().Message);
	EXPECT_TRUE(Made.GetValue()->IsRunning());
	// The engine itself runs; it is the submission that the fallback operations turn down, so
	// neither a snapshot nor a record in memory may be left of it.
	const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Refused = Made.GetValue()->SubmitBatch(Request(2));
	ASSERT_TRUE(Refused.HasError());
	EXPECT_EQ(Utf8(Refused.GetError().Code), "unavailable");
	EXPECT_EQ(Utf8(Refused.GetError().Message), "Batches need the Unreal Editor.");
	EXPECT_TRUE(Snapshots().empty());
	EXPECT_EQ(Made.GetValue()->Batches().Num(), 0);
	EXPECT_EQ(FTeskuBatches::MaxItems, 1000);
}

TEST_F(FBatchHost, TheEngineIsMadeOnceOverItsFolderAndCallsNeverMakeOne)
{
	EXPECT_EQ(CodeOf(StatusCall(TEXT("x"))), "unknown_batch");
	EXPECT_EQ(Utf8(StatusCall(TEXT("x")).GetError().Message), "No batch has run in this editor session yet.");
	EXPECT_FALSE(Host.Current().IsValid()) << "a call makes no engine";

	InstallProvider();
	// False makes the engine without starting it; the later call with true must start this same
	// one, which is why the factory is still expected to have run once.
	const FEngineAnswer Made = Host.Engine(false);
	ASSERT_TRUE(Made.HasValue());
	EXPECT_FALSE(Made.GetValue()->IsRunning());
	EXPECT_EQ(Host.Current(), Made.GetValue());
	ASSERT_TRUE(Host.Engine(true).HasValue());
	EXPECT_TRUE(Made.GetValue()->IsRunning()) << "the same engine, started";
	EXPECT_EQ(Host.Current(), Made.GetValue());
	ASSERT_EQ(FactoryFolders.Num(), 1);
	EXPECT_EQ(Utf8(FactoryFolders[0]), Utf8((Temp / TEXT("batches")) / TEXT("files")));
	EXPECT_EQ(Utf8(Host.Folder()), Utf8(Temp / TEXT("batches")));

	const FString BatchId = BatchIdOf(Made.GetValue()->SubmitBatch(Request(1, "scene_asset", "\"review\":[],\"stop_at\":\"image\"")));
	EXPECT_EQ(CodeOf(StatusCall(BatchId)), "ok");
	EXPECT_EQ(Snapshots(), std::vector<std::string>({Utf8(BatchId) + ".json"}));
}

TEST_F(FBatchHost, BootResumesSavedBatchesAndOnlyThen)
{
	Host.Boot();
	EXPECT_FALSE(Host.Current().IsValid()) << "no saved batch: no engine";

	InstallProvider();
	// Both items stop for review after their image, a state that lasts until someone acts, so it
	// can be compared before and after the reload.
	const FString BatchId = BatchIdOf(Host.Engine(true).GetValue()->SubmitBatch(Request(2, "scene_asset", "\"review\":[\"image\"]")));
	ASSERT_TRUE(UE::Testing::PumpUntil([&]() { return Num(Obj(StatusCall(BatchId).GetValue(), TEXT("counts")), TEXT("awaiting_review")) == 2.0; }, 20.0));
	// Holding the old engine also keeps its address in use, so the comparison after the second
	// boot cannot be fooled by a new engine placed at the same address.
	const TSharedPtr<FTeskuBatchEngine> Kept = Host.Current();
	Host.StopAndWait();
	EXPECT_FALSE(Host.Current().IsValid());
	EXPECT_EQ(CodeOf(StatusCall(BatchId)), "unknown_batch") << "after the stop at exit nothing of the host runs";
	EXPECT_TRUE(Kept->Status(BatchId, 0, 1, {}, false, 0, 1).HasValue()) << "a caller's engine outlives the host's hold on it";

	Host.Boot();
	ASSERT_TRUE(Host.Current().IsValid());
	EXPECT_NE(Host.Current(), Kept);
	EXPECT_TRUE(Host.Current()->IsRunning());
	const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Loaded = StatusCall(BatchId);
	ASSERT_TRUE(Loaded.HasValue());
	EXPECT_EQ(Num(Obj(Loaded.GetValue(), TEXT("counts")), TEXT("awaiting_review")), 2.0) << "loaded as it was saved";
	// One call for each of the two open items, made by the second engine alone: the first had
	// nothing saved to load.
	EXPECT_EQ(Provider->CallCount(EFakeSlot::Recovered), 2);
}

TEST_F(FBatchHost, AHandoverAnswersRestartingAndKeepsTheStartItOwes)
{
	const FString BatchId = HandOverWhileSubmitting();
	ASSERT_TRUE(Host.IsRestarting());
	EXPECT_FALSE(Host.Current().IsValid());
	// This refused call is also what makes the host owe a start. The next test leaves it out and
	// ends with no engine.
	const FEngineAnswer During = Host.Engine(true);
	ASSERT_TRUE(During.HasError()) << "the game thread never waits for a handover";
	EXPECT_EQ(Utf8(During.GetError().Code), "batches_restarting");
	EXPECT_EQ(Utf8(During.GetError().Message), Utf8(FTeskuBatches::RestartingMessage()));
	EXPECT_EQ(CodeOf(StatusCall(BatchId)), "batches_restarting");

	// The old engine's last task records its run; the owed start loads it once the old one drained.
	Provider->OpenGate();
	// Both conditions are needed: the handover can be over only when the old engine has drained,
	// and the test goes on with the new one.
	ASSERT_TRUE(UE::Testing::PumpUntil([this]() { return !Host.IsRestarting() && Host.Current().IsValid(); }, 20.0));
	EXPECT_TRUE(Host.Current()->IsRunning());
	ASSERT_TRUE(UE::Testing::PumpUntil([&]() { return Num(Obj(StatusCall(BatchId).GetValue(), TEXT("counts")), TEXT("succeeded")) == 1.0; }, 20.0));
	EXPECT_EQ(Provider->CallCount(EFakeSlot::Submit), 1) << "the run the old engine started is polled, not sent again";
	EXPECT_EQ(Provider->Cloud()->RunCount(), 1);
}

TEST_F(FBatchHost, AHandoverWithNoStartOwedEndsIdle)
{
	HandOverWhileSubmitting();
	ASSERT_TRUE(Host.IsRestarting());
	Provider->OpenGate();
	ASSERT_TRUE(UE::Testing::PumpUntil([this]() { return !Host.IsRestarting(); }, 20.0));
	// Gives a start that was wrongly owed some time to appear before the host is found idle.
	UE::Testing::PumpFor(0.05);
	EXPECT_FALSE(Host.Current().IsValid());
	EXPECT_EQ(CodeOf(StatusCall(TEXT("x"))), "unknown_batch");
}

TEST_F(FBatchHost, OtherThreadsWaitForAHandoverButNeverMakeAnEngine)
{
	// Joining blocks the game thread for the whole call, so this only suits calls that answer
	// without it; the handover case below needs its own thread.
	auto OffThread = [this](bool bStart)
	{
		std::string Code;
		std::thread Caller([this, bStart, &Code]() { Code = CodeOf(Host.Engine(bStart)); });
		Caller.join();
		return Code;
	};
	InstallProvider();
	EXPECT_EQ(OffThread(true), "unknown_batch");
	EXPECT_FALSE(Host.Current().IsValid());
	ASSERT_TRUE(Host.Engine(false).HasValue());
	EXPECT_EQ(OffThread(true), "ok");
	EXPECT_FALSE(Host.Current()->IsRunning()) << "answered as it is, not started";
	Host.StopAndWait();

	// During a handover such a caller waits; when the wait runs out it is told the batches are restarting.
	HandOverWhileSubmitting();
	// Code is a plain string written by the other thread, so it is read only after the join; the
	// flag just ends the loop early.
	std::atomic<bool> bDone{false};
	std::string Code;
	std::thread Caller([this, &Code, &bDone]()
	{
		Code = CodeOf(Host.Engine(true));
		bDone.store(true);
	});
	// Each round moves the test clock on by 31 seconds but takes about 10 real milliseconds. It
	// repeats because the caller may begin its wait after the first moves; the bound of 400 rounds
	// keeps the loop to some seconds. The gate stays shut throughout, so the handover cannot end
	// first.
	for (int32 Round = 0; Round < 400 && !bDone.load(); ++Round)
	{
		UE::Testing::AdvanceMonotonicClock(31.0);
		UE::Testing::PumpFor(0.01);
	}
	Caller.join();
	EXPECT_EQ(Code, "batches_restarting");
	EXPECT_TRUE(Host.IsRestarting());
	EXPECT_FALSE(Host.Current().IsValid());
}

TEST_F(FBatchHost, ASecondEditorOnTheProjectIsToldTheBatchesRunElsewhere)
{
	InstallProvider();
	// Boot makes an engine only when a batch is saved, so without this one the second boot would
	// never reach the held folder.
	ASSERT_TRUE(Host.Engine(true).GetValue()->SubmitBatch(Request(1, "scene_asset", "\"review\":[\"image\"]")).HasValue());
	Host.StopAndWait();

	FTestChildProcess Child;
	ASSERT_TRUE(Child.Start("TeskuBatchStoreProcesses.DISABLED_ChildHoldsTheBatchesFolder",
		{{"TESKU_BATCH_FOLDER", (Temp.Std() / "batches").string()}, {"TESKU_CHILD_HOME", (Temp.Std() / "child").string()}}));
	ASSERT_EQ(Child.ReadLine(20.0).value_or("nothing"), "held");
	{
		FLogCapture Log;
		Host.Boot();
		bool bWarned = false;
		for (const FCapturedLogLine& Line : Log.GetLines())
		{
			bWarned = bWarned || (Line.Verbosity == ELogVerbosity::Warning && Line.Message.StartsWith(TEXT("Tesku batches did not resume: "))
				&& Line.Message.Contains(TEXT("Another Unreal Editor")));
		}
		EXPECT_TRUE(bWarned);
	}
	EXPECT_EQ(CodeOf(Host.Engine(true)), "batches_elsewhere") << "while the other editor runs";
	// Waiting for the child's end as well as killing it makes sure its hold on the folder is gone
	// before the next start is tried.
	Child.Kill();
	Child.Wait();
	EXPECT_EQ(CodeOf(Host.Engine(true)), "ok") << "the same engine starts once the folder is free";
}
