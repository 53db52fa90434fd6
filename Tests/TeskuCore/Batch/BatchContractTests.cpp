// The contract between the engine and the stage operations: failures made from service errors,
// the operations' defaults, run states, and the stage context with its recorded ids, run-sent
// marks and warnings.
#include <gtest/gtest.h>

#include "Batch/TeskuBatchPayload.h"
#include "Batch/TeskuBatchRunState.h"
#include "Batch/TeskuBatchStore.h"
#include "Batch/TeskuMemoryBatchStore.h"
#include "BatchTestSupport.h"
#include "CrashInjectionFile.h"
#include "HAL/PlatformFileManager.h"
#include "TempFolder.h"

using namespace BatchTest;

// Walks a table of service errors through FromError and checks kind, message, code and retry delay
// of each failure. The kind decides what the engine may do next, so a row that changes kind
// changes how a whole batch behaves, not just a text.
TEST(TeskuBatchFailure, FromErrorMapsEveryServiceError)
{
	using EKind = ETeskuBatchFailureKind;
	struct FCase
	{
		FTeskuError Error;
		EKind Kind;
		const char* Message;
		const char* Code;
	};
	// The HTTP status alone does not settle the kind, because a known code is weighed with it. A
	// 404 with PROJECT_NOT_FOUND is systemic, while a 404 without a code is permanent and takes
	// "404" as its code. A 403 with quota_exceeded is systemic, while a bare 403 is transient with
	// an empty code. A bare 402 is systemic on its status, which then stands in the message: "pay
	// (402)".
	const FCase Cases[] = {
		{FTeskuError::Auth(TEXT("Invalid API key"), 401), EKind::Systemic, "The API key was refused: Invalid API key", "auth"},
		{FTeskuError::Plan(TEXT("no 3D")), EKind::Systemic, "The plan does not include this: no 3D", "PLAN_FEATURE_REQUIRED"},
		{FTeskuError::Api(TEXT("gone"), 404, TEXT("PROJECT_NOT_FOUND")), EKind::Systemic, "gone (PROJECT_NOT_FOUND)", "PROJECT_NOT_FOUND"},
		{FTeskuError::Api(TEXT("no graph"), 400, TEXT("GRAPH_NOT_FOUND")), EKind::Systemic, "no graph (GRAPH_NOT_FOUND)", "GRAPH_NOT_FOUND"},
		{FTeskuError::Api(TEXT("poor"), 402, TEXT("INSUFFICIENT_CREDITS")), EKind::Systemic, "poor (INSUFFICIENT_CREDITS)", "INSUFFICIENT_CREDITS"},
		{FTeskuError::Api(TEXT("too much"), 403, TEXT("quota_exceeded")), EKind::Systemic, "too much (quota_exceeded)", "quota_exceeded"},
		{FTeskuError::Api(TEXT("upgrade"), 403, TEXT("PLAN_FEATURE_REQUIRED")), EKind::Systemic, "upgrade (PLAN_FEATURE_REQUIRED)", "PLAN_FEATURE_REQUIRED"},
		{FTeskuError::Api(TEXT("pay"), 402, TEXT("")), EKind::Systemic, "pay (402)", ""},
		{FTeskuError::Api(TEXT("slow down"), 429, TEXT("RATE")), EKind::RateLimited, "rate limited for 30s", ""},
		{FTeskuError::Api(TEXT("bad"), 400, TEXT("BAD_INPUT")), EKind::Permanent, "bad", "BAD_INPUT"},
		{FTeskuError::Api(TEXT("missing"), 404, TEXT("")), EKind::Permanent, "missing", "404"},
		{FTeskuError::Api(TEXT("clash"), 409, TEXT("")), EKind::Permanent, "clash", "409"},
		{FTeskuError::Api(TEXT("unprocessable"), 422, TEXT("")), EKind::Permanent, "unprocessable", "422"},
		{FTeskuError::Api(TEXT("oops"), 500, TEXT("INTERNAL")), EKind::Transient, "oops", "INTERNAL"},
		{FTeskuError::Api(TEXT("forbidden"), 403, TEXT("")), EKind::Transient, "forbidden", ""},
		{FTeskuError::Policy(TEXT("not here"), TEXT("policy_x")), EKind::Permanent, "not here", "policy_x"},
		{FTeskuError::InvalidParams(TEXT("bad param")), EKind::Permanent, "bad param", "invalid_params"},
		{FTeskuError::Service(TEXT("refused"), TEXT("svc")), EKind::Permanent, "refused", "svc"},
		{FTeskuError::Network(TEXT("no route")), EKind::Transient, "no route", "network"},
		{FTeskuError::Json(TEXT("bad json")), EKind::Transient, "bad json", "json"},
		{FTeskuError::Cancelled(), EKind::Transient, "Cancelled.", "cancelled"},
		{FTeskuError::Busy(TEXT("busy")), EKind::Transient, "busy", "busy"},
		{FTeskuError::Timeout(TEXT("too long")), EKind::Transient, "too long", "timeout"},
		{FTeskuError::Internal(TEXT("bug")), EKind::Transient, "bug", "internal_error"},
	};
	for (const FCase& Case : Cases)
	{
		const FTeskuBatchFailure Failure = FTeskuBatchFailure::FromError(Case.Error);
		EXPECT_EQ(Failure.Kind, Case.Kind) << Case.Message;
		EXPECT_EQ(Utf8(Failure.Message), Case.Message);
		EXPECT_EQ(Utf8(Failure.Code), Case.Code) << Case.Message;
		// The 429 row names no delay, yet its failure must carry 30 seconds, the same number its
		// message shows. The other kinds must leave the delay at zero.
		EXPECT_EQ(Failure.RetryAfter, Case.Kind == EKind::RateLimited ? 30.0 : 0.0);
		EXPECT_FALSE(Failure.Detail.IsValid());
	}

	// The message rounds the delay to whole seconds but the field keeps it exact: 0.05 reads as
	// "0s" while RetryAfter stays 0.05. Code that waits must therefore use the field and not the
	// text.
	const FTeskuBatchFailure Short = FTeskuBatchFailure::RateLimited(0.05);
	EXPECT_EQ(Short.Kind, EKind::RateLimited);
	EXPECT_EQ(Utf8(Short.Message), "rate limited for 0s");
	EXPECT_DOUBLE_EQ(Short.RetryAfter, 0.05);
	EXPECT_TRUE(Short.Code.IsEmpty());
	// A failure nobody filled in counts as transient. The two numbers below pin the enumerators'
	// values, so inserting a kind before them or reordering the enum fails here.
	EXPECT_EQ(FTeskuBatchFailure().Kind, EKind::Transient);
	EXPECT_EQ((int)EKind::Held, 5);
	EXPECT_EQ((int)EKind::Stopped, 6);
}

// Status words are compared without regard to case, and a partial success counts as a success. In
// each row a succeeded state is also terminal. A word that is not recognised, such as the empty
// string or "CANCELLED" with two Ls, counts as still going, so polling would carry on.
TEST(TeskuBatchRunState, TerminalAndSucceededStates)
{
	struct FCase
	{
		const TCHAR* Status;
		bool bTerminal;
		bool bSucceeded;
	};
	const FCase Cases[] = {
		{TEXT("SUCCEEDED"), true, true}, {TEXT("succeeded"), true, true}, {TEXT("SuCcEeDeD"), true, true}, {TEXT("PARTIAL_SUCCEEDED"), true, true},
		{TEXT("FAILED"), true, false}, {TEXT("CANCELED"), true, false}, {TEXT("RUNNING"), false, false}, {TEXT(""), false, false}, {TEXT("CANCELLED"), false, false},
	};
	for (const FCase& Case : Cases)
	{
		FTeskuBatchRunState State;
		State.Status = Case.Status;
		EXPECT_EQ(State.IsTerminal(), Case.bTerminal) << Utf8(Case.Status);
		EXPECT_EQ(State.Succeeded(), Case.bSucceeded) << Utf8(Case.Status);
	}
}

namespace
{
	/** Only the two operations every provider must give; the rest are the interface's defaults. */
	class FBareOperations final : public ITeskuBatchOperations
	{
	public:
		// Submit and Poll are here so that the class can be created at all; the test below calls
		// neither of them and looks at the inherited methods.
		TValueOrError<void, FTeskuBatchFailure> Submit(FTeskuBatchStageContext&) override { return MakeValue(); }
		TValueOrError<FTeskuBatchRunState, FTeskuBatchFailure> Poll(FTeskuBatchStageContext&, const FString&) override { return MakeValue(FTeskuBatchRunState()); }
	};
}

TEST(TeskuBatchOperations, TheDefaultsAnswerTheSpecEmptyObjectsAndResubmitOnlyPbr)
{
	FBareOperations Operations;
	// The stage name is matched whole and in any case: "Pbr" may be submitted again, "pbr2" and
	// the empty name may not. For a refused stage, a second submission could start a second run.
	for (const TCHAR* Stage : {TEXT("pbr"), TEXT("PBR"), TEXT("Pbr")}) { EXPECT_TRUE(Operations.IsResubmitSafe(Stage)) << Utf8(Stage); }
	for (const TCHAR* Stage : {TEXT("image"), TEXT("mesh"), TEXT("edit"), TEXT(""), TEXT("pbr2")}) { EXPECT_FALSE(Operations.IsResubmitSafe(Stage)) << Utf8(Stage); }

	const TSharedPtr<FJsonObject> Item = Json("{\"id\":\"i\",\"spec\":{\"prompt\":\"chair\"}}");
	const TSharedPtr<FJsonObject> Spec = Obj(Item, TEXT("spec"));
	// Comparing shared pointers compares addresses, so an equal copy of the spec would fail here.
	// The batch argument is null, which shows that these defaults work from the item alone.
	EXPECT_EQ(Operations.Validate(nullptr, Item).GetValue(), Spec) << "the item's spec object itself";
	EXPECT_EQ(Operations.Recapture(nullptr, Item).GetValue(), Spec);

	FTeskuBatchStageContext Context;
	EXPECT_TRUE(Operations.Reconcile(Context).GetValue().IsEmpty());
	// The defaults differ in what "nothing" looks like: PrefetchLocal succeeds with a null object,
	// while Collect and RunLocal succeed with an object that is there but has no fields. The
	// asserts come first because the counts below read through the pointer.
	EXPECT_FALSE(Operations.PrefetchLocal(Context).GetValue().IsValid());
	const TSharedPtr<FJsonObject> Collected = Operations.Collect(Context).GetValue();
	ASSERT_TRUE(Collected.IsValid());
	EXPECT_EQ(Collected->Values.Num(), 0);
	const TSharedPtr<FJsonObject> Ran = Operations.RunLocal(Context, nullptr).GetValue();
	ASSERT_TRUE(Ran.IsValid());
	EXPECT_EQ(Ran->Values.Num(), 0);
	// These four give nothing back to compare. The calls show that a provider may leave them out
	// and that the defaults accept a null batch.
	Operations.Release(nullptr, Item);
	Operations.Recovered(nullptr, Item);
	Operations.Stopping();
	Operations.SignIn();
}

namespace
{
	// Holds a file-backed store in a temporary folder and an engine with one submitted item. The
	// engine is not started, so records change through the tests' own calls. The members are built
	// in the order they are declared: the store needs the folder, and the engine needs both the
	// operations and the store.
	class FStageContext : public testing::Test
	{
	protected:
		FTempFolder Temp;
		TSharedRef<FScriptedOperations> Operations = MakeShared<FScriptedOperations>();
		TSharedRef<FTeskuBatchStore> Store = MakeShared<FTeskuBatchStore>(Temp / TEXT("batches"));
		FTeskuBatchEngine Engine{Operations, Store, FTeskuBatchEngineOptions()};
		FString BatchId;
		FString First;

		void SetUp() override
		{
			// Item positions count from one, so the single chair item is number 1. It begins at
			// the image stage, which is the stage the contexts below are made for.
			BatchId = BatchIdOf(Engine.SubmitBatch(Json("{\"context\":{\"project_id\":\"p1\"},\"items\":[{\"key\":\"Chair\",\"pipeline\":\"scene_asset\",\"prompt\":\"a chair\"}]}")));
			First = ItemId(BatchId, 1);
		}

		TSharedPtr<FJsonObject> StoredStage(const TCHAR* Stage)
		{
			// Reads the folder again instead of asking the engine, so what comes back has really
			// been saved. The result is null unless the folder holds exactly one batch, which
			// keeps a stray second batch from being mistaken for this one.
			const TArray<TSharedPtr<FJsonObject>> Loaded = ReadFolder(*Store);
			return Loaded.Num() == 1 ? Path(Loaded[0], {TEXT("items"), *First, TEXT("stages"), Stage}) : nullptr;
		}
	};
}

TEST_F(FStageContext, AContextIsAPrivateCopyOfTheItemAndItsBatch)
{
	// The outputs, ids and cancel request are set before the context is made, because the context
	// takes its copies at that moment.
	FTeskuBatchEngineTesting::ChangeItem(Engine, BatchId, First, [](const TSharedPtr<FJsonObject>& Item)
	{
		Path(Item, {TEXT("stages"), TEXT("image")})->SetObjectField(TEXT("outputs"), Json("{\"image_asset_id\":\"a1\"}"));
		Path(Item, {TEXT("stages"), TEXT("image")})->SetObjectField(TEXT("ids"), Json("{\"node_id\":\"n1\"}"));
		Item->SetBoolField(TEXT("cancel_requested"), true);
	});
	const TSharedPtr<FTeskuBatchStageContext> Context = FTeskuBatchEngineTesting::MakeContext(Engine, BatchId, First);
	EXPECT_EQ(Utf8(Context->BatchId), Utf8(BatchId));
	EXPECT_EQ(Utf8(Context->ItemId), Utf8(First));
	EXPECT_EQ(Utf8(Context->Key), "Chair");
	EXPECT_EQ(Utf8(Context->Pipeline), "scene_asset");
	EXPECT_EQ(Utf8(Context->Stage), "image");
	EXPECT_TRUE(Context->bCancelRequested);
	EXPECT_EQ(Context->Generation, Engine.CurrentGeneration());
	EXPECT_EQ(Str(Context->Context, TEXT("project_id")), "p1");
	EXPECT_EQ(Utf8(Context->IdString(TEXT("node_id"))), "n1");
	EXPECT_TRUE(Context->IdString(TEXT("never")).IsEmpty());
	EXPECT_EQ(Str(Context->Output(TEXT("image")), TEXT("image_asset_id")), "a1");
	// The item has no paint stage, and its mesh stage has produced nothing yet. Both answer with
	// an empty object, so an operation can look up a field without testing for null first.
	const TSharedPtr<FJsonObject> None = Context->Output(TEXT("paint"));
	ASSERT_TRUE(None.IsValid()) << "never null";
	EXPECT_EQ(None->Values.Num(), 0);
	ASSERT_TRUE(Context->Output(TEXT("mesh")).IsValid());
	EXPECT_EQ(Context->Output(TEXT("mesh"))->Values.Num(), 0);

	// The copies are the task's own.
	Context->Spec->SetStringField(TEXT("prompt"), TEXT("changed"));
	Context->Context->SetStringField(TEXT("project_id"), TEXT("changed"));
	const TSharedPtr<FJsonObject> Item = FTeskuBatchEngineTesting::Item(Engine, BatchId, First);
	EXPECT_EQ(Str(Obj(Item, TEXT("spec")), TEXT("prompt")), "a chair");
	EXPECT_EQ(Str(Obj(FTeskuBatchEngineTesting::Batch(Engine, BatchId), TEXT("context")), TEXT("project_id")), "p1");
	// The Item pointer is the exception to the copies above: it is the engine's own record, so a
	// change made through it would show in the engine at once.
	EXPECT_EQ(Context->Item, Item) << "the live record is shared";

	// Not started: the engine counts as stopping, and hands out its stop flag.
	EXPECT_TRUE(Context->IsStopping());
	// The context returns the very flag the engine owns, not a copy of its value. A long operation
	// holding it sees a later change without asking the context again.
	EXPECT_EQ(Context->CancelFlag(), Engine.StopFlag());
	EXPECT_TRUE(Context->CancelFlag()->load());
}

TEST_F(FStageContext, ARecordedIdIsOnTheDiskAndSeenAtOnceByItsContextOnly)
{
	// Both contexts start from the same record, and each has its own ids. Record updates the
	// engine's record, the store and the ids of the context it was called on, so the older one
	// stays empty.
	const TSharedPtr<FTeskuBatchStageContext> Older = FTeskuBatchEngineTesting::MakeContext(Engine, BatchId, First);
	const TSharedPtr<FTeskuBatchStageContext> Context = FTeskuBatchEngineTesting::MakeContext(Engine, BatchId, First);
	const double VersionBefore = Num(FTeskuBatchEngineTesting::Batch(Engine, BatchId), TEXT("version"));
	EXPECT_TRUE(Context->Record(TEXT("node_id"), FString(TEXT("n7"))));
	EXPECT_EQ(Utf8(Context->IdString(TEXT("node_id"))), "n7");
	EXPECT_TRUE(Older->IdString(TEXT("node_id")).IsEmpty()) << "a context made before the recording does not see it";
	EXPECT_EQ(Num(FTeskuBatchEngineTesting::Batch(Engine, BatchId), TEXT("version")), VersionBefore + 1) << "one change";
	EXPECT_EQ(Str(Obj(StoredStage(TEXT("image")), TEXT("ids")), TEXT("node_id")), "n7") << "saved before Record returns";

	// Record also takes a number, a flag or a whole object of ids. The object is merged into what
	// is there: its null node_id is passed over, so "n7" survives, and upload_id and extra are
	// added behind the earlier ids. The exact text below checks that order too.
	EXPECT_TRUE(Context->Record(TEXT("uploads"), 3.0));
	EXPECT_TRUE(Context->Record(TEXT("reused"), true));
	EXPECT_TRUE(Context->Record(Json("{\"node_id\":null,\"upload_id\":\"u1\",\"extra\":{\"a\":1}}")));
	EXPECT_EQ(Text(Obj(StoredStage(TEXT("image")), TEXT("ids"))), "{\"node_id\":\"n7\",\"uploads\":3,\"reused\":true,\"upload_id\":\"u1\",\"extra\":{\"a\":1}}")
		<< "a null leaves the id as it was";
	EXPECT_EQ(Text(Context->Ids), "{\"node_id\":\"n7\",\"uploads\":3,\"reused\":true,\"upload_id\":\"u1\",\"extra\":{\"a\":1}}");
}

TEST_F(FStageContext, WhenRunSendingReturnsAFreshStoreAlreadyShowsTheMark)
{
	const TSharedPtr<FTeskuBatchStageContext> Context = FTeskuBatchEngineTesting::MakeContext(Engine, BatchId, First);
	ASSERT_FALSE(StoredStage(TEXT("image"))->GetBoolField(TEXT("run_sent")));
	// The mark has to be on disk before the run goes out. If the process died between the two, a
	// new reader would then know that a run may exist and would not take the stage for unsent.
	EXPECT_TRUE(Context->RunSending());
	EXPECT_TRUE(StoredStage(TEXT("image"))->GetBoolField(TEXT("run_sent")));

	// A context records for the stage it was made for, also after the item moved on.
	FTeskuBatchEngineTesting::Advance(Engine, BatchId, First);
	// The item now stands at mesh, but this context was made for image. An execution id that
	// arrives late must land with the run it belongs to; filed under mesh, it would tie the new
	// stage to the old run.
	EXPECT_TRUE(Context->Record(TEXT("execution_id"), FString(TEXT("late"))));
	EXPECT_EQ(Str(Obj(StoredStage(TEXT("image")), TEXT("ids")), TEXT("execution_id")), "late");
	EXPECT_TRUE(Obj(StoredStage(TEXT("mesh")), TEXT("ids"))->Values.IsEmpty());
}

TEST_F(FStageContext, ARunSentMarkThatCannotBeSavedIsTakenBackAndPausesTheBatch)
{
	const TSharedPtr<FTeskuBatchStageContext> Context = FTeskuBatchEngineTesting::MakeContext(Engine, BatchId, First);
	FCrashInjectionFile Failing(FPlatformFileManager::Get().GetPlatformFile());
	{
		// The failing layer replaces the platform file for this block alone. The reads and the
		// second RunSending below go through the ordinary file system again.
		FScopedPlatformFile Scope(Failing);
		// Every write of the batches folder fails while the layer is in place.
		Failing.Arm(ECrashPoint::Write, 1, ECrashAction::Fail, 0, TEXT("batches"), true);
		EXPECT_FALSE(Context->RunSending()) << "nothing may be sent";
	}
	const TSharedPtr<FJsonObject> Item = FTeskuBatchEngineTesting::Item(Engine, BatchId, First);
	// A failed save must not leave the mark in memory, or the stage would look sent although its
	// caller was told to send nothing. The batch is paused as well, with the folder's path in its
	// reason so that a user can find the cause.
	EXPECT_FALSE(Path(Item, {TEXT("stages"), TEXT("image")})->GetBoolField(TEXT("run_sent")));
	const TSharedPtr<FJsonObject> Batch = FTeskuBatchEngineTesting::Batch(Engine, BatchId);
	EXPECT_EQ(Str(Batch, TEXT("state")), "paused");
	EXPECT_NE(Str(Batch, TEXT("paused_reason")).find(Utf8(Store->Folder())), std::string::npos) << Str(Batch, TEXT("paused_reason"));
	EXPECT_FALSE(StoredStage(TEXT("image"))->GetBoolField(TEXT("run_sent")));

	// Once the folder can be written again, the next write is a whole snapshot with everything since.
	EXPECT_TRUE(Context->RunSending());
	const TSharedPtr<FJsonObject> Stored = StoredStage(TEXT("image"));
	EXPECT_TRUE(Stored->GetBoolField(TEXT("run_sent")));
	// The pause was set while the folder could not be written, so it reaches the disk with this
	// later save. A save that works again does not resume the batch.
	EXPECT_EQ(Str(ReadFolder(*Store)[0], TEXT("state")), "paused");
}

TEST_F(FStageContext, AWarningTouchesTheItemButIsSavedWithItsNextSave)
{
	const TSharedPtr<FTeskuBatchStageContext> Context = FTeskuBatchEngineTesting::MakeContext(Engine, BatchId, First);
	// The counters of both ways of writing, snapshots and journal lines, are read first, so a
	// write of either sort by Warn would show. Two warnings raise the version by two all the same,
	// which lets readers of the batch notice them.
	const int32 Snapshots = Store->SnapshotCount.load();
	const int32 Lines = Store->JournalLineCount.load();
	const double Version = Num(FTeskuBatchEngineTesting::Batch(Engine, BatchId), TEXT("version"));
	Context->Warn(TEXT("low light"));
	Context->Warn(TEXT("small subject"));
	EXPECT_EQ(Store->SnapshotCount.load(), Snapshots);
	EXPECT_EQ(Store->JournalLineCount.load(), Lines);
	EXPECT_EQ(Num(FTeskuBatchEngineTesting::Batch(Engine, BatchId), TEXT("version")), Version + 2);
	EXPECT_EQ(Strings(Path(FTeskuBatchEngineTesting::Item(Engine, BatchId, First), {TEXT("stages"), TEXT("image")}), TEXT("warnings")),
		std::vector<std::string>({"low light", "small subject"}));
	// Until the next save the warnings are in memory only. Recording any id on the stage then
	// carries both of them to the store.
	EXPECT_TRUE(Strings(StoredStage(TEXT("image")), TEXT("warnings")).empty());
	Context->Record(TEXT("node_id"), FString(TEXT("n1")));
	EXPECT_EQ(Strings(StoredStage(TEXT("image")), TEXT("warnings")).size(), 2u);

	// A warning or id for a stage the item does not have is dropped.
	FTeskuBatchStageContext Stray = *Context;
	Stray.Stage = TEXT("paint");
	Stray.Warn(TEXT("dropped"));
	EXPECT_FALSE(Stray.Record(TEXT("x"), FString(TEXT("y"))));
	EXPECT_FALSE(FTeskuBatchStageContext().RunSending()) << "a context of no engine records nothing";
}
