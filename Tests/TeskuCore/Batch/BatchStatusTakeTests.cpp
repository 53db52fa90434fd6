// A status of a large batch lets the engine lock go while it takes the items: another thread gets
// the lock meanwhile, and the answer is still of one version of the batch, whatever changed between.
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include "Batch/TeskuBatchEngine.h"
#include "Batch/TeskuMemoryBatchStore.h"
#include "BatchTestSupport.h"
#include "HAL/PlatformTLS.h"
#include "Batch/TeskuBatchLockTesting.h"
#include "TeskuTestHelpers.h"

using namespace BatchTest;

namespace
{
	/** The thread whose holds are counted, and on the first end of one of them the change to make from another thread. */
	std::atomic<uint32> WatchedThread{0};
	std::atomic<int32> LetGoCount{0};
	std::atomic<bool> bChangeAsked{false};

	void CountLetGo(bool bBegins)
	{
		if (bBegins || FPlatformTLS::GetCurrentThreadId() != WatchedThread.load()) { return; }
		LetGoCount.fetch_add(1);
	}
}

TEST(BatchStatusTake, AStatusOfALargeBatchLetsTheLockGoAndAnswersOneVersionWhenTheBatchChangesMeanwhile)
{
	FTeskuBatchEngine Engine(MakeShared<FScriptedOperations>(), MakeShared<FTeskuMemoryBatchStore>(), FTeskuBatchEngineOptions::Fast());
	const FString BatchId = BatchIdOf(Engine.SubmitBatch(Request(4000)));
	ASSERT_FALSE(BatchId.IsEmpty());
	TeskuBatchLockTesting::SetHoldWatcher(&CountLetGo);
	for (int32 Round = 1; Round <= 3; ++Round)
	{
		SCOPED_TRACE(Round);
		const int64 Before = (int64)Num(Engine.Status(BatchId, 0, 1, {}, false, 0, 0).GetValue(), TEXT("version"));
		// Another thread cancels an early item while the status runs: before its take, between two of
		// its pieces, or after it. Each answer must show the batch as it was at the version it names.
		LetGoCount.store(0);
		WatchedThread.store(FPlatformTLS::GetCurrentThreadId());
		std::atomic<bool> bGo{false};
		std::thread Other([&]() {
			while (!bGo.load()) { std::this_thread::yield(); }
			EXPECT_TRUE(Engine.Control(BatchId, TEXT("cancel"), {ItemId(BatchId, Round)}).HasValue());
		});
		bGo.store(true);
		const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer = Engine.Status(BatchId, 0, 50, {}, false, 0, 0);
		WatchedThread.store(0);
		Other.join();
		ASSERT_TRUE(Answer.HasValue());
		const int64 Shown = (int64)Num(Answer.GetValue(), TEXT("version"));
		const int32 Cancelled = (int32)Num(Obj(Answer.GetValue(), TEXT("counts")), TEXT("cancelled"));
		const int32 Items = (int32)Num(Answer.GetValue(), TEXT("items"));
		EXPECT_EQ(Items, 4000);
		if (Shown == Before) { EXPECT_EQ(Cancelled, Round - 1) << "the version before the cancel, counted after it"; }
		else
		{
			EXPECT_GT(Shown, Before);
			EXPECT_EQ(Cancelled, Round) << "the version after the cancel, counted before it";
		}
		EXPECT_GE(LetGoCount.load(), 2) << "the status held the lock over the whole take";
	}
	TeskuBatchLockTesting::SetHoldWatcher(nullptr);
}
