// Local stages: one at a time on the game thread, each with its own item's results, held items
// that leave the others going, steps abandoned by a stop, rate-limited steps that wait, chains of
// dependants and the end of a batch.
#include <gtest/gtest.h>

#include "Batch/TeskuMemoryBatchStore.h"
#include "BatchHarness.h"
#include "BatchTestSupport.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"

using namespace BatchTest;

namespace
{
	using EKind = ETeskuBatchFailureKind;

	/** Retexture items k1..kCount, each on a target of its own. */
	TSharedPtr<FJsonObject> RetextureRequest(int32 Count)
	{
		// Built as text so each test sees the request in its wire form. With Count 2 the keys are
		// k1 and k2 on /Game/T1 and /Game/T2, so no two items share a target.
		std::string Text = "{\"items\":[";
		for (int32 Index = 1; Index <= Count; ++Index)
		{
			// The comma goes before every item but the first. The explicit std::string makes the
			// additions string concatenation; two plain literals cannot be added.
			Text += (Index > 1 ? "," : "") + std::string("{\"key\":\"k") + std::to_string(Index) + "\",\"pipeline\":\"retexture\",\"target\":\"/Game/T" + std::to_string(Index) + "\"}";
		}
		return Json(Text + "]}");
	}
}

// Twenty items with two local stages each give the engine many chances to overlap local steps or
// mix up results; the peak count, the call threads and the written values each rule out one such
// mistake.
TEST(BatchLocal, LocalStepsNeverOverlapAndEachAppliesItsOwnResult)
{
	FBatchHarness Harness;
	ASSERT_TRUE(Harness.Start());
	const FString BatchId = Harness.Submit(RetextureRequest(20));
	// Read before settling: every item must hold the claim on its target by the time the submit
	// returns.
	EXPECT_EQ(Harness.Provider().Claims().Num(), 20);
	ASSERT_TRUE(Harness.Settle(BatchId));
	EXPECT_EQ(Num(Obj(Harness.Status(BatchId), TEXT("counts")), TEXT("succeeded")), 20.0);
	EXPECT_EQ(Harness.Provider().PeakLocal(), 1);
	int32 LocalRuns = 0;
	for (const FFakeCall& Call : Harness.Provider().Calls())
	{
		if (Call.Slot == EFakeSlot::RunLocal)
		{
			EXPECT_TRUE(Call.bGameThread);
			++LocalRuns;
		}
		// The prefetch belongs to a local stage but still runs on a worker; only RunLocal itself
		// takes up the game thread.
		if (Call.Slot == EFakeSlot::PrefetchLocal || Call.Slot == EFakeSlot::Submit || Call.Slot == EFakeSlot::Poll)
		{
			EXPECT_FALSE(Call.bGameThread);
			EXPECT_TRUE(Call.Thread.StartsWith(TEXT("TeskuBatch-"))) << Utf8(Call.Thread);
		}
	}
	EXPECT_EQ(LocalRuns, 40) << "prepare and apply";
	EXPECT_EQ(Harness.Engine().LocalRunCount.load(), 40);
	// Each target maps to the list of values written to it. Expecting exactly one value, such as
	// pbr-k7 on /Game/T7, catches both a second apply and a result taken from another item.
	const TMap<FString, TArray<FString>> Writes = Harness.Provider().TargetWrites();
	ASSERT_EQ(Writes.Num(), 20);
	for (int32 Index = 1; Index <= 20; ++Index)
	{
		EXPECT_EQ(Writes.FindRef(FString::Printf(TEXT("/Game/T%d"), Index)), TArray<FString>({FString::Printf(TEXT("pbr-k%d"), Index)})) << Index;
	}
	EXPECT_EQ(Harness.Provider().Claims().Num(), 0) << "every claim released";
	EXPECT_EQ(Str(Path(Harness.Item(BatchId, 3), {TEXT("stages"), TEXT("prepare"), TEXT("outputs")}), TEXT("prepared_from")), "/Game/T3");
	EXPECT_EQ(Str(Harness.Status(BatchId), TEXT("state")), "done");
}

TEST(BatchLocal, AHeldItemWaitsForAPersonWhileTheOthersGoOn)
{
	FBatchHarness Harness;
	// Only k2's apply is scripted to fail, so its earlier stages run normally and the hold comes
	// at the last step, before anything is written to the target.
	Harness.Provider().Script(EFakeSlot::RunLocal, TEXT("apply"), FFakeAnswer::Failing(EKind::Held, TEXT("/Game/T2 changed since it was prepared")).ForKey(TEXT("k2")));
	ASSERT_TRUE(Harness.Start());
	const FString BatchId = Harness.Submit(RetextureRequest(3));
	ASSERT_TRUE(Harness.Settle(BatchId));
	EXPECT_EQ(Harness.State(BatchId, 1), "succeeded");
	EXPECT_EQ(Harness.State(BatchId, 2), "held");
	EXPECT_EQ(Harness.State(BatchId, 3), "succeeded");
	EXPECT_EQ(Str(Harness.Item(BatchId, 2), TEXT("reason")), "/Game/T2 changed since it was prepared");
	const TSharedPtr<FJsonObject> Status = Harness.Status(BatchId);
	// Settled and done are different things: a held item has nothing left to run by itself, so the
	// batch settles, yet it stays active until someone deals with the item.
	EXPECT_TRUE(Status->GetBoolField(TEXT("settled")));
	EXPECT_EQ(Str(Status, TEXT("state")), "active") << "a held item keeps the batch open";
	EXPECT_EQ(Arr(Status, TEXT("held")).Num(), 1);
	EXPECT_FALSE(Harness.Provider().TargetWrites().Contains(TEXT("/Game/T2")));
}

// The failure comes in the prefetch of the first stage. Transient and systemic failures end a
// local step just as a permanent one does, with no retry and no pause; only a hold keeps the item
// open, and its reason carries no "prepare failed: " prefix.
TEST(BatchLocal, LocalFailuresByKind)
{
	struct FCase
	{
		EKind Kind;
		const char* State;
		const char* Reason;
	};
	const FCase Cases[] = {
		{EKind::Permanent, "failed", "prepare failed: no such object"},
		{EKind::Systemic, "failed", "prepare failed: no such object"},
		{EKind::Transient, "failed", "prepare failed: no such object"},
		{EKind::Held, "held", "no such object"},
	};
	for (const FCase& Case : Cases)
	{
		// A new harness for each case keeps the call counts and the scripted answers of one kind
		// out of the next.
		FBatchHarness Harness;
		Harness.Provider().Script(EFakeSlot::PrefetchLocal, TEXT("prepare"), FFakeAnswer::Failing(Case.Kind, TEXT("no such object"), TEXT("E_OBJ")));
		ASSERT_TRUE(Harness.Start());
		const FString BatchId = Harness.Submit(RetextureRequest(1));
		ASSERT_TRUE(Harness.Settle(BatchId));
		EXPECT_EQ(Harness.State(BatchId, 1), Case.State) << (int)Case.Kind;
		EXPECT_EQ(Str(Harness.Item(BatchId, 1), TEXT("reason")), Case.Reason);
		EXPECT_EQ(Str(Harness.Status(BatchId), TEXT("state")), Case.Kind == EKind::Held ? "active" : "done") << "a local failure never pauses the batch";
		if (Case.Kind != EKind::Held)
		{
			EXPECT_EQ(Text(Obj(Path(Harness.Item(BatchId, 1), {TEXT("stages"), TEXT("prepare")}), TEXT("error"))), "{\"message\":\"prepare failed: no such object\",\"code\":\"E_OBJ\"}");
		}
		EXPECT_EQ(Harness.Provider().CallCount(EFakeSlot::RunLocal), 0) << "a failed prefetch runs nothing";
	}
}

TEST(BatchLocal, ARateLimitedLocalStepWaitsItsTime)
{
	FBatchHarness Harness;
	// The answer is used by one call only, so the second run of prepare succeeds. The last
	// argument is the wait asked for, 0.3 s.
	Harness.Provider().Script(EFakeSlot::RunLocal, TEXT("prepare"), FFakeAnswer::Failing(EKind::RateLimited, TEXT("slow down"), FString(), 0.3));
	ASSERT_TRUE(Harness.Start());
	const FString BatchId = Harness.Submit(RetextureRequest(1));
	ASSERT_TRUE(Harness.Settle(BatchId));
	EXPECT_EQ(Harness.State(BatchId, 1), "succeeded");
	TArray<double> Runs;
	for (const FFakeCall& Call : Harness.Provider().Calls())
	{
		if (Call.Slot == EFakeSlot::RunLocal && Call.Stage == TEXT("prepare")) { Runs.Add(Call.At); }
	}
	ASSERT_EQ(Runs.Num(), 2);
	// The bound lies 0.05 s under the 0.3 s asked for, which leaves room for timing differences
	// between the recorded calls.
	EXPECT_GE(Runs[1] - Runs[0], 0.25) << "not again at tick speed";
}

TEST(BatchLocal, AStepQueuedForTheGameThreadWhenTheEngineStopsIsAbandonedAndWritesNothing)
{
	FBatchHarness Harness;
	ASSERT_TRUE(Harness.Start());
	const FString BatchId = Harness.Submit(RetextureRequest(1));
	// The cast is unchecked and holds only while the harness is made with its memory store.
	const FTeskuMemoryBatchStore& Store = static_cast<const FTeskuMemoryBatchStore&>(*Harness.Store());
	const double Deadline = FPlatformTime::Seconds() + 10.0;
	// Sleeps without pumping: this thread is the game thread, so the queued step stays queued.
	// Pumping here would run it and leave nothing to abandon. The deadline keeps a failure from
	// hanging the test.
	while (FTeskuBatchEngineTesting::PendingLocal(Harness.Engine()) == 0 && FPlatformTime::Seconds() < Deadline) { FPlatformProcess::Sleep(0.001); }
	ASSERT_EQ(FTeskuBatchEngineTesting::PendingLocal(Harness.Engine()), 1);
	// Both counters are added up because a write can go through either a whole save or an item
	// save.
	const int32 Saves = Store.ItemSaveCount.load() + Store.SaveCount.load();
	Harness.Stop(true);
	EXPECT_EQ(Harness.Provider().CallCount(EFakeSlot::RunLocal), 0);
	const TSharedPtr<FJsonObject> Item = Harness.Item(BatchId, 1);
	EXPECT_EQ(Str(Item, TEXT("state")), "local_queued");
	EXPECT_EQ(Str(Item, TEXT("reason")), "interrupted by a stop before the editor ran it; goes on after the restart");
	EXPECT_EQ(Store.ItemSaveCount.load() + Store.SaveCount.load(), Saves) << "nothing written for it";

	// After the next start it runs once.
	ASSERT_TRUE(Harness.Start());
	ASSERT_TRUE(Harness.Settle(BatchId));
	EXPECT_EQ(Harness.State(BatchId, 1), "succeeded");
	// The count covers both starts, so 1 shows that the abandoned step was neither run before the
	// stop nor run twice after it.
	EXPECT_EQ(Harness.Provider().CallCount(EFakeSlot::RunLocal, TEXT("k1"), TEXT("prepare")), 1);
}

TEST(BatchLocal, AFailureBlocksEveryChainOfDependantsAndTheBatchEnds)
{
	FBatchHarness Harness;
	Harness.Provider().Script(EFakeSlot::RunLocal, TEXT("prepare"), FFakeAnswer::Failing(EKind::Permanent, TEXT("gone")).ForKey(TEXT("a")));
	ASSERT_TRUE(Harness.Start());
	// The chain is a, then b, then c, while d depends on nothing. The failure of a must reach c
	// through b, and d must still succeed.
	const FString BatchId = Harness.Submit(Json("{\"items\":[{\"key\":\"a\",\"pipeline\":\"retexture\",\"target\":\"/Game/A\"},"
		"{\"key\":\"b\",\"pipeline\":\"retexture\",\"target\":\"/Game/B\",\"depends_on\":[\"a\"]},"
		"{\"key\":\"c\",\"pipeline\":\"scene_asset\",\"review\":[],\"depends_on\":[\"b\"]},{\"key\":\"d\",\"pipeline\":\"scene_asset\",\"review\":[],\"stop_at\":\"image\"}]}"));
	ASSERT_TRUE(Harness.Settle(BatchId));
	EXPECT_EQ(Harness.State(BatchId, 1), "failed");
	EXPECT_EQ(Harness.State(BatchId, 2), "blocked");
	EXPECT_EQ(Str(Harness.Item(BatchId, 2), TEXT("reason")), "depends on a, which is failed");
	EXPECT_EQ(Harness.State(BatchId, 3), "blocked");
	// The reason names the direct dependency and its state, not the item at the root of the chain.
	EXPECT_EQ(Str(Harness.Item(BatchId, 3), TEXT("reason")), "depends on b, which is blocked");
	EXPECT_EQ(Harness.State(BatchId, 4), "succeeded");
	EXPECT_EQ(Harness.Provider().CallCount(EFakeSlot::PrefetchLocal, TEXT("b")), 0);
	EXPECT_EQ(Harness.Provider().CallCount(EFakeSlot::Submit, TEXT("c")), 0);
	// The end of the batch is awaited on its own, because settled items alone do not say that its
	// state has been moved to done.
	ASSERT_TRUE(Harness.PumpUntil([&]() { return Str(Harness.Status(BatchId), TEXT("state")) == "done"; }));
	const FTeskuMemoryBatchStore& Store = static_cast<const FTeskuMemoryBatchStore&>(*Harness.Store());
	EXPECT_EQ(Str(Store.Stored(BatchId), TEXT("state")), "done") << "the snapshot of the end";
	EXPECT_EQ(Harness.Provider().Claims().Num(), 0);
}
