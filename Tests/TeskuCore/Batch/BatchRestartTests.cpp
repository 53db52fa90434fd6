// No run is sent twice across restarts: batches resumed by a new store and engine on the folder,
// items caught between sending a run and storing its answer, and an engine process killed again
// and again at random moments and at the points where a crash costs most.
#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <random>
#include <thread>
#include <unistd.h>
#include <vector>
#include "Batch/TeskuBatchStore.h"
#include "Batch/TeskuMemoryBatchStore.h"
#include "BatchHarness.h"
#include "BatchTestSupport.h"
#include "CrashInjectionFile.h"
#include "HAL/PlatformFileManager.h"
#include "TempFolder.h"
#include "TestChildProcess.h"
#include "Testing/EngineLoopTesting.h"

using namespace BatchTest;

TEST(BatchRestart, ABatchResumedByANewEngineOnItsFolderMakesEveryRunOnce)
{
	FBatchHarness Harness(FTeskuBatchEngineOptions::Fast(), FBatchHarness::EStore::Folder);
	Harness.Provider().SetRemoteSeconds(0.002);
	ASSERT_TRUE(Harness.Start());
	const FString BatchId = Harness.Submit(Request(60, "scene_asset", "\"review\":[]"));
	ASSERT_TRUE(Harness.PumpWhileMoving([&]() { return Harness.Cloud().RunCount() >= 60; }));
	Harness.Stop(true);
	ASSERT_TRUE(Harness.Restart());
	ASSERT_TRUE(Harness.Settle(BatchId));
	EXPECT_EQ(Num(Obj(Harness.Status(BatchId), TEXT("counts")), TEXT("succeeded")), 60.0);
	EXPECT_EQ(Harness.Cloud().RunCount(), 180);
	BatchKit::ExpectOneRunPerItemStage(Harness.Cloud());
	EXPECT_TRUE(Harness.Violations().empty());
}

TEST(BatchRestart, AnItemStoredAsSendingWithoutItsRunIdFindsItsRunAndLostAnswersDoToo)
{
	FBatchHarness Harness(FTeskuBatchEngineOptions::Fast(), FBatchHarness::EStore::Folder);
	const FString BatchId = Harness.Submit(Request(30, "scene_asset", "\"review\":[]"));
	// As a crash between sending k1's image run and storing its answer leaves it.
	const FString Node = Harness.Cloud().MakeNode(TEXT("k1"), TEXT("image"));
	Harness.Cloud().StartRun(Node, false);
	FTeskuBatchEngineTesting::ChangeItem(Harness.Engine(), BatchId, ItemId(BatchId, 1), [&Node](const TSharedPtr<FJsonObject>& Item)
	{
		Item->SetStringField(TEXT("state"), TEXT("submitting"));
		const TSharedPtr<FJsonObject> Stage = Path(Item, {TEXT("stages"), TEXT("image")});
		Stage->GetObjectField(TEXT("ids"))->SetStringField(TEXT("node_id"), Node);
		Stage->SetBoolField(TEXT("run_sent"), true);
	});
	Harness.Provider().Script(EFakeSlot::Submit, TEXT("mesh"), FFakeAnswer::Doing(FFakeAnswer::EAction::LoseAnswer).ForKey(TEXT("k2")));
	Harness.Provider().Script(EFakeSlot::Submit, TEXT("image"), FFakeAnswer::Doing(FFakeAnswer::EAction::LoseAnswer).ForKey(TEXT("k3")));
	ASSERT_TRUE(Harness.Restart());
	ASSERT_TRUE(Harness.Settle(BatchId));
	EXPECT_EQ(Num(Obj(Harness.Status(BatchId), TEXT("counts")), TEXT("succeeded")), 30.0);
	EXPECT_EQ(Harness.Cloud().RunCount(), 90);
	BatchKit::ExpectOneRunPerItemStage(Harness.Cloud());
	EXPECT_EQ(Harness.Provider().CallCount(EFakeSlot::Submit, TEXT("k1"), TEXT("image")), 0) << "only looked for, never sent";
}

namespace
{
	constexpr const char* KillFolderVariable = "TESKU_KILL_FOLDER";
	constexpr const char* KillPointVariable = "TESKU_KILL_POINT";
	constexpr const char* KillNthVariable = "TESKU_KILL_NTH";
	constexpr int32 SceneItems = 40;
	constexpr int32 RetextureItems = 8;

	TSharedPtr<FJsonObject> KillTestRequest()
	{
		std::string Text = "{\"request_id\":\"kill-test\",\"items\":[";
		for (int32 Index = 1; Index <= SceneItems + RetextureItems; ++Index)
		{
			if (Index > 1) { Text += ","; }
			const std::string Key = "k" + std::to_string(Index);
			Text += Index <= SceneItems ? "{\"key\":\"" + Key + "\",\"pipeline\":\"scene_asset\",\"review\":[]}"
										: "{\"key\":\"" + Key + "\",\"pipeline\":\"retexture\",\"target\":\"/Game/" + Key + "\"}";
		}
		return Json(Text + "]}");
	}

	/** What the folder says of each stage's recorded run, by "key/stage". */
	std::map<std::string, std::string> RecordedRuns(const FString& Folder)
	{
		std::map<std::string, std::string> Runs;
		for (const TSharedPtr<FJsonObject>& Batch : FTeskuBatchStore::ReadFolder(Folder))
		{
			for (const TPair<FString, TSharedPtr<FJsonValue>>& Entry : Batch->GetObjectField(TEXT("items"))->Values)
			{
				const TSharedPtr<FJsonObject> Item = Entry.Value->AsObject();
				for (const TPair<FString, TSharedPtr<FJsonValue>>& Stage : Item->GetObjectField(TEXT("stages"))->Values)
				{
					const std::string Run = Str(Obj(Stage.Value->AsObject(), TEXT("ids")), TEXT("execution_id"));
					if (!Run.empty()) { Runs[Utf8(Item->GetStringField(TEXT("key"))) + "/" + Utf8(Stage.Key)] = Run; }
				}
			}
		}
		return Runs;
	}
}

TEST(BatchRestart, DISABLED_ChildRunsTheBatchUntilItEnds)
{
	if (!FTestChildProcess::IsChild(KillFolderVariable)) { return; }
	const FString Folder(std::getenv(KillFolderVariable));
	const std::string Point = std::getenv(KillPointVariable) ? std::getenv(KillPointVariable) : "";
	const int32 Nth = std::getenv(KillNthVariable) ? std::atoi(std::getenv(KillNthVariable)) : 1;

	FCrashInjectionFile Injected(FPlatformFileManager::Get().GetPlatformFile());
	FScopedPlatformFile Scope(Injected);
	if (Point == "append") { Injected.Arm(ECrashPoint::Write, Nth, ECrashAction::Kill, 25, TEXT(".journal")); }
	if (Point == "move_delete") { Injected.Arm(ECrashPoint::Delete, Nth, ECrashAction::Kill, 0, TEXT(".journal")); }

	TSharedRef<FFakeStageProvider> Provider = MakeShared<FFakeStageProvider>(MakeShared<FFakeBatchCloud>(Folder / TEXT("cloud.log")));
	// A run shows on its node at once here: held then means no run was started.
	Provider->SetRemoteSeconds(0.005);
	Provider->Script(EFakeSlot::Submit, TEXT("image"), FFakeAnswer::Doing(FFakeAnswer::EAction::LoseAnswer).ForKey(TEXT("k3")));
	Provider->Script(EFakeSlot::Submit, TEXT("pbr"), FFakeAnswer::Doing(FFakeAnswer::EAction::LoseAnswer).ForKey(TEXT("k5")));
	std::atomic<int32> Seen{0};
	Provider->SetPointHook([&](const FString& Name, const FString&, const FString&)
	{
		if (Name.ToUtf8() == Point && Seen.fetch_add(1) + 1 == Nth) { kill(getpid(), SIGKILL); }
	});
	// Small journals, so snapshots often replace them and the point between a move and a delete comes up.
	FTeskuBatchEngine Engine(Provider, MakeShared<FTeskuBatchStore>(Folder / TEXT("batches"), 8), FTeskuBatchEngineOptions::Fast());
	if (Engine.Start().HasError()) { FTestChildProcess::Report("refused"); return; }
	TArray<TSharedPtr<FJsonValue>> Batches = Engine.Batches();
	if (Batches.Num() == 0)
	{
		Engine.SubmitBatch(KillTestRequest());
		Batches = Engine.Batches();
	}
	const FString BatchId = Batches[0]->AsObject()->GetStringField(TEXT("batch_id"));
	FTestChildProcess::Report("running");
	UE::Testing::PumpUntil([&]()
	{
		const TValueOrError<bool, FTeskuError> Done = Engine.IsWaitDone(BatchId, 0, TEXT("settled"));
		return Done.HasValue() && Done.GetValue();
	}, 60.0);
	Engine.Stop(true);
	FTestChildProcess::Report("settled");
}

TEST(BatchRestart, AnEngineKilledAgainAndAgainNeverSendsARunTwiceNorLosesOne)
{
	FTempFolder Temp;
	const FString Folder = Temp.Path();
	std::mt19937 Random(7u);
	const char* const Points[] = {"random", "run_sending", "run_started", "append", "move_delete"};
	std::map<std::string, std::string> Recorded;
	bool bSettled = false;
	int32 Kills = 0;
	for (int32 Round = 0; Round < 21 && !(bSettled && Round >= 20); ++Round)
	{
		const bool bLast = Round == 20;
		const std::string Point = bLast ? "" : Points[Round % 5];
		FTestChildProcess Child;
		ASSERT_TRUE(Child.Start("BatchRestart.DISABLED_ChildRunsTheBatchUntilItEnds",
			{{KillFolderVariable, Folder.ToUtf8()}, {KillPointVariable, Point}, {KillNthVariable, std::to_string(1 + Random() % 4)}, {"TESKU_CHILD_HOME", (Temp.Std() / "child").string()}},
			(Temp.Std() / "child.log").string()));
		const std::optional<std::string> First = Child.ReadLine(30.0);
		ASSERT_TRUE(First.has_value() || Point != "random") << "round " << Round;
		if (First.has_value()) { ASSERT_NE(*First, "refused") << "round " << Round << ": the last engine's lock was left behind"; }
		if (Point == "random")
		{
			const auto Until = std::chrono::steady_clock::now() + std::chrono::milliseconds(5 + Random() % 120);
			while (std::chrono::steady_clock::now() < Until) { Child.ReadLine(0.002); }
			Child.Kill();
		}
		bool bRoundSettled = false;
		while (const std::optional<std::string> Line = Child.ReadLine(60.0)) { bRoundSettled = bRoundSettled || *Line == "settled"; }
		Child.Wait();
		Kills += Child.WasKilled() ? 1 : 0;
		bSettled = bSettled || bRoundSettled;
		if (bLast) { EXPECT_TRUE(bRoundSettled && Child.ExitedCleanly()) << "the batch ends once nothing kills its engine"; }

		// Never two runs for one item and stage.
		FFakeBatchCloud Cloud(Folder / TEXT("cloud.log"));
		std::map<std::string, int32> RunsPerStage;
		for (const FFakeRun& Run : Cloud.Runs()) { ++RunsPerStage[Utf8(Run.Key) + "/" + Utf8(Run.Stage)]; }
		for (const std::pair<const std::string, int32>& Count : RunsPerStage) { EXPECT_EQ(Count.second, 1) << "round " << Round << ": " << Count.first; }
		// No recorded run id is ever lost.
		const std::map<std::string, std::string> Now = RecordedRuns(Folder / TEXT("batches"));
		for (const std::pair<const std::string, std::string>& Run : Recorded)
		{
			EXPECT_EQ(Now.count(Run.first) ? Now.at(Run.first) : std::string(), Run.second) << "round " << Round << ": " << Run.first;
		}
		for (const std::pair<const std::string, std::string>& Run : Now) { Recorded[Run.first] = Run.second; }
		// An item held because its run was never confirmed has no run on its node.
		for (const TSharedPtr<FJsonObject>& Batch : FTeskuBatchStore::ReadFolder(Folder / TEXT("batches")))
		{
			for (const TPair<FString, TSharedPtr<FJsonValue>>& Entry : Batch->GetObjectField(TEXT("items"))->Values)
			{
				const TSharedPtr<FJsonObject> Item = Entry.Value->AsObject();
				if (Str(Item, TEXT("state")) != "held") { continue; }
				const FString HeldNode = Obj(Obj(Obj(Item, TEXT("stages")), *Item->GetStringField(TEXT("stage"))), TEXT("ids"))->GetStringField(TEXT("node_id"));
				EXPECT_EQ(Cloud.RunsOnNode(HeldNode), 0) << "round " << Round << ": " << Utf8(Item->GetStringField(TEXT("key")));
			}
		}
		if (HasFailure()) { return; }
	}
	EXPECT_TRUE(bSettled);
	EXPECT_GE(Kills, 15) << "the kills came before the batch ended";
	// Every item ended or waits for a person; those that succeeded made each stage's run once.
	const TArray<TSharedPtr<FJsonObject>> Batches = FTeskuBatchStore::ReadFolder(Folder / TEXT("batches"));
	ASSERT_EQ(Batches.Num(), 1);
	FFakeBatchCloud Cloud(Folder / TEXT("cloud.log"));
	for (const TPair<FString, TSharedPtr<FJsonValue>>& Entry : Batches[0]->GetObjectField(TEXT("items"))->Values)
	{
		const TSharedPtr<FJsonObject> Item = Entry.Value->AsObject();
		const std::string State = Str(Item, TEXT("state"));
		EXPECT_TRUE(State == "succeeded" || State == "held") << Utf8(Item->GetStringField(TEXT("key"))) << " is " << State;
		if (State != "succeeded") { continue; }
		for (const TCHAR* Stage : {TEXT("image"), TEXT("mesh"), TEXT("edit"), TEXT("pbr")})
		{
			if (Obj(Obj(Item, TEXT("stages")), Stage).IsValid()) { EXPECT_EQ(Cloud.RunCount(Item->GetStringField(TEXT("key")), Stage), 1) << Utf8(Item->GetStringField(TEXT("key"))); }
		}
	}
}

namespace
{
	/** The memory store, calling OnLoad as each LoadAll begins. */
	class FWatchedLoadStore final : public ITeskuBatchStore
	{
	public:
		TFunction<void()> OnLoad;
		int32 LoadCount = 0;

		bool Save(const TSharedPtr<FJsonObject>& Batch) override { return Memory.Save(Batch); }
		bool SaveItem(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item) override { return Memory.SaveItem(Batch, Item); }
		void ItemChanged(const FString& BatchId, const FString& ItemId) override { Memory.ItemChanged(BatchId, ItemId); }
		TArray<TSharedPtr<FJsonObject>> LoadAll() override
		{
			++LoadCount;
			if (OnLoad) { OnLoad(); }
			return Memory.LoadAll();
		}

	private:
		FTeskuMemoryBatchStore Memory;
	};

	/** Scripted operations that note whether the engine lock was free as each loaded item is readied. */
	class FRecoveryWatch final : public FScriptedOperations
	{
	public:
		FTeskuBatchEngine* Engine = nullptr;
		std::vector<bool> LockFree;

		void Recovered(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item) override
		{
			LockFree.push_back(FTeskuBatchEngineTesting::IsLockFreeForOthers(*Engine));
		}
	};
}

TEST(BatchRestart, AStartReadsAndReadiesTheStoredBatchesWithTheLockLetGoAndKeepsAChangeStoredMeanwhile)
{
	const TSharedRef<FWatchedLoadStore> Store = MakeShared<FWatchedLoadStore>();
	const TSharedRef<FRecoveryWatch> Operations = MakeShared<FRecoveryWatch>();
	FTeskuBatchEngine Engine(Operations, Store, FTeskuBatchEngineOptions::Fast());
	Operations->Engine = &Engine;
	// Submitted to the stopped engine: stored, and its batch is the engine's until the start reads the store.
	const FString BatchId = BatchIdOf(Engine.SubmitBatch(Request(3, "scene_asset", "\"review\":[]")));
	ASSERT_FALSE(BatchId.IsEmpty());
	const TSharedPtr<FJsonObject> Held = FTeskuBatchEngineTesting::Batch(Engine, BatchId);
	ASSERT_TRUE(Held.IsValid());

	// A change stored while the start reads (as a task of the last run still could) makes the
	// start read again, under the lock; the read is on a thread of its own, so the test waits for
	// it through a call that looks at the batch.
	std::vector<bool> LoadLockFree;
	Store->OnLoad = [&]()
	{
		LoadLockFree.push_back(FTeskuBatchEngineTesting::IsLockFreeForOthers(Engine));
		if (LoadLockFree.size() > 1) { return; }
		Held->SetStringField(TEXT("state"), TEXT("paused"));
		EXPECT_TRUE(FTeskuBatchEngineTesting::SaveBatch(Engine, Held, nullptr));
	};
	ASSERT_TRUE(Engine.Start().HasValue());
	const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Status = Engine.Status(BatchId, 0, 10, {}, false, 0, 0);
	ASSERT_TRUE(Status.HasValue());
	EXPECT_EQ(Str(Status.GetValue(), TEXT("state")), "paused") << "the change stored during the read is not lost";
	EXPECT_EQ(Store->LoadCount, 2);
	EXPECT_EQ(LoadLockFree, (std::vector<bool>{true, false})) << "read with the lock let go; read again under it after the change";
	ASSERT_EQ(Operations->LockFree.size(), 6u) << "three items readied at each read";
	EXPECT_EQ(std::vector<bool>(Operations->LockFree.begin(), Operations->LockFree.begin() + 3), std::vector<bool>(3, true));
	Engine.Stop(true);

	// A control asked for on another thread while the start reads waits for the read and is then
	// made on what was read: one read, and the change is kept.
	Operations->LockFree.clear();
	std::thread Other;
	Store->OnLoad = [&]()
	{
		Other = std::thread([&]() { EXPECT_TRUE(Engine.Control(BatchId, TEXT("pause"), {}).HasValue()); });
	};
	ASSERT_TRUE(Engine.Start().HasValue());
	const TArray<TSharedPtr<FJsonValue>> Listed = Engine.Batches();
	if (Other.joinable()) { Other.join(); }
	EXPECT_EQ(Listed.Num(), 1);
	EXPECT_EQ(Store->LoadCount, 3);
	EXPECT_EQ(Operations->LockFree, std::vector<bool>(3, true));
	EXPECT_EQ(Str(Engine.Status(BatchId, 0, 10, {}, false, 0, 0).GetValue(), TEXT("paused_reason")), "paused on request") << "the control was made on the batch read";
	Engine.Stop(true);

	// Nothing stored meanwhile: one read, and every item readied with the lock let go.
	Store->OnLoad = nullptr;
	Operations->LockFree.clear();
	ASSERT_TRUE(Engine.Start().HasValue());
	EXPECT_EQ(Str(Engine.Status(BatchId, 0, 10, {}, false, 0, 0).GetValue(), TEXT("paused_reason")), "paused on request");
	EXPECT_EQ(Store->LoadCount, 4);
	EXPECT_EQ(Operations->LockFree, std::vector<bool>(3, true));
	Engine.Stop(true);
}
