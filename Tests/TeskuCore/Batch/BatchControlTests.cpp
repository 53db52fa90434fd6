// Review and control on records set by hand: every action over the item states it meets, with its
// note or refusal, and refusals that leave the records and the store exactly as they were.
#include <gtest/gtest.h>

#include "Batch/TeskuMemoryBatchStore.h"
#include "BatchTestSupport.h"
#include "FakeStageProvider.h"

using namespace BatchTest;

namespace
{
	const char* const PauseNote = "No new submissions or advancement; runs already in Tesku continue and are still watched.";
	const char* const RepreparedNote = "Reprepared items run every stage again: new runs, charged.";

	// Count is the number of items left under way by the cancel, not the number cancelled. An item
	// in the uncertain state or with a local step running is counted too.
	std::string CancelNote(int32 Count)
	{
		return "The Tesku API has no way to cancel a run: " + std::to_string(Count)
			+ " run(s) already submitted continue, are still watched, and are charged if they succeed. Nothing else is submitted.";
	}

	// Runs the engine on a fake provider and a store in memory. The engine is not started, so no
	// scheduler moves an item between a test's setup and its call, and the states set by hand are
	// the ones the action meets.
	class FBatchControl : public testing::Test
	{
	protected:
		TSharedRef<FFakeStageProvider> Provider = MakeShared<FFakeStageProvider>();
		TSharedRef<FTeskuMemoryBatchStore> Store = MakeShared<FTeskuMemoryBatchStore>();
		TUniquePtr<FTeskuBatchEngine> Engine;
		FString BatchId;

		void SetUp() override
		{
			FTeskuBatchEngineOptions Options;
			// The clock stands still, so the times the engine takes from it are the same before
			// and after a call and cannot make two snapshots differ.
			Options.Clock = []() { return 5000.0; };
			Engine = MakeUnique<FTeskuBatchEngine>(Provider, Store, Options);
		}

		// Takes the items as JSON objects joined by commas, without the brackets. Each call
		// submits a new batch to the same engine and points BatchId at it, so the helpers below
		// speak of the latest batch.
		void Make(const std::string& Items) { BatchId = BatchIdOf(Engine->SubmitBatch(Json("{\"items\":[" + Items + "]}"))); }
		TSharedPtr<FJsonObject> Batch() { return FTeskuBatchEngineTesting::Batch(*Engine, BatchId); }
		TSharedPtr<FJsonObject> Item(int32 Position) { return FTeskuBatchEngineTesting::Item(*Engine, BatchId, ItemId(BatchId, Position)); }
		std::string StateOf(int32 Position) { return Str(Item(Position), TEXT("state")); }
		/** Sets the item's state (and, for "failed", its stage's status) as the engine would have. */
		void Put(int32 Position, const std::string& State)
		{
			// Goes through the engine's test access, not through an action, so any state can be
			// set without the steps that would lead to it. The position counts from one.
			FTeskuBatchEngineTesting::ChangeItem(*Engine, BatchId, ItemId(BatchId, Position), [&State](const TSharedPtr<FJsonObject>& Record)
			{
				Record->SetStringField(TEXT("state"), UTF8_TO_TCHAR(State.c_str()));
				if (State == "failed") { Path(Record, {TEXT("stages"), *Record->GetStringField(TEXT("stage"))})->SetStringField(TEXT("status"), TEXT("failed")); }
			});
		}
		void PutBatch(const char* State, const char* Reason = "")
		{
			// Writes the fields straight into the batch record in memory, with no action and no
			// save of its own.
			Batch()->SetStringField(TEXT("state"), UTF8_TO_TCHAR(State));
			Batch()->SetStringField(TEXT("paused_reason"), UTF8_TO_TCHAR(Reason));
		}
		// Ids may hold item ids or keys. Left empty it names no item, which cancel takes as the
		// whole batch and which retry and reprepare refuse.
		TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Control(const char* Action, const std::vector<FString>& Ids = {})
		{
			return Engine->Control(BatchId, UTF8_TO_TCHAR(Action), TArray<FString>(Ids.data(), (int32)Ids.size()));
		}
		TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Review(const std::string& Decisions)
		{
			// The list is wrapped in an object because Json yields an object; the decisions are
			// then taken out of its "d" field. The text passed in need not be a list of valid
			// decisions, which the test of bad lists relies on.
			const TSharedPtr<FJsonObject> Wrapped = Json("{\"d\":" + Decisions + "}");
			return Engine->Review(BatchId, Wrapped->GetArrayField(TEXT("d")));
		}
		/** The batch in memory and in the store, to show that a refusal changed neither. */
		std::string Snapshot() { return Text(Batch()) + "\n" + Text(Store->Stored(BatchId)); }
		std::string LastEvent()
		{
			const TArray<TSharedPtr<FJsonValue>> Events = Arr(Batch(), TEXT("events"));
			return Events.Num() ? Str(Events.Last()->AsObject(), TEXT("kind")) : std::string();
		}
	};

	// Builds the text Make expects: Items({"a", "b"}) gives two objects with one comma between
	// them. Tests that need a dependant or a retexture item append it to this text with a comma of
	// their own.
	std::string Items(std::initializer_list<const char*> Keys)
	{
		std::string Out;
		for (const char* Key : Keys)
		{
			Out += (Out.empty() ? "" : ",") + std::string("{\"key\":\"") + Key + "\",\"pipeline\":\"scene_asset\",\"review\":[]}";
		}
		return Out;
	}
}

// Each row sets up the item states and the batch state, performs one action and compares the
// answer, the items and the store. Items are named a, b, c and d by position, so the Keys of a row
// refer to its States in that order.
TEST_F(FBatchControl, EachActionOverTheStatesItMeets)
{
	struct FCase
	{
		const char* Name;
		const char* BatchState;
		const char* PausedReason;
		std::vector<std::string> States;
		const char* Action;
		std::vector<const char*> Keys;
		const char* AnswerState;
		std::vector<std::string> After;
		std::string Note;
		const char* AnswerReason;
	};
	// Cancel leaves busy items running: with one still running the batch becomes "cancelled", with
	// none it settles as "done". Cancel by ids leaves the batch active and item c untouched. Pause
	// keeps a reason that is already there, so "Invalid API key" is not replaced by "paused on
	// request", and resume clears it. Retry makes a done batch active again and passes over items
	// that neither failed nor are held, without an error.
	const FCase Cases[] = {
		{"pause", "active", "", {"running", "queued"}, "pause", {}, "paused", {"running", "queued"}, PauseNote, "paused on request"},
		{"pause keeps a systemic reason", "paused", "Invalid API key", {"queued"}, "PAUSE", {}, "paused", {"queued"}, PauseNote, "Invalid API key"},
		{"resume", "paused", "Invalid API key", {"queued"}, "resume", {}, "active", {"queued"}, "", ""},
		{"resume of an active batch", "active", "", {"queued"}, "resume", {}, "active", {"queued"}, "", ""},
		{"resume of a done batch settles again", "done", "", {"succeeded", "failed"}, "resume", {}, "done", {"succeeded", "failed"}, "", ""},
		{"cancel of the whole batch", "active", "", {"running", "queued", "held", "succeeded"}, "cancel", {}, "cancelled",
			{"running", "cancelled", "cancelled", "succeeded"}, CancelNote(1), ""},
		{"cancel with nothing busy", "active", "", {"queued", "awaiting_review", "failed"}, "cancel", {}, "done", {"cancelled", "cancelled", "failed"}, CancelNote(0), ""},
		{"cancel by ids", "active", "", {"queued", "uncertain", "queued"}, "cancel", {"a", "b"}, "active", {"cancelled", "uncertain", "queued"}, CancelNote(1), ""},
		{"retry of the failed and held", "done", "", {"failed", "held", "succeeded"}, "retry", {"a", "b", "c"}, "active", {"queued", "queued", "succeeded"}, "", ""},
		{"retry passes over what is not failed nor held", "active", "", {"running", "queued"}, "retry", {"a", "b"}, "active", {"running", "queued"}, "", ""},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		static const char* const Keys[] = {"a", "b", "c", "d"};
		std::string Request;
		// Builds one item for each state in the row, so the batch has exactly as many items as the
		// row describes.
		for (size_t Index = 0; Index < Case.States.size(); ++Index) { Request += (Index ? "," : "") + std::string("{\"key\":\"") + Keys[Index] + "\",\"pipeline\":\"scene_asset\",\"review\":[]}"; }
		Make(Request);
		for (size_t Index = 0; Index < Case.States.size(); ++Index) { Put((int32)Index + 1, Case.States[Index]); }
		PutBatch(Case.BatchState, Case.PausedReason);

		std::vector<FString> Ids;
		for (const char* Key : Case.Keys) { Ids.push_back(UTF8_TO_TCHAR(Key)); }
		const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer = Control(Case.Action, Ids);
		// The text after the assertion is evaluated only when it fails, so GetError is not asked
		// of an answer that holds a value.
		ASSERT_TRUE(Answer.HasValue()) << Utf8(Answer.GetError().Message);
		const TSharedPtr<FJsonObject> Summary = Answer.GetValue();
		EXPECT_EQ(Str(Summary, TEXT("state")), Case.AnswerState);
		EXPECT_EQ(Str(Summary, TEXT("paused_reason")), Case.AnswerReason);
		EXPECT_EQ(Str(Summary, TEXT("note")), Case.Note);
		FString LastKey;
		// Walks the fields in their order and is left holding the last key. Reading the note by
		// name would not show where it stands.
		for (const TPair<FString, TSharedPtr<FJsonValue>>& Field : Summary->Values) { LastKey = Field.Key; }
		EXPECT_EQ(Utf8(LastKey), "note") << "the note comes last";
		for (size_t Index = 0; Index < Case.After.size(); ++Index) { EXPECT_EQ(StateOf((int32)Index + 1), Case.After[Index]) << Keys[Index]; }
		// The whole batch reaches the store with the answer.
		EXPECT_EQ(Text(Store->Stored(BatchId)), Text(Batch()));
		// The event carries the action as the caller wrote it, so the row with "PAUSE" looks for
		// "control_PAUSE". When the action also settles the batch, the settling adds a "done"
		// event after it.
		EXPECT_TRUE(LastEvent() == "control_" + std::string(Case.Action) || LastEvent() == "done") << LastEvent();
	}
}

TEST_F(FBatchControl, RefusalsSayWhyAndChangeNothing)
{
	struct FCase
	{
		const char* Name;
		const char* BatchState;
		std::vector<std::string> States;
		const char* Action;
		std::vector<const char*> Keys;
		const char* Code;
		std::string Message;
	};
	// One wrong id refuses the whole list: "a" and "b" could both be retried, but "nope" between
	// them stops it. An empty Message marks the two rows about a cancelled batch, for which the
	// loop looks for the words "was cancelled" in place of the full text.
	const FCase Cases[] = {
		{"an unknown action", "active", {"queued"}, "stop", {}, "invalid_request", "action must be pause, resume, cancel, retry or reprepare."},
		{"retry without ids", "active", {"failed"}, "retry", {}, "invalid_request", "retry needs item_ids: a failed run is only run again on purpose."},
		{"reprepare without ids", "active", {"failed"}, "reprepare", {}, "invalid_request", "reprepare needs item_ids."},
		{"an id that names no item", "active", {"failed", "failed"}, "retry", {"a", "nope", "b"}, "unknown_batch", "No such item in this batch."},
		{"cancel of an unknown id", "active", {"queued"}, "cancel", {"nope"}, "unknown_batch", "No such item in this batch."},
		{"reprepare of a scene item", "active", {"held"}, "reprepare", {"a"}, "invalid_request", "a: only a held or failed retexture item can be reprepared (it is held)."},
		{"retry in a cancelled batch", "cancelled", {"failed"}, "retry", {"a"}, "invalid_request", ""},
		{"reprepare in a cancelled batch", "cancelled", {"failed"}, "reprepare", {"a"}, "invalid_request", ""},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		Make(Case.States.size() == 1 ? Items({"a"}) : Items({"a", "b"}));
		for (size_t Index = 0; Index < Case.States.size(); ++Index) { Put((int32)Index + 1, Case.States[Index]); }
		PutBatch(Case.BatchState);
		// Taken after the setup, so the comparison covers the refused call alone. It holds both
		// the record in memory and the stored one, and would show a version, an event or a save
		// that slipped through.
		const std::string Before = Snapshot();

		std::vector<FString> Ids;
		for (const char* Key : Case.Keys) { Ids.push_back(UTF8_TO_TCHAR(Key)); }
		const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer = Control(Case.Action, Ids);
		ASSERT_TRUE(Answer.HasError());
		EXPECT_EQ(Utf8(Answer.GetError().Code), Case.Code);
		if (!Case.Message.empty()) { EXPECT_EQ(Utf8(Answer.GetError().Message), Case.Message); }
		else { EXPECT_NE(Utf8(Answer.GetError().Message).find("was cancelled"), std::string::npos) << Utf8(Answer.GetError().Message); }
		EXPECT_EQ(Snapshot(), Before);
	}

	// A batch that is not known gives the same code as an item that is not known; the message is
	// what tells them apart.
	const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Unknown = Engine->Control(TEXT("0000000000000000"), TEXT("pause"), {});
	ASSERT_TRUE(Unknown.HasError());
	EXPECT_EQ(Utf8(Unknown.GetError().Code), "unknown_batch");
}

TEST_F(FBatchControl, RetryStartsANewAttemptOfTheStageAndKeepsTheOldOneInItsHistory)
{
	Make(Items({"a", "b"}) + ",{\"key\":\"c\",\"pipeline\":\"scene_asset\",\"depends_on\":[\"a\"],\"review\":[]}");
	// Leaves the traces a failed run would leave: a node id, a cloud status, the sent mark and a
	// cancel request. Each of them must be moved to the history or cleared by the retry below.
	FTeskuBatchEngineTesting::ChangeItem(*Engine, BatchId, ItemId(BatchId, 1), [](const TSharedPtr<FJsonObject>& Record)
	{
		const TSharedPtr<FJsonObject> Stage = Path(Record, {TEXT("stages"), TEXT("image")});
		Stage->GetObjectField(TEXT("ids"))->SetStringField(TEXT("node_id"), TEXT("node-1"));
		Stage->SetStringField(TEXT("cloud_status"), TEXT("FAILED"));
		Stage->SetBoolField(TEXT("run_sent"), true);
		Record->SetBoolField(TEXT("cancel_requested"), true);
	});
	FTeskuBatchEngineTesting::Finish(*Engine, BatchId, ItemId(BatchId, 1), TEXT("failed"), TEXT("boom"));
	Path(Item(1), {TEXT("stages"), TEXT("image")})->SetStringField(TEXT("status"), TEXT("failed"));
	// Item c depends on a and is blocked by its failure. This must hold before the retry, or the
	// later check that c is queued again would prove nothing.
	ASSERT_EQ(StateOf(3), "blocked");
	int32 SignIns = Provider->CallCount(EFakeSlot::SignIn);

	// The first item by its id, the batch id followed by -0001.
	const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer = Control("retry", {ItemId(BatchId, 1)});
	ASSERT_TRUE(Answer.HasValue());
	// A retry signs in exactly once more, so an item that failed over its sign-in does not go back
	// to the queue with the old one.
	EXPECT_EQ(Provider->CallCount(EFakeSlot::SignIn), SignIns + 1);
	const TSharedPtr<FJsonObject> Stage = Path(Item(1), {TEXT("stages"), TEXT("image")});
	EXPECT_EQ(Num(Stage, TEXT("attempt")), 2.0);
	// The history entry takes the ids, status, error and cloud status of the old attempt. The sent
	// mark is not among them; it is reset on the stage itself, so the new attempt starts as
	// unsent.
	EXPECT_EQ(Text(Stage->GetArrayField(TEXT("history"))[0]->AsObject()),
		"{\"attempt\":1,\"ids\":{\"node_id\":\"node-1\"},\"status\":\"failed\",\"error\":null,\"cloud_status\":\"FAILED\"}");
	EXPECT_EQ(Arr(Stage, TEXT("history")).Num(), 1);
	EXPECT_EQ(Text(Obj(Stage, TEXT("ids"))), "{}") << "a new attempt on a new node";
	EXPECT_FALSE(Stage->GetBoolField(TEXT("run_sent")));
	EXPECT_EQ(StateOf(1), "queued");
	EXPECT_EQ(Str(Item(1), TEXT("reason")), "retry requested");
	EXPECT_FALSE(Item(1)->GetBoolField(TEXT("cancel_requested"))) << "the later choice wins";
	EXPECT_EQ(StateOf(3), "queued") << "its dependant waits again";
	EXPECT_EQ(Str(Item(3), TEXT("reason")), "");

	// A second retry after another failure keeps both attempts, oldest first.
	Put(1, "failed");
	// The counting goes on from the stage: attempts 1 and 2 are now in the history and 3 is the
	// current one. The newest entry is added at the end, so index 1 holds attempt 2.
	ASSERT_TRUE(Control("retry", {TEXT("A")}).HasValue()) << "by key, in any case";
	const TSharedPtr<FJsonObject> Third = Path(Item(1), {TEXT("stages"), TEXT("image")});
	EXPECT_EQ(Num(Third, TEXT("attempt")), 3.0);
	ASSERT_EQ(Arr(Third, TEXT("history")).Num(), 2);
	EXPECT_EQ(Num(Third->GetArrayField(TEXT("history"))[1]->AsObject(), TEXT("attempt")), 2.0);
}

TEST_F(FBatchControl, CancelMarksBusyItemsAndEndsTheRestWithTheirDependants)
{
	// y waits for x, and z is an unrelated retexture item that is put in the middle of a local
	// step. One cancel thus meets a waiting item, its dependant and a busy one.
	Make(Items({"x"}) + ",{\"key\":\"y\",\"pipeline\":\"scene_asset\",\"depends_on\":[\"x\"],\"review\":[]},{\"key\":\"z\",\"pipeline\":\"retexture\",\"target\":\"/Game/Z\"}");
	Put(3, "local_running");
	const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer = Control("cancel");
	ASSERT_TRUE(Answer.HasValue());
	EXPECT_EQ(StateOf(1), "cancelled");
	// Ending x blocks y at once, before the cancel comes to y. Being ended already, y keeps
	// "blocked" and the reason that names x, which tells a user more than a plain "cancelled"
	// would.
	EXPECT_EQ(StateOf(2), "blocked") << "ended by its dependency first, then not cancelled again";
	EXPECT_EQ(Str(Item(2), TEXT("reason")), "depends on x, which is cancelled");
	EXPECT_EQ(StateOf(3), "local_running");
	// A step under way is not cut off. The request is noted on the item and its state stays, so
	// the count in the note is 1.
	EXPECT_TRUE(Item(3)->GetBoolField(TEXT("cancel_requested")));
	EXPECT_EQ(Str(Answer.GetValue(), TEXT("note")), CancelNote(1)) << "a local step counts as work under way";
	EXPECT_EQ(Text(Obj(Answer.GetValue(), TEXT("counts"))), "{\"cancelled\":1,\"blocked\":1,\"local_running\":1}");
	EXPECT_EQ(Provider->Claims().Num(), 1) << "ended items gave their claims back; the running one keeps its own";
}

TEST_F(FBatchControl, RepreparedItemsAreCapturedAgainAndRunEveryStageAgain)
{
	Make("{\"key\":\"r1\",\"pipeline\":\"retexture\",\"target\":\"/Game/R1\"},{\"key\":\"r2\",\"pipeline\":\"retexture\",\"target\":\"/Game/R2\"},"
		 "{\"key\":\"r3\",\"pipeline\":\"retexture\",\"target\":\"/Game/R3\",\"depends_on\":[\"r1\"]}");
	// Places r1 at its last stage, held, with an attempt behind each stage and an approval of its
	// edit. That gives the reprepare something to undo at every point it has to reset.
	FTeskuBatchEngineTesting::ChangeItem(*Engine, BatchId, ItemId(BatchId, 1), [](const TSharedPtr<FJsonObject>& Record)
	{
		Record->SetStringField(TEXT("stage"), TEXT("apply"));
		Record->SetStringField(TEXT("state"), TEXT("held"));
		Record->SetBoolField(TEXT("cancel_requested"), true);
		const TSharedPtr<FJsonObject> Stages = Record->GetObjectField(TEXT("stages"));
		for (const TCHAR* Name : {TEXT("edit"), TEXT("pbr"), TEXT("apply")})
		{
			Stages->SetObjectField(Name, Json("{\"attempt\":1,\"ids\":{\"node_id\":\"n\"},\"status\":\"succeeded\",\"outputs\":{}}"));
		}
		Record->SetObjectField(TEXT("approvals"), Json("{\"edit\":{\"decision\":\"approve\"}}"));
	});
	// r3 is ended as blocked by hand so that the check at the end can show it waiting again.
	FTeskuBatchEngineTesting::Finish(*Engine, BatchId, ItemId(BatchId, 3), TEXT("blocked"), TEXT("depends on r1"));
	const int32 Recaptures = Provider->CallCount(EFakeSlot::Recapture);

	const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer = Control("reprepare", {TEXT("r1")});
	ASSERT_TRUE(Answer.HasValue()) << Utf8(Answer.GetError().Message);
	EXPECT_EQ(Provider->CallCount(EFakeSlot::Recapture), Recaptures + 1);
	EXPECT_EQ(Str(Answer.GetValue(), TEXT("note")), RepreparedNote);
	const TSharedPtr<FJsonObject> Record = Item(1);
	// The spec is replaced by the one the provider's Recapture answered with; the fake marks its
	// answer with "recaptured".
	EXPECT_EQ(Num(Obj(Record, TEXT("spec")), TEXT("recaptured")), 1.0) << "its \"spec\" member is the recaptured one";
	EXPECT_EQ(Str(Record, TEXT("stage")), "prepare");
	EXPECT_EQ(Str(Record, TEXT("state")), "local_queued");
	EXPECT_EQ(Str(Record, TEXT("reason")), "reprepared: the object as it is now");
	// The old approval was given for an edit made from the earlier capture. Were it kept, the new
	// edit could pass without anyone having looked at it.
	EXPECT_EQ(Text(Obj(Record, TEXT("approvals"))), "{}");
	EXPECT_FALSE(Record->GetBoolField(TEXT("cancel_requested")));
	for (const TCHAR* Name : {TEXT("prepare"), TEXT("edit"), TEXT("pbr"), TEXT("apply")})
	{
		// Each of the four stages goes from attempt 1 to 2, also those after prepare that have not
		// come up again yet. Their old results cannot then pass for results of the new capture.
		EXPECT_EQ(Num(Path(Record, {TEXT("stages"), Name}), TEXT("attempt")), 2.0) << Utf8(Name);
	}
	EXPECT_EQ(StateOf(3), "local_queued") << "its dependant waits again";

	// Every item is captured before any changes: one that cannot be refuses the whole list.
	Put(1, "held");
	Put(2, "failed");
	// The scripted failure applies to r2 alone, so r1, first in the list, is captured without
	// trouble. Its new spec must still not be stored, because the failure of r2 refuses the list.
	// The answer names the item by its key: "r2: the object is gone".
	Provider->Script(EFakeSlot::Recapture, FString(), FFakeAnswer::Failing(ETeskuBatchFailureKind::Held, TEXT("the object is gone")).ForKey(TEXT("r2")));
	const std::string Before = Snapshot();
	const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Refused = Control("reprepare", {TEXT("r1"), TEXT("r2")});
	ASSERT_TRUE(Refused.HasError());
	EXPECT_EQ(Utf8(Refused.GetError().Code), "invalid_request");
	EXPECT_EQ(Utf8(Refused.GetError().Message), "r2: the object is gone");
	EXPECT_EQ(Snapshot(), Before) << "r1 keeps its spec and attempts";
}

TEST_F(FBatchControl, ReviewAppliesDecisionsOnlyToItemsAwaitingThem)
{
	Make(Items({"a", "b", "c"}) + ",{\"key\":\"d\",\"pipeline\":\"scene_asset\",\"depends_on\":[\"b\"],\"review\":[]}");
	for (int32 Position : {1, 2}) { Put(Position, "awaiting_review"); }
	Put(3, "held");
	// Mixes an item named by key with one named by id, a decision in mixed case and a note with a
	// space at its end. c is held, which is no error: its result says applied false with the
	// reason, and the other two decisions still count.
	const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer =
		Review("[{\"key\":\"a\",\"decision\":\"Approve\"},{\"item_id\":\"" + Utf8(ItemId(BatchId, 2)) + "\",\"decision\":\"reject\",\"note\":\"wrong object \"},"
			   "{\"key\":\"c\",\"decision\":\"approve\"}]");
	ASSERT_TRUE(Answer.HasValue());
	const TArray<TSharedPtr<FJsonValue>> Results = Arr(Answer.GetValue(), TEXT("results"));
	ASSERT_EQ(Results.Num(), 3);
	EXPECT_EQ(Text(Results[0]->AsObject()), "{\"item_id\":\"" + Utf8(ItemId(BatchId, 1)) + "\",\"applied\":true,\"state\":\"queued\"}");
	EXPECT_EQ(Text(Results[1]->AsObject()), "{\"item_id\":\"" + Utf8(ItemId(BatchId, 2)) + "\",\"applied\":true,\"state\":\"rejected\"}");
	EXPECT_EQ(Text(Results[2]->AsObject()), "{\"item_id\":\"" + Utf8(ItemId(BatchId, 3)) + "\",\"applied\":false,\"reason\":\"item is held\"}");
	// The version in the answer is the one after the decisions, so a caller can use it to ask for
	// later changes.
	EXPECT_EQ(Num(Answer.GetValue(), TEXT("version")), Num(Batch(), TEXT("version")));
	EXPECT_EQ(Str(Path(Item(1), {TEXT("approvals"), TEXT("image")}), TEXT("decision")), "Approve") << "stored as written";
	EXPECT_EQ(Str(Path(Item(1), {TEXT("approvals"), TEXT("image")}), TEXT("note")), "");
	EXPECT_EQ(Str(Item(1), TEXT("stage")), "mesh");
	// The stage, a colon and the note make up the reason, and the space at the end of the note is
	// trimmed. With no note, as in the last part of this test, the same trimming leaves "rejected
	// at image:".
	EXPECT_EQ(Str(Item(2), TEXT("reason")), "rejected at image: wrong object");
	EXPECT_EQ(StateOf(4), "blocked");
	EXPECT_EQ(Str(Item(4), TEXT("reason")), "depends on b, which is rejected");
	EXPECT_EQ(Text(Store->Stored(BatchId)), Text(Batch())) << "written whole once";

	// A review that applies nothing (an empty list, or items no longer awaiting one) writes nothing.
	const int32 Saves = Store->SaveCount.load();
	// Item a was approved above and now waits at mesh, so the second call finds nothing to apply
	// and still succeeds. Sending the same decision twice is therefore harmless and costs no save.
	ASSERT_TRUE(Review("[]").HasValue());
	ASSERT_TRUE(Review("[{\"key\":\"a\",\"decision\":\"approve\"}]").HasValue());
	EXPECT_EQ(Store->SaveCount.load(), Saves);

	// A reject without a note ends its reason with the colon; the last item's decision leaves the
	// batch to the scheduler to settle.
	Make(Items({"a"}));
	Put(1, "awaiting_review");
	const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Last = Review("[{\"key\":\"a\",\"decision\":\"REJECT\"}]");
	ASSERT_TRUE(Last.HasValue());
	EXPECT_EQ(Str(Item(1), TEXT("reason")), "rejected at image:");
	// The only item has ended, yet the batch stays active. A caller must not expect "done" in the
	// answer to a review.
	EXPECT_EQ(Str(Batch(), TEXT("state")), "active") << "review never settles";
}

TEST_F(FBatchControl, AReviewListWithOneBadDecisionAppliesNone)
{
	struct FCase
	{
		const char* Name;
		const char* Middle;
		const char* Code;
		const char* Message;
	};
	// The faulty entry stands between two good ones, so both a stop halfway and a skip of the bad
	// entry would show. When an entry has an item_id and a key, the id is the one looked up and
	// named. An entry that is no object names nothing, which leaves two spaces in "No item  in
	// batch".
	const FCase Cases[] = {
		{"an unknown key", "{\"key\":\"nope\",\"decision\":\"approve\"}", "unknown_batch", "No item nope in batch %s."},
		{"an unknown id before its key", "{\"item_id\":\"x-9\",\"key\":\"nope\",\"decision\":\"approve\"}", "unknown_batch", "No item x-9 in batch %s."},
		{"not an object", "7", "unknown_batch", "No item  in batch %s."},
		{"a word that is no decision", "{\"key\":\"b\",\"decision\":\"maybe\"}", "invalid_request", "decision must be 'approve' or 'reject'."},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		Make(Items({"a", "b", "c"}));
		for (int32 Position : {1, 2, 3}) { Put(Position, "awaiting_review"); }
		const std::string Before = Snapshot();
		const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer =
			Review(std::string("[{\"key\":\"a\",\"decision\":\"approve\"},") + Case.Middle + ",{\"key\":\"c\",\"decision\":\"reject\"}]");
		ASSERT_TRUE(Answer.HasError());
		EXPECT_EQ(Utf8(Answer.GetError().Code), Case.Code);
		std::string Expected = Case.Message;
		// The batch id is not known until Make has run, so the table holds %s in its place. The
		// row about the decision word has none and is compared as it is.
		if (const size_t At = Expected.find("%s"); At != std::string::npos) { Expected.replace(At, 2, Utf8(BatchId)); }
		EXPECT_EQ(Utf8(Answer.GetError().Message), Expected);
		// The approval of a comes first in the list and is valid, so equal snapshots show that the
		// whole list is checked before any decision is applied.
		EXPECT_EQ(Snapshot(), Before);
	}
}
