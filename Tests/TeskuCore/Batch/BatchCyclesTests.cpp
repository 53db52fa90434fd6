// One engine stopped and started again and again at random moments, waiting or not: every start
// succeeds and the batch ends with each run and each target write made exactly once.
#include <gtest/gtest.h>

#include <random>
#include "BatchHarness.h"
#include "BatchTestSupport.h"
#include "Testing/EngineLoopTesting.h"

using namespace BatchTest;

TEST(BatchCycles, TwelveStopsAndStartsAtRandomMomentsRunEverythingOnce)
{
	FBatchHarness Harness(FTeskuBatchEngineOptions::Fast(), FBatchHarness::EStore::Folder);
	std::string Items;
	for (int32 Index = 1; Index <= 40; ++Index) { Items += (Items.empty() ? "" : ",") + std::string("{\"key\":\"s") + std::to_string(Index) + "\",\"pipeline\":\"scene_asset\",\"review\":[]}"; }
	for (int32 Index = 1; Index <= 10; ++Index)
	{
		Items += ",{\"key\":\"r" + std::to_string(Index) + "\",\"pipeline\":\"retexture\",\"target\":\"/Game/R" + std::to_string(Index) + "\",\"review\":[]}";
	}
	ASSERT_TRUE(Harness.Start());
	const FString BatchId = Harness.Submit(Json("{\"items\":[" + Items + "]}"));

	// A fixed seed: the moments are arbitrary, but a failure can be run again as it was.
	std::mt19937 Random(20261215u);
	for (int32 Cycle = 0; Cycle < 12; ++Cycle)
	{
		SCOPED_TRACE(Cycle);
		UE::Testing::PumpFor(std::uniform_int_distribution<int32>(0, 30)(Random) / 1000.0);
		const bool bWait = std::uniform_int_distribution<int32>(0, 1)(Random) == 1;
		Harness.Stop(bWait);
		ASSERT_TRUE(Harness.Engine().Drain(-1.0));
		ASSERT_TRUE(Harness.Start());
	}
	ASSERT_TRUE(Harness.Settle(BatchId, 120.0));
	EXPECT_EQ(Num(Obj(Harness.Status(BatchId), TEXT("counts")), TEXT("succeeded")), 50.0);

	for (int32 Index = 1; Index <= 40; ++Index)
	{
		const FString Key = FString::Printf(TEXT("s%d"), Index);
		for (const TCHAR* Stage : {TEXT("image"), TEXT("mesh"), TEXT("pbr")}) { EXPECT_EQ(Harness.Cloud().RunCount(Key, Stage), 1) << Utf8(Key) << " " << Utf8(Stage); }
	}
	const TMap<FString, TArray<FString>> Writes = Harness.Provider().TargetWrites();
	for (int32 Index = 1; Index <= 10; ++Index)
	{
		const FString Key = FString::Printf(TEXT("r%d"), Index);
		EXPECT_EQ(Harness.Cloud().RunCount(Key, TEXT("edit")), 1) << Utf8(Key);
		EXPECT_EQ(Harness.Cloud().RunCount(Key, TEXT("pbr")), 1) << Utf8(Key);
		EXPECT_EQ(Writes.FindRef(FString::Printf(TEXT("/Game/R%d"), Index)), TArray<FString>({FString::Printf(TEXT("pbr-%s"), *Key)})) << Utf8(Key);
	}
	EXPECT_EQ(Harness.Cloud().RunCount(), 140);
	BatchKit::ExpectInvariants(Harness);
}
