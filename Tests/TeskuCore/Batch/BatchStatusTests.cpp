// The read side: summaries, pages of changed items followed by version, pages of items and of
// results, item detail, the batch list, settling and dependencies, and waits.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <thread>
#include "Batch/TeskuMemoryBatchStore.h"
#include "BatchTestSupport.h"
#include "HAL/PlatformProcess.h"

using namespace BatchTest;

namespace
{
	// The engine here is constructed but not started, so items change when a test changes them and
	// at no other time. Tests set the records through FTeskuBatchEngineTesting and then read them
	// back by the public calls.
	class FBatchStatus : public testing::Test
	{
	protected:
		std::atomic<double> Clock{5000.0};
		TSharedRef<FScriptedOperations> Operations = MakeShared<FScriptedOperations>();
		TSharedRef<FTeskuMemoryBatchStore> Store = MakeShared<FTeskuMemoryBatchStore>();
		TUniquePtr<FTeskuBatchEngine> Engine;

		void SetUp() override
		{
			FTeskuBatchEngineOptions Options;
			Options.Clock = [this]() { return Clock.load(); };
			Engine = MakeUnique<FTeskuBatchEngine>(Operations, Store, Options);
		}

		FString Submit(const TSharedPtr<FJsonObject>& Request) { return BatchIdOf(Engine->SubmitBatch(Request)); }
		// State is written as given, unchecked, so tests may use made-up ones such as "s3". The
		// change raises the batch's version and the item takes the new one, which is what
		// following by version works on.
		void SetState(const FString& BatchId, int32 Position, const TCHAR* State)
		{
			FTeskuBatchEngineTesting::ChangeItem(*Engine, BatchId, ItemId(BatchId, Position), [State](const TSharedPtr<FJsonObject>& Item) { Item->SetStringField(TEXT("state"), State); });
		}
		// Replaces the outputs of the stage the item is in at that moment, so it has to be called
		// before Advance moves the item on.
		void SetOutputs(const FString& BatchId, int32 Position, const std::string& Outputs)
		{
			FTeskuBatchEngineTesting::ChangeItem(*Engine, BatchId, ItemId(BatchId, Position), [&Outputs](const TSharedPtr<FJsonObject>& Item)
			{
				Obj(Obj(Item, TEXT("stages")), *Item->GetStringField(TEXT("stage")))->SetObjectField(TEXT("outputs"), Json(Outputs));
			});
		}
		// The ASSERT macros of gtest need a function that returns nothing, so a failed call is
		// reported by EXPECT and answered with an empty object, which keeps the caller from
		// reading through a null pointer.
		TSharedPtr<FJsonObject> StatusOf(const FString& BatchId, int64 Since, int32 Limit = 25, bool bResult = false, int32 ResultAfter = 0, int32 ResultLimit = 50)
		{
			TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer = Engine->Status(BatchId, Since, Limit, {}, bResult, ResultAfter, ResultLimit);
			EXPECT_TRUE(Answer.HasValue());
			return Answer.HasValue() ? Answer.GetValue() : MakeShared<FJsonObject>();
		}
	};
}

TEST_F(FBatchStatus, FollowingNextSinceSeesEveryChangedItemInItsFinalState)
{
	const FString BatchId = Submit(Request(150));
	std::map<std::string, std::string> Seen;
	// Starting from the current version leaves the submission itself out: an item gets into Seen
	// because of a change made below.
	int64 Since = (int64)Num(FTeskuBatchEngineTesting::Batch(*Engine, BatchId), TEXT("version"));
	int32 Round = 0;
	bool bDone = false;
	while (!bDone)
	{
		// Items change between the calls: each of the 150 at least once, some several times.
		if (Round < 30)
		{
			for (int32 Step = 0; Step < 7; ++Step)
			{
				// Spreads changes over the batch so that some items change several times: round 0
				// touches 1, 14, 27, 40, 53, 66 and 79, and round 1 the same positions shifted by
				// 7.
				const int32 Position = 1 + (Round * 7 + Step * 13) % 150;
				SetState(BatchId, Position, *FString::Printf(TEXT("s%d"), Round));
			}
			// Gives the full cover: round 0 changes items 1 to 5, round 1 items 6 to 10, and round
			// 29 items 146 to 150.
			for (int32 Position = 1 + Round * 5; Position <= FMath::Min(150, 5 + Round * 5); ++Position) { SetState(BatchId, Position, *FString::Printf(TEXT("r%d"), Round)); }
		}
		const TSharedPtr<FJsonObject> Page = StatusOf(BatchId, Since, 25);
		EXPECT_LE(Arr(Page, TEXT("changed")).Num(), 25);
		// A later row for the same item overwrites the earlier one, so Seen ends with the last
		// state a follower was told.
		for (const TSharedPtr<FJsonValue>& Row : Arr(Page, TEXT("changed"))) { Seen[Str(Row->AsObject(), TEXT("item_id"))] = Str(Row->AsObject(), TEXT("state")); }
		Since = (int64)Num(Page, TEXT("next_since"));
		// The end needs the changes to be over and then a complete page without rows; a complete
		// page alone may still carry some.
		bDone = Round >= 30 && Page->GetBoolField(TEXT("complete")) && Arr(Page, TEXT("changed")).Num() == 0;
		ASSERT_LT(++Round, 400);
	}
	ASSERT_EQ(Seen.size(), 150u);
	for (int32 Position = 1; Position <= 150; ++Position)
	{
		EXPECT_EQ(Seen[Utf8(ItemId(BatchId, Position))], Str(FTeskuBatchEngineTesting::Item(*Engine, BatchId, ItemId(BatchId, Position)), TEXT("state")));
	}
}

TEST_F(FBatchStatus, APageOfChangesIsOldestFirstAndSaysWhatIsLeft)
{
	const FString BatchId = Submit(Request(5));
	SetState(BatchId, 4, TEXT("running"));
	SetState(BatchId, 2, TEXT("running"));
	SetState(BatchId, 5, TEXT("held"));
	// The submission is version 1; the three changes give item 4 version 2, item 2 version 3 and
	// item 5 version 4. Since 1 with a limit of 2 therefore shows items 4 and 2, leaves one, and
	// goes on from 3, the version of the last row shown.
	const TSharedPtr<FJsonObject> Page = StatusOf(BatchId, 1, 2);
	const TArray<TSharedPtr<FJsonValue>> Changed = Arr(Page, TEXT("changed"));
	ASSERT_EQ(Changed.Num(), 2);
	EXPECT_EQ(Str(Changed[0]->AsObject(), TEXT("item_id")), Utf8(ItemId(BatchId, 4)));
	EXPECT_EQ(Str(Changed[1]->AsObject(), TEXT("item_id")), Utf8(ItemId(BatchId, 2)));
	EXPECT_EQ(Num(Page, TEXT("more")), 1.0);
	EXPECT_FALSE(Page->GetBoolField(TEXT("complete")));
	EXPECT_EQ(Num(Page, TEXT("next_since")), 3.0);

	// A cursor from beyond the batch's version is brought back to that version, 4, so a caller who
	// goes on from the answer does not miss the next change.
	const TSharedPtr<FJsonObject> Beyond = StatusOf(BatchId, 99, 0);
	EXPECT_EQ(Arr(Beyond, TEXT("changed")).Num(), 0);
	EXPECT_TRUE(Beyond->GetBoolField(TEXT("complete")));
	EXPECT_EQ(Num(Beyond, TEXT("next_since")), 4.0) << "the batch version";
	EXPECT_EQ(Arr(StatusOf(BatchId, 1, 0), TEXT("changed")).Num(), 1) << "a limit of 0 acts as 1";

	// A state filter, and the summary's head.
	const TSharedPtr<FJsonObject> Held = Engine->Status(BatchId, 0, 25, {TEXT("HELD")}, false, 0, 0).GetValue();
	// The filter matches without regard to case and narrows the changed rows; the counts below
	// still cover all five items.
	ASSERT_EQ(Arr(Held, TEXT("changed")).Num(), 1);
	EXPECT_EQ(Text(Obj(Held, TEXT("counts"))), "{\"queued\":2,\"running\":2,\"held\":1}");
	EXPECT_EQ(Text(Obj(Held, TEXT("by_stage"))), "{\"image\":{\"queued\":2,\"running\":2,\"held\":1}}");
	EXPECT_EQ(Num(Held, TEXT("in_cloud")), 2.0);
	EXPECT_EQ(Str(Held, TEXT("cloud_cancellation")), "unsupported: the Tesku API cannot cancel a run; cancelling stops new work only");
	EXPECT_FALSE(Held->HasField(TEXT("result")));
}

TEST_F(FBatchStatus, ItemPagesListEachItemOnceInSubmissionOrder)
{
	const FString BatchId = Submit(Request(97));
	SetState(BatchId, 50, TEXT("held"));
	std::vector<std::string> Listed;
	int32 After = 0;
	for (int32 Call = 0; Call < 10; ++Call)
	{
		const TSharedPtr<FJsonObject> Page = Engine->Items(BatchId, After, 40, {}, {}).GetValue();
		for (const TSharedPtr<FJsonValue>& Row : Arr(Page, TEXT("items"))) { Listed.push_back(Str(Row->AsObject(), TEXT("item_id"))); }
		After = (int32)Num(Page, TEXT("next_after"));
		if (Page->GetBoolField(TEXT("complete"))) { break; }
		// Raises versions between the pages: these pages go by position, so a change must not make
		// an item appear twice or drop out.
		SetState(BatchId, 1 + Call, TEXT("running"));
	}
	ASSERT_EQ(Listed.size(), 97u);
	for (int32 Position = 1; Position <= 97; ++Position) { EXPECT_EQ(Listed[Position - 1], Utf8(ItemId(BatchId, Position))); }

	const TSharedPtr<FJsonObject> Keys = Engine->Items(BatchId, 0, 500, {}, {TEXT("K7"), TEXT("k90")}).GetValue();
	ASSERT_EQ(Arr(Keys, TEXT("items")).Num(), 2);
	EXPECT_EQ(Str(Arr(Keys, TEXT("items"))[1]->AsObject(), TEXT("key")), "k90");
	// The page is full at item 50, so 47 items are still unexamined and it is not complete. With a
	// filter the cursor follows the items looked at, not the number of rows returned.
	const TSharedPtr<FJsonObject> Filtered = Engine->Items(BatchId, 0, 1, {TEXT("held")}, {}).GetValue();
	EXPECT_EQ(Num(Filtered, TEXT("next_after")), 50.0) << "past every item it examined";
	EXPECT_FALSE(Filtered->GetBoolField(TEXT("complete")));
	const TSharedPtr<FJsonObject> Past = Engine->Items(BatchId, 120, 5, {}, {}).GetValue();
	EXPECT_EQ(Arr(Past, TEXT("items")).Num(), 0);
	// A cursor past the end comes back as given; the result pages of a status bring it back to the
	// item count instead.
	EXPECT_EQ(Num(Past, TEXT("next_after")), 120.0);
	EXPECT_TRUE(Past->GetBoolField(TEXT("complete")));
	// An After of -4 acts as 0 and a limit of 0 as 1, so the page ends after item 1.
	EXPECT_EQ(Num(Engine->Items(BatchId, -4, 0, {}, {}).GetValue(), TEXT("next_after")), 1.0);
}

TEST_F(FBatchStatus, AnItemViewShowsEveryStageWithItsNineMembers)
{
	const FString BatchId = Submit(Request(1));
	FTeskuBatchEngineTesting::ChangeItem(*Engine, BatchId, ItemId(BatchId, 1), [](const TSharedPtr<FJsonObject>& Item)
	{
		// A stage record that lacks this member must still be shown with nine: the gap is filled
		// with null, not left out.
		Path(Item, {TEXT("stages"), TEXT("mesh")})->RemoveField(TEXT("cloud_status"));
	});
	const TSharedPtr<FJsonObject> View = Arr(Engine->Items(BatchId, 0, 10, {}, {}).GetValue(), TEXT("items"))[0]->AsObject();
	EXPECT_EQ(Str(View, TEXT("reason")), "") << "always present";
	EXPECT_EQ(Num(View, TEXT("version")), 2.0);
	const TSharedPtr<FJsonObject> Stages = Obj(View, TEXT("stages"));
	ASSERT_EQ(Stages->Values.Num(), 3);
	EXPECT_EQ(Text(Obj(Stages, TEXT("image"))),
		"{\"status\":\"pending\",\"ids\":{},\"outputs\":{},\"error\":null,\"warnings\":[],\"attempt\":1,\"cloud_status\":\"\",\"submitted_at\":null,\"finished_at\":null}");
	EXPECT_EQ(Obj(Stages, TEXT("mesh"))->Values.Num(), 9);
	EXPECT_EQ(Obj(Stages, TEXT("mesh"))->TryGetField(TEXT("cloud_status"))->Type, EJson::Null);
}

TEST_F(FBatchStatus, SummaryRowsShowWhatTheCurrentStageHolds)
{
	const FString BatchId = Submit(Request(30, "scene_asset", "\"review\":[\"image\"]"));
	for (int32 Position = 1; Position <= 30; ++Position) { SetState(BatchId, Position, TEXT("awaiting_review")); }
	FTeskuBatchEngineTesting::ChangeItem(*Engine, BatchId, ItemId(BatchId, 2), [](const TSharedPtr<FJsonObject>& Item)
	{
		const TSharedPtr<FJsonObject> Stage = Path(Item, {TEXT("stages"), TEXT("image")});
		Stage->SetArrayField(TEXT("warnings"), Arr(Json("{\"w\":[\"w1\",\"w2\",\"w3\",\"w4\",\"w5\"]}"), TEXT("w")));
		Stage->SetObjectField(TEXT("ids"), Json("{\"node_id\":\"n2\"}"));
		Item->SetStringField(TEXT("reason"), TEXT("image is ready for review"));
	});
	// The batch is at version 32 by now, one submission and 31 changes, so nothing counts as
	// changed since 1000 and the lists carry the answer.
	const TSharedPtr<FJsonObject> Summary = StatusOf(BatchId, 1000);
	const TArray<TSharedPtr<FJsonValue>> Review = Arr(Summary, TEXT("needs_review"));
	// The list is cut at the limit while the count beside it still covers the 30 items.
	EXPECT_EQ(Review.Num(), FTeskuBatchEngine::SummaryListLimit);
	EXPECT_EQ(Num(Obj(Summary, TEXT("counts")), TEXT("awaiting_review")), 30.0);
	// Settled means that nothing moves on without a person, and items waiting for review meet
	// that.
	EXPECT_TRUE(Summary->GetBoolField(TEXT("settled")));
	// Of the five warnings the row carries the last three, in their order. The row of item 1,
	// whose stage has no ids or warnings and which has no reason, leaves those members out
	// altogether.
	EXPECT_EQ(Text(Review[1]->AsObject()), "{\"item_id\":\"" + Utf8(ItemId(BatchId, 2)) +
		"\",\"key\":\"k2\",\"stage\":\"image\",\"state\":\"awaiting_review\",\"reason\":\"image is ready for review\",\"ids\":{\"node_id\":\"n2\"},\"warnings\":[\"w3\",\"w4\",\"w5\"]}");
	EXPECT_EQ(Text(Review[0]->AsObject()), "{\"item_id\":\"" + Utf8(ItemId(BatchId, 1)) + "\",\"key\":\"k1\",\"stage\":\"image\",\"state\":\"awaiting_review\"}");

	// Answers share nothing with the records.
	Obj(Review[1]->AsObject(), TEXT("ids"))->SetStringField(TEXT("node_id"), TEXT("changed"));
	Obj(Summary, TEXT("counts"))->SetNumberField(TEXT("awaiting_review"), 0);
	// ItemDetail takes a key, in either case, as well as an item id.
	const TSharedPtr<FJsonObject> Detail = Engine->ItemDetail(BatchId, TEXT("K2")).GetValue();
	EXPECT_EQ(Str(Path(Detail, {TEXT("stages"), TEXT("image"), TEXT("ids")}), TEXT("node_id")), "n2");
	Detail->SetStringField(TEXT("state"), TEXT("changed"));
	EXPECT_EQ(Str(FTeskuBatchEngineTesting::Item(*Engine, BatchId, ItemId(BatchId, 2)), TEXT("state")), "awaiting_review");
	EXPECT_EQ(Str(Engine->ItemDetail(BatchId, ItemId(BatchId, 3)).GetValue(), TEXT("key")), "k3");
	const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Missing = Engine->ItemDetail(BatchId, TEXT("nope"));
	ASSERT_TRUE(Missing.HasError());
	EXPECT_EQ(Utf8(Missing.GetError().Message), "No item nope in batch " + Utf8(BatchId) + ".");
	// A missing item of a known batch shares its code with a missing batch; the message tells the
	// two apart.
	EXPECT_EQ(Utf8(Missing.GetError().Code), "unknown_batch");
}

TEST_F(FBatchStatus, ASettledBatchAnswersItsResultRows)
{
	const FString BatchId = Submit(Json("{\"items\":[{\"key\":\"a\",\"pipeline\":\"scene_asset\",\"review\":[]},{\"key\":\"b\",\"pipeline\":\"scene_asset\",\"review\":[]},"
		"{\"key\":\"c\",\"pipeline\":\"scene_asset\",\"depends_on\":[\"b\"]}]}"));
	// With an empty review list Advance goes straight on: item 1 passes image, mesh and pbr in
	// three calls, the third of which ends it as succeeded. Outputs are set before each call, as
	// they belong to the stage being left.
	SetOutputs(BatchId, 1, "{\"generation_node_id\":\"g1\",\"image_asset_id\":\"img-a\"}");
	FTeskuBatchEngineTesting::Advance(*Engine, BatchId, ItemId(BatchId, 1));
	SetOutputs(BatchId, 1, "{\"mesh_node_id\":\"m1\",\"mesh_asset_id\":\"mesh-a\"}");
	FTeskuBatchEngineTesting::Advance(*Engine, BatchId, ItemId(BatchId, 1));
	SetOutputs(BatchId, 1, "{\"pbr_asset_id\":\"pbr-a\",\"pbr_node_id\":\"\"}");
	FTeskuBatchEngineTesting::Advance(*Engine, BatchId, ItemId(BatchId, 1));
	SetOutputs(BatchId, 2, "{\"image_asset_id\":\"img-b\"}");
	FTeskuBatchEngineTesting::Advance(*Engine, BatchId, ItemId(BatchId, 2));
	// Item 2 has passed image and stands at mesh, so the failure is booked there while its image
	// output stays in the row. Its end blocks c, which leaves no open item to keep Settle from
	// making the batch done.
	FTeskuBatchEngineTesting::SubmitFailed(*Engine, BatchId, ItemId(BatchId, 2),
		FTeskuBatchFailure::Make(ETeskuBatchFailureKind::Permanent, TEXT("subject too small"), TEXT("VALIDATION_FAILED")));
	FTeskuBatchEngineTesting::Settle(*Engine, BatchId);

	const TSharedPtr<FJsonObject> Status = StatusOf(BatchId, 0);
	EXPECT_EQ(Str(Status, TEXT("state")), "done");
	const TArray<TSharedPtr<FJsonValue>> Rows = Arr(Status, TEXT("result"));
	ASSERT_EQ(Rows.Num(), 3);
	// The four asset ids form a fixed set, null where there is none; node ids appear just where a
	// stage gave one.
	EXPECT_EQ(Text(Rows[0]->AsObject()), "{\"item_id\":\"" + Utf8(ItemId(BatchId, 1)) +
		"\",\"key\":\"a\",\"pipeline\":\"scene_asset\",\"state\":\"succeeded\",\"stopped_at\":\"pbr\",\"failed_stage\":null,\"error\":null,"
		"\"image_asset_id\":\"img-a\",\"mesh_asset_id\":\"mesh-a\",\"edit_mesh_asset_id\":null,\"pbr_asset_id\":\"pbr-a\",\"generation_node_id\":\"g1\",\"mesh_node_id\":\"m1\"}");
	EXPECT_EQ(Text(Rows[1]->AsObject()), "{\"item_id\":\"" + Utf8(ItemId(BatchId, 2)) +
		"\",\"key\":\"b\",\"pipeline\":\"scene_asset\",\"state\":\"failed\",\"stopped_at\":null,\"failed_stage\":\"mesh\","
		"\"error\":{\"message\":\"subject too small\",\"code\":\"VALIDATION_FAILED\"},\"image_asset_id\":\"img-b\",\"mesh_asset_id\":null,\"edit_mesh_asset_id\":null,\"pbr_asset_id\":null}");
	EXPECT_EQ(Text(Rows[2]->AsObject()), "{\"item_id\":\"" + Utf8(ItemId(BatchId, 3)) +
		"\",\"key\":\"c\",\"pipeline\":\"scene_asset\",\"state\":\"blocked\",\"stopped_at\":null,\"failed_stage\":null,\"error\":null,"
		"\"image_asset_id\":null,\"mesh_asset_id\":null,\"edit_mesh_asset_id\":null,\"pbr_asset_id\":null,\"waited_on\":[\"b\"],\"reason\":\"depends on b, which is failed\"}");
	EXPECT_EQ(Num(Status, TEXT("result_more")), 0.0);
	EXPECT_EQ(Num(Status, TEXT("result_next_after")), 3.0);
}

TEST_F(FBatchStatus, ResultPagesArePositionalAndOnlyAskedForUntilSettled)
{
	const FString BatchId = Submit(Request(7));
	EXPECT_FALSE(StatusOf(BatchId, 0)->HasField(TEXT("result")));
	// Asked for explicitly, result rows also come for an unsettled batch: rows 1 to 5 of 7, 2
	// more, cursor 5. The next call starts after position 5, with item 6.
	const TSharedPtr<FJsonObject> First = StatusOf(BatchId, 0, 25, true, 0, 5);
	EXPECT_EQ(Arr(First, TEXT("result")).Num(), 5);
	EXPECT_EQ(Num(First, TEXT("result_more")), 2.0);
	EXPECT_EQ(Num(First, TEXT("result_next_after")), 5.0);
	const TSharedPtr<FJsonObject> Rest = StatusOf(BatchId, 0, 25, true, 5, 5);
	ASSERT_EQ(Arr(Rest, TEXT("result")).Num(), 2);
	EXPECT_EQ(Str(Arr(Rest, TEXT("result"))[0]->AsObject(), TEXT("item_id")), Utf8(ItemId(BatchId, 6)));
	EXPECT_EQ(Num(Rest, TEXT("result_more")), 0.0);
	const TSharedPtr<FJsonObject> Past = StatusOf(BatchId, 0, 25, true, 40, 0);
	EXPECT_EQ(Arr(Past, TEXT("result")).Num(), 0);
	EXPECT_EQ(Num(Past, TEXT("result_more")), 0.0);
	// 40 lies beyond the 7 items, so the cursor comes back as 7.
	EXPECT_EQ(Num(Past, TEXT("result_next_after")), 7.0);
	EXPECT_EQ(Arr(StatusOf(BatchId, 0, 25, true, -3, 0), TEXT("result")).Num(), 1);
}

TEST_F(FBatchStatus, SettlingWaitsForEveryItemAndIgnoresPeople)
{
	const FString BatchId = Submit(Request(3));
	for (int32 Position = 1; Position <= 2; ++Position) { FTeskuBatchEngineTesting::Finish(*Engine, BatchId, ItemId(BatchId, Position), TEXT("succeeded"), FString()); }
	SetState(BatchId, 3, TEXT("held"));
	FTeskuBatchEngineTesting::Settle(*Engine, BatchId);
	// Settled and done differ: settled says that nothing moves on its own, done that the items
	// have ended. A held item gives the first but not the second.
	EXPECT_TRUE(FTeskuBatchEngineTesting::IsSettled(*Engine, BatchId));
	EXPECT_EQ(Str(FTeskuBatchEngineTesting::Batch(*Engine, BatchId), TEXT("state")), "active") << "a held item keeps the batch open";

	const int32 Saves = Store->SaveCount.load();
	FTeskuBatchEngineTesting::Finish(*Engine, BatchId, ItemId(BatchId, 3), TEXT("cancelled"), TEXT("cancelled on request"));
	FTeskuBatchEngineTesting::Settle(*Engine, BatchId);
	const TSharedPtr<FJsonObject> Batch = FTeskuBatchEngineTesting::Batch(*Engine, BatchId);
	EXPECT_EQ(Str(Batch, TEXT("state")), "done");
	// One save over Finish and Settle together: the whole batch is written once on its way to
	// done.
	EXPECT_EQ(Store->SaveCount.load(), Saves + 1) << "a snapshot";
	EXPECT_EQ(Str(Arr(Batch, TEXT("events")).Last()->AsObject(), TEXT("kind")), "done");
	EXPECT_EQ(Str(Store->Stored(BatchId), TEXT("state")), "done");

	// Paused: settled once nothing is in the cloud.
	const FString Paused = Submit(Request(2));
	SetState(Paused, 1, TEXT("running"));
	FTeskuBatchEngineTesting::Pause(*Engine, Paused, TEXT("why"));
	EXPECT_FALSE(FTeskuBatchEngineTesting::IsSettled(*Engine, Paused));
	SetState(Paused, 1, TEXT("queued"));
	// A paused batch does not send its queued items, so they do not count against settling; the
	// running one did, as a pause does not stop it.
	EXPECT_TRUE(FTeskuBatchEngineTesting::IsSettled(*Engine, Paused));
	FTeskuBatchEngineTesting::Settle(*Engine, Paused);
	EXPECT_EQ(Str(FTeskuBatchEngineTesting::Batch(*Engine, Paused), TEXT("state")), "paused") << "a paused batch is never done";
}

TEST_F(FBatchStatus, ALongLookAtTheItemsLetsTheLockGoAndStartsAgainWhenTheBatchChangedMeanwhile)
{
	constexpr int32 Items = 600;
	const FString BatchId = Submit(Request(Items));
	for (int32 Position = 1; Position <= Items; ++Position) { SetState(BatchId, Position, TEXT("succeeded")); }
	// This is the live record, not a copy: the callback below changes it in place, and the look
	// has to notice.
	const TSharedPtr<FJsonObject> Batch = FTeskuBatchEngineTesting::Batch(*Engine, BatchId);
	// The look takes the clock every 64 items: a pause at the 100th makes it let the lock go at the
	// 128th, and the batch changed by then makes it start again. After three such starts the look
	// is made in one hold, however the batch changes.
	const struct
	{
		int32 Changes;
		int32 Looks;
	} Cases[] = {{0, Items}, {1, 128 + Items}, {2, 2 * 128 + Items}, {5, 3 * 128 + Items}};
	// One change costs the 128 looks made before the lock was let go and then a full pass: 128 +
	// 600 = 728. With 5 allowed, three passes are given up, 3 x 128 + 600 = 984. The fourth pass
	// makes a fourth change without a new start, and the fifth does not come up.
	for (const auto& Case : Cases)
	{
		int32 Looks = 0;
		int32 InLook = 0;
		int32 Changed = 0;
		bool bStartsAgain = false;
		std::string LastState;
		const bool bAll = FTeskuBatchEngineTesting::EveryItemStateLettingGo(*Engine, BatchId, [&](const FString& BatchState, const FString& ItemState)
		{
			++Looks;
			// InLook counts within one pass, Looks over all of them. The change falls between the
			// clock readings at the 64th and the 128th item.
			if (++InLook == 100 && Changed < Case.Changes)
			{
				// As another thread would change the batch while the lock is let go.
				++Changed;
				bStartsAgain = Changed <= 3;
				// Meant to make the hold too long by the next clock reading; without the pause the
				// lock might be kept and the change would not cause a new start.
				FPlatformProcess::Sleep(0.005);
				// The raised version is what makes the look start again. The state alternates, so
				// LastState tells whether the last pass saw the newest change.
				Batch->SetNumberField(TEXT("version"), Num(Batch, TEXT("version")) + 1);
				Batch->SetStringField(TEXT("state"), Changed % 2 ? TEXT("paused") : TEXT("active"));
			}
			LastState = Utf8(BatchState);
			// The pass is given up after its 128th look, so the count begins again for the next
			// one.
			if (bStartsAgain && InLook == 128)
			{
				InLook = 0;
				bStartsAgain = false;
			}
			return ItemState == TEXT("succeeded");
		});
		EXPECT_TRUE(bAll) << Case.Changes << " changes";
		EXPECT_EQ(Looks, Case.Looks) << Case.Changes << " changes";
		// With 5 changes the last one made falls into the pass that is held to its end, so that
		// pass may have been given the earlier state.
		if (Case.Changes <= 3) { EXPECT_EQ(LastState, Str(Batch, TEXT("state"))) << "the last look is of the batch as it is when it ends"; }
	}
	// The first item that breaks it answers, as in one hold.
	SetState(BatchId, 300, TEXT("running"));
	int32 Looks = 0;
	EXPECT_FALSE(FTeskuBatchEngineTesting::EveryItemStateLettingGo(*Engine, BatchId, [&](const FString&, const FString& ItemState) { ++Looks; return ItemState == TEXT("succeeded"); }));
	// 299 succeeded items and the running one; the 300 behind it are not looked at.
	EXPECT_EQ(Looks, 300);
}

TEST_F(FBatchStatus, DependenciesAreReadyWaitingOrFailedAndEndsBlockDownEveryChain)
{
	const FString BatchId = Submit(Json("{\"items\":[{\"key\":\"a\",\"pipeline\":\"scene_asset\"},{\"key\":\"b\",\"pipeline\":\"scene_asset\",\"depends_on\":[\"a\"]},"
		"{\"key\":\"c\",\"pipeline\":\"retexture\",\"depends_on\":[\"b\"]},{\"key\":\"d\",\"pipeline\":\"scene_asset\",\"depends_on\":[\"a\",\"e\"]},"
		"{\"key\":\"e\",\"pipeline\":\"scene_asset\"}]}"));
	EXPECT_EQ(Utf8(FTeskuBatchEngineTesting::DependencyState(*Engine, BatchId, ItemId(BatchId, 1))), "ready");
	EXPECT_EQ(Utf8(FTeskuBatchEngineTesting::DependencyState(*Engine, BatchId, ItemId(BatchId, 2))), "waiting");
	// Ending e blocks d at once, although d's other dependency, a, is still open.
	FTeskuBatchEngineTesting::Finish(*Engine, BatchId, ItemId(BatchId, 5), TEXT("rejected"), TEXT("rejected at image:"));
	EXPECT_EQ(Str(FTeskuBatchEngineTesting::Item(*Engine, BatchId, ItemId(BatchId, 4)), TEXT("state")), "blocked");
	// Put back by hand so that d's dependencies can be asked for again once a has succeeded: the
	// rejected one outweighs the succeeded one.
	SetState(BatchId, 4, TEXT("queued"));
	FTeskuBatchEngineTesting::Finish(*Engine, BatchId, ItemId(BatchId, 1), TEXT("succeeded"), FString());
	EXPECT_EQ(Utf8(FTeskuBatchEngineTesting::DependencyState(*Engine, BatchId, ItemId(BatchId, 4))), "failed") << "one succeeded, one rejected";
	EXPECT_EQ(Utf8(FTeskuBatchEngineTesting::DependencyState(*Engine, BatchId, ItemId(BatchId, 2))), "ready");

	SetState(BatchId, 2, TEXT("queued"));
	FTeskuBatchEngineTesting::SubmitFailed(*Engine, BatchId, ItemId(BatchId, 2), FTeskuBatchFailure::Make(ETeskuBatchFailureKind::Permanent, TEXT("bad")));
	EXPECT_EQ(Str(FTeskuBatchEngineTesting::Item(*Engine, BatchId, ItemId(BatchId, 3)), TEXT("state")), "blocked");
	EXPECT_EQ(Str(FTeskuBatchEngineTesting::Item(*Engine, BatchId, ItemId(BatchId, 3)), TEXT("reason")), "depends on b, which is failed");
	// The order follows the ends: e takes d with it, a ends alone, and b's failure takes c. Being
	// blocked counts as an end, and d is listed once although it was queued again afterwards.
	EXPECT_EQ(Operations->Released(), std::vector<std::string>({"e", "d", "a", "b", "c"})) << "every end releases its item";
}

TEST_F(FBatchStatus, BatchesAreListedOldestFirst)
{
	Clock = 300.0;
	const FString Late = Submit(Request(1));
	Clock = 100.0;
	const FString Early = Submit(Request(2));
	Clock = 300.0;
	// Same time as Late, so the order of the two falls to the submission: Late came first.
	const FString Tie = Submit(Request(3));
	const TArray<TSharedPtr<FJsonValue>> Listed = Engine->Batches();
	ASSERT_EQ(Listed.Num(), 3);
	EXPECT_EQ(Str(Listed[0]->AsObject(), TEXT("batch_id")), Utf8(Early));
	EXPECT_EQ(Str(Listed[1]->AsObject(), TEXT("batch_id")), Utf8(Late));
	EXPECT_EQ(Str(Listed[2]->AsObject(), TEXT("batch_id")), Utf8(Tie));
	FTeskuBatchEngine None(Operations, MakeShared<FTeskuMemoryBatchStore>(), FTeskuBatchEngineOptions());
	EXPECT_EQ(None.Batches().Num(), 0);
}

namespace
{
	/** What a summary shows of the batch, counted again from its records one item after another. */
	struct FRecount
	{
		std::string Counts;
		std::string ByStage;
		double InCloud = 0.0;
		std::vector<std::string> Listed[3];
	};

	// Works from the item records alone, so it can be held against the totals the engine answers.
	// Items are taken in "order", since both the sequence of the fields in the JSON text and the
	// ids kept in a cut list depend on it.
	FRecount Recount(const TSharedPtr<FJsonObject>& Batch)
	{
		TSharedPtr<FJsonObject> Counts = MakeShared<FJsonObject>();
		TSharedPtr<FJsonObject> ByStage = MakeShared<FJsonObject>();
		FRecount Recounted;
		const TCHAR* const ListStates[] = {TEXT("awaiting_review"), TEXT("held"), TEXT("failed")};
		for (const std::string& Id : Strings(Batch, TEXT("order")))
		{
			const TSharedPtr<FJsonObject> Item = Obj(Obj(Batch, TEXT("items")), UTF8_TO_TCHAR(Id.c_str()));
			const FString State = Item->GetStringField(TEXT("state"));
			const FString Stage = Item->GetStringField(TEXT("stage"));
			if (!ByStage->HasField(Stage)) { ByStage->SetObjectField(Stage, MakeShared<FJsonObject>()); }
			for (const TSharedPtr<FJsonObject>& Into : {Counts, ByStage->GetObjectField(Stage)})
			{
				// The same addition goes to the batch's counts and to those of the stage, and a
				// missing field starts at 0. Field names match without regard to case, so
				// "Running" and "running" add to one count.
				Into->SetNumberField(State, (Into->HasField(State) ? Into->GetNumberField(State) : 0.0) + 1.0);
			}
			// Submitting and uncertain items count beside the running ones, since a run may
			// already exist for them in the cloud.
			Recounted.InCloud += (State == TEXT("submitting") || State == TEXT("uncertain") || State == TEXT("running")) ? 1.0 : 0.0;
			for (int32 List = 0; List < 3; ++List)
			{
				if (State == ListStates[List] && Recounted.Listed[List].size() < (size_t)FTeskuBatchEngine::SummaryListLimit) { Recounted.Listed[List].push_back(Id); }
			}
		}
		Recounted.Counts = Text(Counts);
		Recounted.ByStage = Text(ByStage);
		return Recounted;
	}

	std::vector<std::string> ItemIds(const TSharedPtr<FJsonObject>& Summary, const TCHAR* List)
	{
		std::vector<std::string> Ids;
		for (const TSharedPtr<FJsonValue>& Row : Arr(Summary, List)) { Ids.push_back(Str(Row->AsObject(), TEXT("item_id"))); }
		return Ids;
	}

	void ExpectAsRecounted(const TSharedPtr<FJsonObject>& Summary, const FRecount& Expected, bool bSettled, const std::string& After)
	{
		// Compared as text, so the fields must agree in number, spelling and order, not just in
		// their values.
		EXPECT_EQ(Text(Obj(Summary, TEXT("counts"))), Expected.Counts) << After;
		EXPECT_EQ(Text(Obj(Summary, TEXT("by_stage"))), Expected.ByStage) << After;
		EXPECT_EQ(Num(Summary, TEXT("in_cloud")), Expected.InCloud) << After;
		EXPECT_EQ(Summary->GetBoolField(TEXT("settled")), bSettled) << After;
		EXPECT_EQ(ItemIds(Summary, TEXT("needs_review")), Expected.Listed[0]) << After;
		EXPECT_EQ(ItemIds(Summary, TEXT("held")), Expected.Listed[1]) << After;
		EXPECT_EQ(ItemIds(Summary, TEXT("failed")), Expected.Listed[2]) << After;
	}
}

TEST_F(FBatchStatus, EverySummaryCountsAsARecountOfTheItemsAfterEveryKindOfChange)
{
	const FString BatchId = Submit(Request(40));
	TSharedPtr<FJsonObject> ControlAnswer;
	// An empty list of positions means the whole batch. A refused control fails the ASSERT, which
	// leaves this lambda but not the test, and ControlAnswer then stays empty.
	auto Control = [&](const TCHAR* Action, std::initializer_list<int32> Positions)
	{
		TArray<FString> Ids;
		for (const int32 Position : Positions) { Ids.Add(ItemId(BatchId, Position)); }
		TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer = Engine->Control(BatchId, Action, Ids);
		ASSERT_TRUE(Answer.HasValue()) << Utf8(Action);
		ControlAnswer = Answer.GetValue();
	};
	auto SetStage = [&](int32 Position, const TCHAR* Stage, const TCHAR* State)
	{
		FTeskuBatchEngineTesting::ChangeItem(*Engine, BatchId, ItemId(BatchId, Position), [Stage, State](const TSharedPtr<FJsonObject>& Item)
		{
			Item->SetStringField(TEXT("stage"), Stage);
			Item->SetStringField(TEXT("state"), State);
		});
	};
	// The steps build on one another: the retry needs the failure before it, and the cancel of
	// item 2 needs the run set up in the second step.
	const struct
	{
		const char* After;
		std::function<void()> Change;
	} Steps[] = {
		{"the submission", [] {}},
		{"states spelt in two cases, and more than a list shows", [&]
		{
			SetState(BatchId, 1, TEXT("Running"));
			SetState(BatchId, 2, TEXT("running"));
			for (int32 Position = 3; Position <= 30; ++Position) { SetState(BatchId, Position, TEXT("held")); }
		}},
		{"other stages, one spelt in two cases", [&]
		{
			SetStage(31, TEXT("mesh"), TEXT("awaiting_review"));
			SetStage(32, TEXT("MESH"), TEXT("submitting"));
			SetStage(33, TEXT("texture"), TEXT("local_running"));
		}},
		{"a failure", [&] { FTeskuBatchEngineTesting::SubmitFailed(*Engine, BatchId, ItemId(BatchId, 34), FTeskuBatchFailure::Make(ETeskuBatchFailureKind::Permanent, TEXT("bad"))); }},
		{"an end", [&] { FTeskuBatchEngineTesting::Finish(*Engine, BatchId, ItemId(BatchId, 35), TEXT("succeeded"), FString()); }},
		{"a cancel of two items", [&] { Control(TEXT("cancel"), {36, 2}); }},
		{"a retry of the failed item", [&] { Control(TEXT("retry"), {34}); }},
		{"a pause", [&] { Control(TEXT("pause"), {}); }},
		{"a load from the store and a restart", [&]
		{
			FTeskuBatchEngineOptions Options;
			Options.Clock = [this]() { return Clock.load(); };
			// The new engine knows nothing of the batch, so its totals have to be built again from
			// the stored records. Adopt brings a record into the engine before Recover works on
			// it.
			Engine = MakeUnique<FTeskuBatchEngine>(Operations, Store, Options);
			for (const TSharedPtr<FJsonObject>& Stored : Store->LoadAll())
			{
				FTeskuBatchEngineTesting::Adopt(*Engine, Stored);
				FTeskuBatchEngineTesting::Recover(*Engine, Stored);
			}
		}},
		{"a cancel of the whole batch", [&] { Control(TEXT("cancel"), {}); }},
	};
	for (const auto& Step : Steps)
	{
		// Cleared so that a step without a control call does not compare an earlier step's answer
		// with the present records.
		ControlAnswer.Reset();
		Step.Change();
		const FRecount Expected = Recount(FTeskuBatchEngineTesting::Batch(*Engine, BatchId));
		const bool bSettled = FTeskuBatchEngineTesting::IsSettled(*Engine, BatchId);
		const std::string After = std::string("after ") + Step.After;
		ExpectAsRecounted(StatusOf(BatchId, 0), Expected, bSettled, After + " (status)");
		const TArray<TSharedPtr<FJsonValue>> Listed = Engine->Batches();
		ASSERT_EQ(Listed.Num(), 1) << After;
		ExpectAsRecounted(Listed[0]->AsObject(), Expected, bSettled, After + " (the batch list)");
		if (ControlAnswer.IsValid()) { ExpectAsRecounted(ControlAnswer, Expected, bSettled, After + " (the control's answer)"); }
	}
	// The steps above reached each kind of count they mean to.
	const TSharedPtr<FJsonObject> Last = StatusOf(BatchId, 0);
	EXPECT_EQ(Num(Obj(Last, TEXT("counts")), TEXT("running")), 2.0) << "Running and running are one count; a run goes on in the cloud when cancelled";
	EXPECT_NE(Text(Obj(Last, TEXT("counts"))).find("\"Running\":2"), std::string::npos) << "spelt as first seen";
	EXPECT_EQ(Str(Last, TEXT("state")), "cancelled");
}

TEST_F(FBatchStatus, AnUnknownBatchIsAnErrorEverywhere)
{
	const FString Expected = TEXT("No batch zz.");
	for (const FTeskuError& Error : {Engine->Status(TEXT("zz"), 0, 1, {}, false, 0, 1).GetError(), Engine->Items(TEXT("zz"), 0, 1, {}, {}).GetError(),
			 Engine->ItemDetail(TEXT("zz"), TEXT("a")).GetError(), Engine->IsWaitDone(TEXT("zz"), 0, TEXT("change")).GetError(),
			 Engine->Wait(TEXT("zz"), 0, 10.0, TEXT("change")).GetError(), Engine->WaitResult(TEXT("zz"), 0, false).GetError()})
	{
		EXPECT_EQ(Utf8(Error.Message), Utf8(Expected));
		EXPECT_EQ(Utf8(Error.Code), "unknown_batch");
		EXPECT_EQ(Error.Kind, ETeskuErrorKind::Service);
	}
}

TEST_F(FBatchStatus, AWaitReturnsAtOnceOnTheGameThreadAndSoonAfterAChangeElsewhere)
{
	const FString BatchId = Submit(Request(2, "scene_asset", "\"review\":[\"image\"]"));
	// 1 is the version after the submission, so nothing has changed since and the call would have
	// to wait. On this thread it answers at once, marked as timed out, whatever the 30 seconds
	// say.
	const TSharedPtr<FJsonObject> Now = Engine->Wait(BatchId, 1, 30.0, TEXT("change")).GetValue();
	EXPECT_TRUE(Now->GetBoolField(TEXT("timed_out"))) << "the game thread never waits";
	EXPECT_EQ(Arr(Now, TEXT("changed")).Num(), 0);

	TSharedPtr<FJsonObject> Waited;
	std::thread Worker([&]() { Waited = Engine->Wait(BatchId, 1, 30.0, TEXT("change")).GetValue(); });
	// Gives the worker time to begin its wait. Should it be late, the change is there already and
	// the answer is the same.
	FPlatformProcess::Sleep(0.05);
	SetState(BatchId, 2, TEXT("running"));
	Worker.join();
	ASSERT_TRUE(Waited.IsValid());
	EXPECT_FALSE(Waited->GetBoolField(TEXT("timed_out")));
	ASSERT_EQ(Arr(Waited, TEXT("changed")).Num(), 1);
	EXPECT_EQ(Str(Arr(Waited, TEXT("changed"))[0]->AsObject(), TEXT("key")), "k2");

	// Until "settled": every item waiting for review is enough.
	EXPECT_FALSE(Engine->IsWaitDone(BatchId, 0, TEXT("Settled")).GetValue());
	std::thread Settler([&]() { Waited = Engine->Wait(BatchId, 0, 30.0, TEXT("settled")).GetValue(); });
	FPlatformProcess::Sleep(0.05);
	// One item waiting for review is not enough, since item 2 is still running; the second change
	// is what ends the wait.
	SetState(BatchId, 1, TEXT("awaiting_review"));
	SetState(BatchId, 2, TEXT("awaiting_review"));
	Settler.join();
	EXPECT_FALSE(Waited->GetBoolField(TEXT("timed_out")));
	EXPECT_TRUE(Waited->GetBoolField(TEXT("settled")));
	EXPECT_EQ(Text(Obj(Waited, TEXT("counts"))), "{\"awaiting_review\":2}");
	EXPECT_EQ(Arr(Waited, TEXT("result")).Num(), 2) << "a settled batch answers its results";

	// A negative time-out is none: a check, then the answer.
	std::thread Short([&]() { Waited = Engine->Wait(BatchId, 1000, -5.0, TEXT("change")).GetValue(); });
	Short.join();
	EXPECT_TRUE(Waited->GetBoolField(TEXT("timed_out")));
}

TEST_F(FBatchStatus, TheBatchListShowsEveryChangeOfEachBatchAndHandsOutCopiesOfItsOwn)
{
	const FString First = Submit(Request(3));
	Clock.store(5001.0);
	const FString Second = Submit(Request(3));
	ASSERT_FALSE(First.IsEmpty());
	ASSERT_FALSE(Second.IsEmpty());
	// A listed batch is its status answer without what only a status carries.
	auto Expected = [this](const FString& BatchId)
	{
		// The expectation comes from a status asked for after the change, so a list row left over
		// from before it would differ.
		const TSharedPtr<FJsonObject> Status = StatusOf(BatchId, 0);
		for (const TCHAR* Name : {TEXT("changed"), TEXT("more"), TEXT("complete"), TEXT("next_since"), TEXT("result"), TEXT("result_more"), TEXT("result_next_after")})
		{
			Status->RemoveField(Name);
		}
		return Text(Status);
	};
	struct FStep
	{
		const char* Name;
		TFunction<void()> Change;
	};
	TArray<TSharedPtr<FJsonValue>> Listed;
	const TArray<FStep> Steps = {
		{"the first list", [] {}},
		{"a list with nothing changed", [] {}},
		{"an item held", [&] { SetState(Second, 1, TEXT("held")); }},
		{"an item failed", [&] { FTeskuBatchEngineTesting::Finish(*Engine, First, ItemId(First, 2), TEXT("failed"), TEXT("broke")); }},
		{"a batch paused", [&] { EXPECT_TRUE(Engine->Control(First, TEXT("pause"), {}).HasValue()); }},
		{"the batch resumed", [&] { EXPECT_TRUE(Engine->Control(First, TEXT("resume"), {}).HasValue()); }},
		{"an item's outputs changed", [&] { SetOutputs(Second, 1, "{\"image_asset_id\":\"img-1\"}"); }},
		{"a batch settled", [&]
			{
				for (int32 Position = 1; Position <= 3; ++Position) { FTeskuBatchEngineTesting::Finish(*Engine, Second, ItemId(Second, Position), TEXT("succeeded"), FString()); }
				FTeskuBatchEngineTesting::Settle(*Engine, Second);
			}},
		{"a caller changed the list it was given", [&]
			{
				// Listed still holds the rows of the step before, as the loop replaces it after
				// Change. Writing into them must not reach the engine, so the next list has to
				// match the status again.
				for (const TSharedPtr<FJsonValue>& Summary : Listed)
				{
					Summary->AsObject()->SetStringField(TEXT("state"), TEXT("changed by a caller"));
					Obj(Summary->AsObject(), TEXT("counts"))->SetNumberField(TEXT("queued"), 99);
				}
			}},
	};
	for (const FStep& Step : Steps)
	{
		Step.Change();
		Listed = Engine->Batches();
		ASSERT_EQ(Listed.Num(), 2) << Step.Name;
		EXPECT_EQ(Text(Listed[0]->AsObject()), Expected(First)) << Step.Name;
		EXPECT_EQ(Text(Listed[1]->AsObject()), Expected(Second)) << Step.Name;
	}
	EXPECT_EQ(Str(Listed[1]->AsObject(), TEXT("state")), "done");
	EXPECT_EQ(Num(Obj(Listed[1]->AsObject(), TEXT("counts")), TEXT("succeeded")), 3.0);
}
