// Review gates and controls on a running engine: the double gate of twenty items, a pause while
// runs are out, a cancel that lets the run in the cloud finish under watch, and a re-prepared
// item that runs every stage again.
#include <gtest/gtest.h>

#include "BatchHarness.h"
#include "BatchTestSupport.h"

using namespace BatchTest;

namespace
{
	using EKind = ETeskuBatchFailureKind;

	// Takes a fresh status on each call, so a condition built on it inside PumpUntil sees the
	// counts move as the engine works.
	int32 CountIn(FBatchHarness& Harness, const FString& BatchId, const char* State)
	{
		return (int32)Num(Obj(Harness.Status(BatchId), TEXT("counts")), UTF8_TO_TCHAR(State));
	}

	// Review takes a bare array of decisions, but the test parser hands back an object, so the
	// array is wrapped under "d" and each caller takes that field out again.
	TSharedPtr<FJsonObject> Decisions(const std::string& Array) { return Json("{\"d\":" + Array + "}"); }
}

// Only k7 is taken through both gates. The other nineteen stay at the image gate throughout, so
// counts over the whole batch show that an approval opens a gate for its own item and no other.
TEST(BatchReview, TwentyItemsStopAtBothGatesAndGoOnOnlyWhenApproved)
{
	FBatchHarness Harness;
	ASSERT_TRUE(Harness.Start());
	const FString BatchId = Harness.Submit(Request(20, "scene_asset", "\"review\":[\"image\",\"mesh\"]"));
	ASSERT_TRUE(Harness.PumpUntil([&]() { return CountIn(Harness, BatchId, "awaiting_review") == 20; }));
	EXPECT_EQ(Harness.Provider().CallCount(EFakeSlot::Submit, FString(), TEXT("mesh")), 0) << "no mesh run before an approval";

	// The decision is written "Approve" here and "approve" at the second gate. Both must be
	// accepted, and the stored approval keeps the spelling it was given.
	const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> First = Harness.Engine().Review(BatchId, Decisions("[{\"key\":\"k7\",\"decision\":\"Approve\"}]")->GetArrayField(TEXT("d")));
	ASSERT_TRUE(First.HasValue());
	// The state alone would not do: k7 already reads awaiting_review at the image gate, so the
	// wait could end before the approval had any effect. Asking for the mesh stage as well makes
	// it wait for the second gate.
	ASSERT_TRUE(Harness.PumpUntil([&]() { return Str(Harness.Item(BatchId, 7), TEXT("stage")) == "mesh" && Harness.State(BatchId, 7) == "awaiting_review"; }));
	// Without a key the count covers every item. One submit in all, and one for k7 on the next
	// line, leaves none for the other nineteen.
	EXPECT_EQ(Harness.Provider().CallCount(EFakeSlot::Submit, FString(), TEXT("mesh")), 1);
	EXPECT_EQ(Harness.Provider().CallCount(EFakeSlot::Submit, TEXT("k7"), TEXT("mesh")), 1) << "its own and nobody else's";
	EXPECT_EQ(Harness.Provider().CallCount(EFakeSlot::Submit, FString(), TEXT("pbr")), 0) << "no PBR run before the second approval";
	EXPECT_EQ(Str(Path(Harness.Item(BatchId, 7), {TEXT("approvals"), TEXT("image")}), TEXT("decision")), "Approve");

	ASSERT_TRUE(Harness.Engine().Review(BatchId, Decisions("[{\"key\":\"k7\",\"decision\":\"approve\",\"note\":\"fine\"}]")->GetArrayField(TEXT("d"))).HasValue());
	ASSERT_TRUE(Harness.PumpUntil([&]() { return Harness.State(BatchId, 7) == "succeeded"; }));
	const TSharedPtr<FJsonObject> Item = Harness.Item(BatchId, 7);
	EXPECT_EQ(Str(Path(Item, {TEXT("stages"), TEXT("image"), TEXT("outputs")}), TEXT("image_asset_id")), "image-k7");
	EXPECT_EQ(Str(Path(Item, {TEXT("stages"), TEXT("pbr"), TEXT("outputs")}), TEXT("pbr_asset_id")), "pbr-k7");
	EXPECT_EQ(Str(Path(Item, {TEXT("approvals"), TEXT("mesh")}), TEXT("note")), "fine");
	EXPECT_EQ(Harness.Provider().CallCount(EFakeSlot::Submit, FString(), TEXT("pbr")), 1);
	EXPECT_EQ(CountIn(Harness, BatchId, "awaiting_review"), 19);
	EXPECT_TRUE(Harness.Violations().empty());
}

// Item b depends on a and has no gate of its own, so rejecting a leaves nothing in the batch that
// can still run.
TEST(BatchReview, TheLastDecisionLeavesSettlingToTheScheduler)
{
	FBatchHarness Harness;
	ASSERT_TRUE(Harness.Start());
	const FString BatchId = Harness.Submit(Json(
		"{\"items\":[{\"key\":\"a\",\"pipeline\":\"scene_asset\",\"review\":[\"image\"]},{\"key\":\"b\",\"pipeline\":\"scene_asset\",\"depends_on\":[\"a\"],\"review\":[]}]}"));
	ASSERT_TRUE(Harness.PumpUntil([&]() { return Harness.State(BatchId, 1) == "awaiting_review"; }));
	const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer =
		Harness.Engine().Review(BatchId, Decisions("[{\"key\":\"a\",\"decision\":\"reject\",\"note\":\"wrong object\"}]")->GetArrayField(TEXT("d")));
	ASSERT_TRUE(Answer.HasValue());
	// Read straight after Review with no pumping between: the rejection, its reason made from the
	// stage and the note, and the block on the dependant must all be in place when Review returns.
	EXPECT_EQ(Str(Harness.Item(BatchId, 1), TEXT("reason")), "rejected at image: wrong object");
	EXPECT_EQ(Harness.State(BatchId, 2), "blocked");
	// The review leaves the batch "active" (checked where no scheduler runs, in the control suite);
	// the scheduler, woken by it, settles it.
	ASSERT_TRUE(Harness.PumpUntil([&]() { return Str(Harness.Status(BatchId), TEXT("state")) == "done"; }));
	EXPECT_EQ(Harness.Cloud().RunCount(TEXT("b"), TEXT("image")), 0) << "the dependant never ran";
}

// The poll script decides when the image runs end. It is set before the start so that no run can
// finish before the pause, and changed only once the batch is paused.
TEST(BatchControlRunning, APauseWatchesTheRunsOutAndSendsNothingUntilResumed)
{
	FBatchHarness Harness;
	Harness.Provider().SetPollStatuses(TEXT("image"), {TEXT("RUNNING")});
	ASSERT_TRUE(Harness.Start());
	const FString BatchId = Harness.Submit(Request(10, "scene_asset", "\"review\":[],\"stop_at\":\"mesh\""));
	ASSERT_TRUE(Harness.PumpUntil([&]() { return CountIn(Harness, BatchId, "running") == 10; }));

	const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Paused = Harness.Engine().Control(BatchId, TEXT("pause"), {});
	ASSERT_TRUE(Paused.HasValue());
	EXPECT_EQ(Str(Paused.GetValue(), TEXT("state")), "paused");
	// The runs end while the batch is paused: each is still polled and its result recorded.
	Harness.Provider().SetPollStatuses(TEXT("image"), {TEXT("RUNNING"), TEXT("SUCCEEDED")});
	// An item moves on to the mesh stage once its image result is in, so ten items at mesh show
	// that all ten results were taken while the batch was paused.
	ASSERT_TRUE(Harness.PumpUntil([&]()
	{
		for (int32 Position = 1; Position <= 10; ++Position)
		{
			if (Str(Harness.Item(BatchId, Position), TEXT("stage")) != "mesh") { return false; }
		}
		return true;
	}));
	// One more scheduler pass with ten items ready to send. Without it, the count of zero mesh
	// submits could merely mean that the scheduler had not reached them yet.
	Harness.Engine().Tick();
	EXPECT_EQ(CountIn(Harness, BatchId, "queued"), 10);
	EXPECT_EQ(Harness.Provider().CallCount(EFakeSlot::Submit, FString(), TEXT("mesh")), 0);
	// One collect for each of the ten image runs: the pause neither skips a result nor collects it
	// twice.
	EXPECT_EQ(Harness.Engine().CollectCount.load(), 10);

	ASSERT_TRUE(Harness.Engine().Control(BatchId, TEXT("resume"), {}).HasValue());
	ASSERT_TRUE(Harness.Settle(BatchId));
	EXPECT_EQ(CountIn(Harness, BatchId, "succeeded"), 10);
	EXPECT_EQ(BatchKit::RunsByStage(Harness.Cloud()).FindRef(TEXT("mesh")), 10);
	BatchKit::ExpectOneRunPerItemStage(Harness.Cloud());
}

// While a's image run is out, b still waits on a, so the cancel meets one item with a run in the
// cloud and one with none.
TEST(BatchControlRunning, ACancelLetsTheRunInTheCloudEndAndKeepsItsResult)
{
	FBatchHarness Harness;
	Harness.Provider().SetPollStatuses(TEXT("image"), {TEXT("RUNNING")});
	ASSERT_TRUE(Harness.Start());
	const FString BatchId = Harness.Submit(Json(
		"{\"items\":[{\"key\":\"a\",\"pipeline\":\"scene_asset\",\"review\":[]},{\"key\":\"b\",\"pipeline\":\"scene_asset\",\"depends_on\":[\"a\"],\"review\":[]}]}"));
	ASSERT_TRUE(Harness.PumpUntil([&]() { return Harness.State(BatchId, 1) == "running"; }));

	const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Cancelled = Harness.Engine().Control(BatchId, TEXT("cancel"), {});
	ASSERT_TRUE(Cancelled.HasValue());
	EXPECT_NE(Str(Cancelled.GetValue(), TEXT("note")).find("no way to cancel a run: 1 run(s)"), std::string::npos);
	// Only b, which had nothing out, becomes cancelled at once. Item a stays running until its run
	// ends, although the batch itself already reads cancelled.
	EXPECT_EQ(Text(Obj(Cancelled.GetValue(), TEXT("counts"))), "{\"running\":1,\"cancelled\":1}") << "a is not claimed as cancelled";
	EXPECT_EQ(Str(Cancelled.GetValue(), TEXT("state")), "cancelled");

	// The batch goes from cancelled to done only after this last run has ended. Item a then reads
	// stopped, not succeeded, because its later stages are never made.
	Harness.Provider().SetPollStatuses(TEXT("image"), {TEXT("SUCCEEDED")});
	ASSERT_TRUE(Harness.PumpUntil([&]() { return Str(Harness.Status(BatchId), TEXT("state")) == "done"; }));
	EXPECT_EQ(Harness.State(BatchId, 1), "stopped");
	EXPECT_EQ(Str(Harness.Item(BatchId, 1), TEXT("reason")), "cancelled locally; the run succeeded in Tesku and is recorded");
	EXPECT_EQ(Str(Path(Harness.Item(BatchId, 1), {TEXT("stages"), TEXT("image"), TEXT("outputs")}), TEXT("image_asset_id")), "image-a");
	EXPECT_EQ(Harness.Provider().CallCount(EFakeSlot::Submit, FString(), TEXT("mesh")), 0);
	// The single run is a's image: a did not go on to mesh and b never started.
	EXPECT_EQ(Harness.Cloud().RunCount(), 1);
}

// Two ways back are compared: reprepare takes r1 through its whole pipeline again, while retry
// repeats the stage at which s1 failed. Each scripted failure must hit the first attempt only,
// since both items succeed the second time.
TEST(BatchControlRunning, ARetriedOrRepreparedItemRunsAgainToItsEnd)
{
	FBatchHarness Harness;
	Harness.Provider().Script(EFakeSlot::RunLocal, TEXT("apply"), FFakeAnswer::Failing(EKind::Held, TEXT("/Game/R1 changed since it was prepared")).ForKey(TEXT("r1")));
	Harness.Provider().Script(EFakeSlot::Submit, TEXT("image"), FFakeAnswer::Failing(EKind::Permanent, TEXT("bad prompt")).ForKey(TEXT("s1")));
	ASSERT_TRUE(Harness.Start());
	const FString BatchId = Harness.Submit(Json("{\"items\":[{\"key\":\"r1\",\"pipeline\":\"retexture\",\"target\":\"/Game/R1\"},"
												"{\"key\":\"s1\",\"pipeline\":\"scene_asset\",\"review\":[],\"stop_at\":\"image\"}]}"));
	// Settling does not mean success: a held item and a failed one both count as settled, which is
	// why this wait ends here.
	ASSERT_TRUE(Harness.Settle(BatchId));
	ASSERT_EQ(Harness.State(BatchId, 1), "held");
	ASSERT_EQ(Harness.State(BatchId, 2), "failed");

	// A refused control must leave the item exactly as it was, so that the retry below still finds
	// it failed.
	const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Refused = Harness.Engine().Control(BatchId, TEXT("reprepare"), {TEXT("s1")});
	ASSERT_TRUE(Refused.HasError());
	EXPECT_EQ(Harness.State(BatchId, 2), "failed");

	ASSERT_TRUE(Harness.Engine().Control(BatchId, TEXT("reprepare"), {TEXT("r1")}).HasValue());
	ASSERT_TRUE(Harness.Engine().Control(BatchId, TEXT("retry"), {TEXT("s1")}).HasValue());
	ASSERT_TRUE(Harness.Settle(BatchId));
	EXPECT_EQ(Str(Harness.Status(BatchId), TEXT("state")), "done");
	EXPECT_EQ(Harness.State(BatchId, 1), "succeeded");
	EXPECT_EQ(Harness.State(BatchId, 2), "succeeded");
	EXPECT_EQ(Harness.Provider().CallCount(EFakeSlot::Recapture), 1);
	EXPECT_EQ(Num(Path(Harness.Item(BatchId, 1), {TEXT("stages"), TEXT("prepare")}), TEXT("attempt")), 2.0);
	// r1 was held at apply, after its edit and pbr runs had been made. One run of each before the
	// hold and one after the reprepare make two, so a check for one run per stage would not fit
	// this test.
	EXPECT_EQ(Harness.Cloud().RunCount(TEXT("r1"), TEXT("edit")), 2) << "every stage again: new runs";
	EXPECT_EQ(Harness.Cloud().RunCount(TEXT("r1"), TEXT("pbr")), 2);
	EXPECT_EQ(Harness.Provider().TargetWrites().FindRef(TEXT("/Game/R1")).Num(), 1) << "the held attempt wrote nothing";
	// The submit that failed counts as the first attempt, so the retry is the second.
	EXPECT_EQ(Num(Path(Harness.Item(BatchId, 2), {TEXT("stages"), TEXT("image")}), TEXT("attempt")), 2.0);
	EXPECT_TRUE(Harness.Provider().Claims().IsEmpty()) << "every claim released";
}
