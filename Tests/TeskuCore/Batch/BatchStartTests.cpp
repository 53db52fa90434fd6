// The start's read of the stored batches: it runs on a thread of its own, the start answers before
// it ends, and every call that looks at batches waits for it, on any thread; a stop during the read
// takes nothing up; what is read is what the folder holds.
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>
#include "Async/Async.h"
#include "Batch/TeskuBatchEngine.h"
#include "Batch/TeskuBatchStore.h"
#include "Batch/TeskuMemoryBatchStore.h"
#include "BatchTestSupport.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HAL/PlatformProcess.h"
#include "Misc/FileHelper.h"
#include "TempFolder.h"
#include "TeskuTestHelpers.h"

using namespace BatchTest;

namespace
{
	/** The memory store whose reads wait until the test opens the gate; it notes the thread of each read. */
	class FGatedStore final : public ITeskuBatchStore
	{
	public:
		// Counts the reads, so a test can tell that one start reads once and that a start after a
		// stop reads again.
		std::atomic<int32> LoadCount{0};
		// True while a read is held at the gate. Tests wait for it before they act, since Start
		// may answer before the reading thread has got this far.
		std::atomic<bool> bReading{false};
		std::atomic<bool> bReadOnGameThread{false};

		// The gate stays open once opened, so a later read of the same store passes without
		// waiting.
		void Open() { bOpen.store(true); }

		// Writes pass the gate by, so an engine can fill the store while reads are still held.
		bool Save(const TSharedPtr<FJsonObject>& Batch) override { return Memory.Save(Batch); }
		bool SaveItem(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item) override { return Memory.SaveItem(Batch, Item); }
		void ItemChanged(const FString& BatchId, const FString& ItemId) override { Memory.ItemChanged(BatchId, ItemId); }
		TArray<TSharedPtr<FJsonObject>> LoadAll() override
		{
			LoadCount.fetch_add(1);
			// Noted before bReading is set: a test that has seen bReading can rely on this value.
			bReadOnGameThread.store(IsInGameThread());
			bReading.store(true);
			// Bounded, so a fault in the engine fails the test instead of hanging it.
			const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
			while (!bOpen.load() && std::chrono::steady_clock::now() < Deadline) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
			bReading.store(false);
			return Memory.LoadAll();
		}

	private:
		std::atomic<bool> bOpen{false};
		FTeskuMemoryBatchStore Memory;
	};

	/** Waits up to Seconds for the condition. */
	bool WaitFor(const std::function<bool()>& Condition, double Seconds = 10.0)
	{
		const auto Deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(Seconds);
		// The condition is tried before the deadline is looked at, so one that already holds
		// succeeds whatever the limit.
		while (!Condition())
		{
			if (std::chrono::steady_clock::now() > Deadline) { return false; }
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		return true;
	}

	/** A paused batch of three items stored in Store by an engine that never starts, so the start's read is what brings it back. */
	FString StorePausedBatch(const TSharedRef<ITeskuBatchStore>& Store)
	{
		FTeskuBatchEngine Writer(MakeShared<FScriptedOperations>(), Store, FTeskuBatchEngineOptions::Fast());
		const FString BatchId = BatchIdOf(Writer.SubmitBatch(Request(3, "scene_asset", "", "\"request_id\":\"stored-1\"")));
		// Paused, the batch gives a started engine nothing to send, so its state and items stay as
		// stored while a test looks at them. A refused submission leaves the id empty, which the
		// callers check.
		if (!BatchId.IsEmpty()) { (void)Writer.Control(BatchId, TEXT("pause"), {}); }
		return BatchId;
	}
}

TEST(BatchStart, EveryCallThatLooksAtBatchesWaitsForTheStartsReadAndSeesTheStoredBatch)
{
	// Each call, made on another thread while the read is held open, answers only once it ended,
	// and from the batch read (a submission made meanwhile is kept beside it).
	struct FCase
	{
		const char* Name;
		// Reduces an answer to a short text, and a refusal to its error code, so a failed case
		// shows which error came back.
		std::function<std::string(FTeskuBatchEngine&, const FString&)> Call;
		std::string Expected;
	};
	const std::vector<FCase> Cases = {
		{"list", [](FTeskuBatchEngine& Engine, const FString&) { return std::to_string(Engine.Batches().Num()); }, "1"},
		{"status", [](FTeskuBatchEngine& Engine, const FString& Id)
			{
				const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer = Engine.Status(Id, 0, 10, {}, false, 0, 0);
				return Answer.HasValue() ? Str(Answer.GetValue(), TEXT("state")) + " " + std::to_string((int32)Num(Answer.GetValue(), TEXT("items"))) : Utf8(Answer.GetError().Code);
			}, "paused 3"},
		{"items", [](FTeskuBatchEngine& Engine, const FString& Id)
			{
				const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer = Engine.Items(Id, 0, 10, {}, {});
				return Answer.HasValue() ? std::to_string(Arr(Answer.GetValue(), TEXT("items")).Num()) : Utf8(Answer.GetError().Code);
			}, "3"},
		{"item detail", [](FTeskuBatchEngine& Engine, const FString& Id)
			{
				const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer = Engine.ItemDetail(Id, ItemId(Id, 2));
				return Answer.HasValue() ? Str(Answer.GetValue(), TEXT("key")) : Utf8(Answer.GetError().Code);
			}, "k2"},
		{"wait check", [](FTeskuBatchEngine& Engine, const FString& Id)
			{
				// The stored batch's version lies above 0, so asked since 0 the check is done as
				// soon as the batch is there.
				const TValueOrError<bool, FTeskuError> Answer = Engine.IsWaitDone(Id, 0, TEXT("version"));
				return Answer.HasValue() ? std::string(Answer.GetValue() ? "changed" : "same") : Utf8(Answer.GetError().Code);
			}, "changed"},
		{"submitted for", [](FTeskuBatchEngine& Engine, const FString& Id)
			{
				const TSharedPtr<FJsonObject> Answer = Engine.SubmittedFor(TEXT("stored-1"));
				return Answer.IsValid() && Str(Answer, TEXT("batch_id")) == Utf8(Id) ? std::string("found") : std::string("missing");
			}, "found"},
		{"control", [](FTeskuBatchEngine& Engine, const FString& Id)
			{
				// A call that writes: the cancel must find the item that was read from the store,
				// and its state is then asked for anew through ItemDetail.
				const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer = Engine.Control(Id, TEXT("cancel"), {ItemId(Id, 1)});
				return Answer.HasValue() ? Str(Engine.ItemDetail(Id, ItemId(Id, 1)).GetValue(), TEXT("state")) : Utf8(Answer.GetError().Code);
			}, "cancelled"},
		{"submit", [](FTeskuBatchEngine& Engine, const FString&)
			{
				// The submission must survive beside what was read, so the count is 2: the stored
				// batch and the new one. Were the read to replace the engine's batches, one would
				// be missing.
				const FString Added = BatchIdOf(Engine.SubmitBatch(Request(2)));
				return std::string(Added.IsEmpty() ? "refused" : "added") + " " + std::to_string(Engine.Batches().Num());
			}, "added 2"},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		const TSharedRef<FGatedStore> Store = MakeShared<FGatedStore>();
		const FString BatchId = StorePausedBatch(Store);
		ASSERT_FALSE(BatchId.IsEmpty());
		FTeskuBatchEngine Engine(MakeShared<FScriptedOperations>(), Store, FTeskuBatchEngineOptions::Fast());

		ASSERT_TRUE(Engine.Start().HasValue()) << "the start answers while its read is still held open";
		// Without this the call below might come before the read began, and would not show that a
		// read under way is waited for.
		ASSERT_TRUE(WaitFor([&] { return Store->bReading.load(); }));
		EXPECT_FALSE(Store->bReadOnGameThread.load());
		EXPECT_TRUE(Engine.IsRunning()) << "a start whose read goes on has started";
		EXPECT_TRUE(Engine.Start().HasValue()) << "a second start answers at once";

		std::atomic<bool> bAnswered{false};
		std::string Seen;
		std::thread Caller([&] {
			Seen = Case.Call(Engine, BatchId);
			bAnswered.store(true);
		});
		// Time for the caller to answer too early. On a slow machine the check below may miss a
		// fault, but it cannot fail an engine that waits.
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
		EXPECT_FALSE(bAnswered.load()) << "answered before the read ended";
		// Opened before the join; the other way round the join would last until the gate's limit
		// of 20 seconds.
		Store->Open();
		Caller.join();
		// Seen is a plain string, so it is read after the join, when the caller can no longer
		// write it.
		EXPECT_EQ(Seen, Case.Expected);
		EXPECT_EQ(Store->LoadCount.load(), 1) << "one read, whatever was called during it";
		Engine.Stop(true);
	}
}

TEST(BatchStart, OnTheGameThreadAStartDoesNotWaitForTheReadAndACallWaitsWithTheLoopRunning)
{
	const TSharedRef<FGatedStore> Store = MakeShared<FGatedStore>();
	const FString BatchId = StorePausedBatch(Store);
	ASSERT_FALSE(BatchId.IsEmpty());
	FTeskuBatchEngine Engine(MakeShared<FScriptedOperations>(), Store, FTeskuBatchEngineOptions::Fast());
	ASSERT_TRUE(IsInGameThread());
	ASSERT_TRUE(Engine.Start().HasValue());
	ASSERT_TRUE(WaitFor([&] { return Store->bReading.load(); }));
	EXPECT_FALSE(Store->bReadOnGameThread.load());

	// Only a pass of the engine loop opens the gate: the call below answers only if its wait runs the loop.
	const TSharedRef<std::atomic<bool>> bTaskRan = MakeShared<std::atomic<bool>>(false);
	// The task is queued for the thread that is about to wait in Status, so it runs when that wait
	// runs the loop. If it did not, the gate's limit of 20 seconds would still let Status answer,
	// and bTaskRan would show the difference. The shared captures keep the store and the flag
	// alive for as long as the task is queued.
	AsyncTask(ENamedThreads::GameThread, [Store, bTaskRan] {
		bTaskRan->store(true);
		Store->Open();
	});
	const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Status = Engine.Status(BatchId, 0, 10, {}, false, 0, 0);
	EXPECT_TRUE(bTaskRan->load());
	ASSERT_TRUE(Status.HasValue()) << Utf8(Status.GetError().Message);
	EXPECT_EQ(Str(Status.GetValue(), TEXT("state")), "paused");
	Engine.Stop(true);
}

TEST(BatchStart, AStopDuringTheReadTakesNothingUpAndTheNextStartReadsAgain)
{
	const TSharedRef<FGatedStore> Store = MakeShared<FGatedStore>();
	const FString BatchId = StorePausedBatch(Store);
	ASSERT_FALSE(BatchId.IsEmpty());
	FTeskuBatchEngine Engine(MakeShared<FScriptedOperations>(), Store, FTeskuBatchEngineOptions::Fast());
	ASSERT_TRUE(Engine.Start().HasValue());
	ASSERT_TRUE(WaitFor([&] { return Store->bReading.load(); }));

	std::atomic<bool> bAnswered{false};
	std::string Seen;
	std::thread Caller([&] {
		const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer = Engine.Status(BatchId, 0, 10, {}, false, 0, 0);
		Seen = Answer.HasValue() ? std::string("answered") : Utf8(Answer.GetError().Code);
		bAnswered.store(true);
	});
	// A stop without waiting leaves the read to end by itself; whoever waits for it answers now.
	Engine.Stop(false);
	// Five seconds is well below the gate's 20, so an answer in that time comes from the stop and
	// not from a read that gave up waiting.
	EXPECT_TRUE(WaitFor([&] { return bAnswered.load(); }, 5.0)) << "a waiter still waits after the stop";
	EXPECT_FALSE(Engine.IsRunning());
	EXPECT_FALSE(Engine.Drain(0.0)) << "the read still runs: it counts as the stopped run's work";
	Store->Open();
	Caller.join();
	// The waiter is let go with an ordinary answer: the engine holds no batch, so the id is
	// unknown to it.
	EXPECT_EQ(Seen, "unknown_batch") << "nothing was read into the stopped engine";
	EXPECT_TRUE(Engine.Drain(10.0));
	EXPECT_FALSE(Engine.IsRunning()) << "the read that ended after the stop started nothing";
	// What the late read brought is dropped, although the store does hold the batch.
	EXPECT_EQ(Engine.Batches().Num(), 0);

	ASSERT_TRUE(Engine.Start().HasValue());
	// Batches waits for the second read, which passes at once as the gate is still open, so the
	// test needs no wait of its own.
	EXPECT_EQ(Engine.Batches().Num(), 1);
	EXPECT_EQ(Store->LoadCount.load(), 2);
	Engine.Stop(true);
}

TEST(BatchStart, ACallRightAfterAStartSeesWhatTheFolderHoldsAndSkipsWhatItSkippedBefore)
{
	FTempFolder Folder;
	const FString Batches = Folder / TEXT("batches");
	TArray<FString> Written;
	{
		// The writer lives in a scope of its own, so it is gone before the folder is read again.
		FTeskuBatchEngine Writer(MakeShared<FScriptedOperations>(), MakeShared<FTeskuBatchStore>(Batches), FTeskuBatchEngineOptions::Fast());
		for (int32 Count : {3, 5, 2})
		{
			const FString Id = BatchIdOf(Writer.SubmitBatch(Request(Count)));
			ASSERT_FALSE(Id.IsEmpty());
			ASSERT_TRUE(Writer.Control(Id, TEXT("pause"), {}).HasValue());
			Written.Add(Id);
		}
	}
	// Beside them, files the read passed over before: text that is no batch, and a batch under an id that names no file.
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("{\"id\":"), *(Batches / TEXT("0123456789abcdef.json"))));
	// The file's name has the same shape as the one before, so it is the id inside that must rule
	// this batch out.
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("{\"id\":\"../x\",\"items\":{}}"), *(Batches / TEXT("fedcba9876543210.json"))));
	// Read without an engine, to have something to hold the engine's answers against. The count of
	// 3 shows that the two extra files were left out.
	const TArray<TSharedPtr<FJsonObject>> Expected = FTeskuBatchStore::ReadFolder(Batches);
	ASSERT_EQ(Expected.Num(), 3);

	FTeskuBatchEngine Engine(MakeShared<FScriptedOperations>(), MakeShared<FTeskuBatchStore>(Batches), FTeskuBatchEngineOptions::Fast());
	ASSERT_TRUE(Engine.Start().HasValue());
	const TArray<TSharedPtr<FJsonValue>> Listed = Engine.Batches();
	ASSERT_EQ(Listed.Num(), 3);
	for (const TSharedPtr<FJsonObject>& Stored : Expected)
	{
		const FString Id = Stored->GetStringField(TEXT("id"));
		SCOPED_TRACE(Utf8(Id));
		EXPECT_TRUE(Written.Contains(Id));
		const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Page = Engine.Items(Id, 0, 100, {}, {});
		ASSERT_TRUE(Page.HasValue());
		std::vector<std::string> Keys;
		for (const TSharedPtr<FJsonValue>& Row : Arr(Page.GetValue(), TEXT("items"))) { Keys.push_back(Str(Row->AsObject(), TEXT("key"))); }
		std::vector<std::string> StoredKeys;
		// The stored "items" are an object, so their sequence comes from "order": its ids are
		// looked up one by one and turned into keys to compare with the page.
		for (const TSharedPtr<FJsonValue>& Entry : Arr(Stored, TEXT("order"))) { StoredKeys.push_back(Str(Obj(Obj(Stored, TEXT("items")), *Entry->AsString()), TEXT("key"))); }
		EXPECT_EQ(Keys, StoredKeys) << "the items and their order are the stored ones";
		EXPECT_EQ(Str(Engine.Status(Id, 0, 1, {}, false, 0, 0).GetValue(), TEXT("state")), "paused");
	}
	Engine.Stop(true);
}
