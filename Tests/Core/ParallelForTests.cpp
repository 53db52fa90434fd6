// ParallelFor: every index runs exactly once, spread over the pool and the calling thread, and the
// call returns only when all have run; a single-threaded loop runs in order on the caller.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>
#include "Async/ParallelFor.h"
#include "CoreGlobals.h"
#include "HAL/PlatformMisc.h"
#include "Testing/ThreadTesting.h"

namespace
{
	struct FParallelForTest : testing::Test
	{
		void TearDown() override { EXPECT_TRUE(UE::Testing::JoinAllThreads(10.0)); }
	};
}

TEST_F(FParallelForTest, EveryIndexRunsOnceWhateverTheCountAndBatch)
{
	struct FCase
	{
		int32 Num;
		int32 MinBatch;
	};
	for (const FCase Case : {FCase{0, 1}, FCase{1, 1}, FCase{7, 1}, FCase{100, 1}, FCase{100000, 1}, FCase{100000, 4096}, FCase{4097, 4096}, FCase{12345, 1000}})
	{
		std::vector<std::atomic<int32>> Runs(size_t(Case.Num));
		ParallelForWithMinBatch(Case.Num, Case.MinBatch, [&Runs](int32 Index) { Runs[size_t(Index)].fetch_add(1); });
		int32 Wrong = 0;
		for (const std::atomic<int32>& Count : Runs) { Wrong += Count.load() == 1 ? 0 : 1; }
		EXPECT_EQ(Wrong, 0) << Case.Num << " indices in batches of at least " << Case.MinBatch;
	}
}

TEST_F(FParallelForTest, RangesCoverTheIndicesWithoutOverlapAndRespectTheBatch)
{
	constexpr int32 Num = 50000;
	constexpr int32 Batch = 3000;
	std::vector<std::atomic<int32>> Runs(Num);
	std::atomic<int32> ShortRanges{0};
	ParallelForRanges(Num, Batch, [&](int32 First, int32 End) {
		// Only the last range may be shorter than the batch.
		if (End - First < Batch && End != Num) { ShortRanges.fetch_add(1); }
		for (int32 Index = First; Index < End; ++Index) { Runs[size_t(Index)].fetch_add(1); }
	});
	int32 Wrong = 0;
	for (const std::atomic<int32>& Count : Runs) { Wrong += Count.load() == 1 ? 0 : 1; }
	EXPECT_EQ(Wrong, 0);
	EXPECT_EQ(ShortRanges.load(), 0);
}

TEST_F(FParallelForTest, LargeLoopsUseOtherThreadsWhenTheProcessHasCores)
{
	std::atomic<int32> OffCaller{0};
	const std::thread::id Caller = std::this_thread::get_id();
	ParallelFor(64, [&](int32) {
		if (std::this_thread::get_id() != Caller) { OffCaller.fetch_add(1); }
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	});
	if (FPlatformMisc::NumberOfCores() < 2) { EXPECT_EQ(OffCaller.load(), 0) << "one core: all on the caller"; }
	else { EXPECT_GT(OffCaller.load(), 0); }
}

TEST_F(FParallelForTest, ASingleThreadedLoopRunsInOrderOnTheCaller)
{
	std::vector<int32> Order;
	const std::thread::id Caller = std::this_thread::get_id();
	bool bElsewhere = false;
	ParallelFor(1000, [&](int32 Index) {
		bElsewhere |= std::this_thread::get_id() != Caller;
		Order.push_back(Index);
	}, EParallelForFlags::ForceSingleThread);
	EXPECT_FALSE(bElsewhere);
	ASSERT_EQ(Order.size(), 1000u);
	for (int32 Index = 0; Index < 1000; ++Index) { ASSERT_EQ(Order[size_t(Index)], Index); }
}

TEST_F(FParallelForTest, ALoopInsideALoopBodyFinishes)
{
	// Bodies on the pool's threads run loops of their own: each caller works its own ranges, so none waits on a full pool.
	std::atomic<int64> Sum{0};
	ParallelFor(16, [&Sum](int32 Outer) {
		ParallelForWithMinBatch(20000, 100, [&Sum, Outer](int32 Inner) { Sum.fetch_add(int64(Outer) * 20000 + Inner); });
	});
	const int64 Count = 16 * 20000;
	EXPECT_EQ(Sum.load(), Count * (Count - 1) / 2);
}
