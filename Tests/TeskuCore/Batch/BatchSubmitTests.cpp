// Submission: every refusal with its text, leaving nothing behind; validation by the stage
// operations with its claims; one batch per request id, also when submissions race; and what a
// failed run submission does to its item.
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>

#include <regex>
#include <thread>
#include "Batch/TeskuBatchStore.h"
#include "Batch/TeskuMemoryBatchStore.h"
#include "BatchTestSupport.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformTLS.h"
#include "TempFolder.h"

using namespace BatchTest;

namespace
{
	// Puts a real engine over a store that writes to a temporary folder, with scripted stage
	// operations that record what they were asked. Members are built in the order written, and
	// that order matters: Store takes its path from Temp, and Engine takes both Operations and
	// Store. googletest makes a new fixture for each test, so batches, claims and files do not
	// carry over from one test to the next.
	class FBatchSubmit : public testing::Test
	{
	protected:
		FTempFolder Temp;
		TSharedRef<FScriptedOperations> Operations = MakeShared<FScriptedOperations>();
		TSharedRef<FTeskuBatchStore> Store = MakeShared<FTeskuBatchStore>(Temp / TEXT("batches"));
		FTeskuBatchEngine Engine{Operations, Store, FTeskuBatchEngineOptions()};

		// Lists the names of files and directories directly inside the batches folder. Both kinds
		// are asked for, so a leftover temporary file or subfolder would count too. A folder that
		// was not created gives an empty list, which is just as good for a refused batch.
		TArray<FString> FolderFiles() const
		{
			TArray<FString> Names;
			IFileManager::Get().FindFiles(Names, *(Temp / TEXT("batches/*")), true, true);
			return Names;
		}
	};
}

TEST_F(FBatchSubmit, EveryRefusalSaysWhyAndLeavesNothingBehind)
{
	// Request is the JSON as submitted and Message the entire expected text, compared for
	// equality, so a changed quote, bracket or full stop in the engine's wording fails the case.
	struct FCase
	{
		std::string Request;
		std::string Message;
	};
	// Keys are compared without regard to case: 'a' and 'A' clash, and the message quotes the
	// second spelling. In the same way the item y, which depends on 'X', closes a cycle with x. A
	// cycle may also be only part of the batch: in the last case b, c and d wait on one another,
	// while a stands free and does not save the request.
	const FCase Cases[] = {
		{"{}", "A batch needs at least one item."},
		{"{\"items\":[]}", "A batch needs at least one item."},
		{"{\"items\":{\"a\":1}}", "A batch needs at least one item."},
		{"{\"items\":[{\"pipeline\":\"scene_asset\"},3]}", "Every item must be an object."},
		{"{\"items\":[{\"key\":\"a\",\"pipeline\":\"scene_asset\"},{\"key\":\"A\",\"pipeline\":\"scene_asset\"}]}", "Two items share the key 'A'."},
		{"{\"items\":[{\"key\":\"k1\",\"pipeline\":\"paint\"}]}", "Item 'k1': pipeline must be one of ['retexture', 'scene_asset']."},
		{"{\"items\":[{\"key\":\"k1\"}]}", "Item 'k1': pipeline must be one of ['retexture', 'scene_asset']."},
		{"{\"items\":[{\"key\":\"k1\",\"pipeline\":\"scene_asset\",\"start_at\":\"edit\"}]}", "Item 'k1': start_at must be one of ['image', 'mesh', 'pbr']."},
		{"{\"items\":[{\"key\":\"k1\",\"pipeline\":\"retexture\",\"start_at\":\"image\"}]}", "Item 'k1': start_at must be one of ['prepare', 'edit', 'pbr', 'apply']."},
		{"{\"items\":[{\"key\":\"k1\",\"pipeline\":\"scene_asset\",\"stop_at\":\"paint\"}]}", "Item 'k1': stop_at must be one of ['image', 'mesh', 'pbr']."},
		{"{\"items\":[{\"key\":\"k1\",\"pipeline\":\"retexture\",\"stop_at\":\"pbr\"}]}", "Item 'k1': stop_at must be one of ['apply']."},
		{"{\"items\":[{\"key\":\"k1\",\"pipeline\":\"scene_asset\",\"start_at\":\"mesh\",\"stop_at\":\"image\"}]}", "Item 'k1': stop_at 'image' comes before start_at 'mesh'."},
		{"{\"items\":[{\"key\":\"k1\",\"pipeline\":\"scene_asset\",\"review\":[\"edit\"]}]}", "Item 'k1': ['edit'] cannot be reviewed; reviewable: ['image', 'mesh', 'pbr']."},
		{"{\"items\":[{\"key\":\"k1\",\"pipeline\":\"retexture\",\"review\":[\"prepare\",\"pbr\",\"apply\"]}]}",
			"Item 'k1': ['prepare', 'apply'] cannot be reviewed; reviewable: ['edit', 'pbr']."},
		{"{\"items\":[{\"key\":\"k1\",\"pipeline\":\"scene_asset\",\"stop_at\":\"image\",\"review\":[\"mesh\",\"pbr\"]}]}",
			"Item 'k1': review ['mesh', 'pbr'] comes after stop_at 'image'."},
		{"{\"items\":[{\"key\":\"k1\",\"pipeline\":\"scene_asset\",\"depends_on\":[\"nope\",\"k1x\"]}]}", "Item 'k1' depends on unknown keys ['nope', 'k1x']."},
		{"{\"items\":[{\"key\":\"x\",\"pipeline\":\"scene_asset\",\"depends_on\":[\"y\"]},{\"key\":\"y\",\"pipeline\":\"scene_asset\",\"depends_on\":[\"X\"]}]}",
			"The items' depends_on form a cycle."},
		{"{\"items\":[{\"key\":\"x\",\"pipeline\":\"scene_asset\",\"depends_on\":[\"x\"]}]}", "The items' depends_on form a cycle."},
		{"{\"items\":[{\"key\":\"a\",\"pipeline\":\"scene_asset\"},{\"key\":\"b\",\"pipeline\":\"scene_asset\",\"depends_on\":[\"c\"]},"
		 "{\"key\":\"c\",\"pipeline\":\"scene_asset\",\"depends_on\":[\"d\"]},{\"key\":\"d\",\"pipeline\":\"scene_asset\",\"depends_on\":[\"b\"]}]}",
			"The items' depends_on form a cycle."},
	};
	for (const FCase& Case : Cases)
	{
		// All the cases go to the same engine. That works because a refusal leaves no state for
		// the next case to trip over, and it lets the checks after the loop speak for the whole
		// table at once.
		const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer = Engine.SubmitBatch(Json(Case.Request));
		// GetError may be asked only of an answer that holds an error, so the test has to stop
		// here if a request was accepted by mistake.
		ASSERT_TRUE(Answer.HasError()) << Case.Request;
		EXPECT_EQ(Utf8(Answer.GetError().Code), "invalid_batch") << Case.Request;
		EXPECT_EQ(Answer.GetError().Kind, ETeskuErrorKind::Service);
		EXPECT_EQ(Utf8(Answer.GetError().Message), Case.Message) << Case.Request;
	}
	EXPECT_EQ(Engine.Batches().Num(), 0);
	EXPECT_EQ(FolderFiles().Num(), 0);
	EXPECT_TRUE(Operations->Validated().empty()) << "the engine's own checks come before the operations'";

	// The messages name an item without a key by the key it was given.
	const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Unkeyed = Engine.SubmitBatch(Json("{\"items\":[{\"pipeline\":\"scene_asset\",\"stop_at\":\"x\"}]}"));
	ASSERT_TRUE(Unkeyed.HasError());
	// The generated key differs from run to run, so its form is checked instead: eight lowercase
	// hexadecimal digits. regex_match has to cover the whole message, which is why the literal
	// brackets and the full stop are escaped.
	EXPECT_TRUE(std::regex_match(Utf8(Unkeyed.GetError().Message), std::regex("Item '[0-9a-f]{8}': stop_at must be one of \\['image', 'mesh', 'pbr'\\]\\.")));
}

// Compares an omitted review with odd ones. With stop_at 'image' and no review, the item keeps
// just the gate at image, whereas naming later stages outright is refused, as the table of
// refusals shows. A review that is a string gives no gates, and in [1,"pbr"] the number is passed
// over while "pbr" stays.
TEST_F(FBatchSubmit, DefaultReviewAfterTheStopStageIsDroppedAndAMissingOrOddReviewMemberMeansItsDefault)
{
	const FString BatchId = BatchIdOf(Engine.SubmitBatch(Json(
		"{\"items\":[{\"key\":\"a\",\"pipeline\":\"scene_asset\",\"stop_at\":\"image\"},{\"key\":\"b\",\"pipeline\":\"scene_asset\",\"review\":\"mesh\"},"
		"{\"key\":\"c\",\"pipeline\":\"scene_asset\",\"review\":[1,\"pbr\"]}]}")));
	// Item ids are made from the batch id and the item's position counted from one, so 1, 2 and 3
	// stand for the keys a, b and c.
	EXPECT_EQ(Strings(FTeskuBatchEngineTesting::Item(Engine, BatchId, ItemId(BatchId, 1)), TEXT("review")), std::vector<std::string>({"image"}));
	EXPECT_TRUE(Strings(FTeskuBatchEngineTesting::Item(Engine, BatchId, ItemId(BatchId, 2)), TEXT("review")).empty()) << "present but not an array: no gates";
	EXPECT_EQ(Strings(FTeskuBatchEngineTesting::Item(Engine, BatchId, ItemId(BatchId, 3)), TEXT("review")), std::vector<std::string>({"pbr"}));
}

TEST_F(FBatchSubmit, AnAcceptedBatchIsStoredWithItsSpecsContextAndDependencies)
{
	// The second item writes its dependency as 'A' although the key is 'a'. Both forms are checked
	// below: depends_on_keys keeps the spelling of the request, and depends_on holds the id of the
	// item it was matched to.
	const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer = Engine.SubmitBatch(Json(
		"{\"name\":\"Props\",\"request_id\":\"r-1\",\"context\":{\"project_id\":\"p1\",\"deep\":{\"a\":[1]}},\"extra\":1,\"items\":["
		"{\"key\":\"a\",\"pipeline\":\"scene_asset\",\"prompt\":\"chair\",\"review\":[],\"stop_at\":\"mesh\"},"
		"{\"key\":\"b\",\"pipeline\":\"scene_asset\",\"start_at\":\"pbr\",\"mesh_node_id\":\"n9\",\"depends_on\":[\"A\"]}]}"));
	ASSERT_TRUE(Answer.HasValue());
	const TSharedPtr<FJsonObject> Summary = Answer.GetValue();
	EXPECT_FALSE(Summary->GetBoolField(TEXT("deduplicated")));
	EXPECT_EQ(Str(Summary, TEXT("name")), "Props");
	EXPECT_EQ(Str(Summary, TEXT("state")), "active");
	EXPECT_EQ(Num(Summary, TEXT("items")), 2.0);
	const FString BatchId = BatchIdOf(Answer);

	const TSharedPtr<FJsonObject> Batch = FTeskuBatchEngineTesting::Batch(Engine, BatchId);
	// Text gives the serialised JSON, so this also checks that the nested context comes through
	// with its members in the order they were sent.
	EXPECT_EQ(Text(Obj(Batch, TEXT("context"))), "{\"project_id\":\"p1\",\"deep\":{\"a\":[1]}}");
	const TArray<TSharedPtr<FJsonValue>> Events = Arr(Batch, TEXT("events"));
	ASSERT_EQ(Events.Num(), 1);
	EXPECT_EQ(Str(Events[0]->AsObject(), TEXT("kind")), "batch_created");
	EXPECT_EQ(Str(Events[0]->AsObject(), TEXT("detail")), "2 items");
	EXPECT_EQ(Num(Batch, TEXT("version")), 1.0);

	const TSharedPtr<FJsonObject> First = FTeskuBatchEngineTesting::Item(Engine, BatchId, ItemId(BatchId, 1));
	EXPECT_EQ(Text(Obj(First, TEXT("spec"))), "{\"pipeline\":\"scene_asset\",\"prompt\":\"chair\"}") << "key, depends_on, review and stop_at are the engine's";
	const TSharedPtr<FJsonObject> Second = FTeskuBatchEngineTesting::Item(Engine, BatchId, ItemId(BatchId, 2));
	EXPECT_EQ(Text(Obj(Second, TEXT("spec"))), "{\"pipeline\":\"scene_asset\",\"start_at\":\"pbr\",\"mesh_node_id\":\"n9\"}");
	EXPECT_EQ(Strings(Second, TEXT("depends_on_keys")), std::vector<std::string>({"A"}));
	EXPECT_EQ(Strings(Second, TEXT("depends_on")), std::vector<std::string>({Utf8(ItemId(BatchId, 1))}));

	// The snapshot is on the disk before the answer.
	FTeskuBatchStore Reader(Temp / TEXT("batches"));
	// A second store object on the same folder knows nothing of the engine's memory, so whatever
	// it loads must have come from the files. The comparison covers the entire record, with its
	// events and version, and would fail if the engine changed the batch after writing it.
	const TArray<TSharedPtr<FJsonObject>> Loaded = Reader.LoadAll();
	ASSERT_EQ(Loaded.Num(), 1);
	EXPECT_EQ(Text(Loaded[0]), Text(Batch));
}

// Items are checked in order and the first refusal ends the checking. Of five items, k1 and k2
// pass, k3 is refused, and k4 and k5 are not reached. What has to be released is therefore k1 and
// k2: k3 got no claim to give back.
TEST_F(FBatchSubmit, AValidationFailureReleasesTheItemsBeforeItAndPassesItsCode)
{
	Operations->RefuseKey = TEXT("k3");
	struct FCase
	{
		const TCHAR* Code;
		const char* Expected;
	};
	for (const FCase& Case : {FCase{TEXT("target_missing"), "target_missing"}, FCase{TEXT(""), "invalid_batch"}})
	{
		Operations->Refusal = FTeskuBatchFailure::Make(ETeskuBatchFailureKind::Held, TEXT("k3 has no target"), Case.Code);
		// The operations keep adding to the same records over both passes. Noting the lengths
		// beforehand lets each pass compare just its own part; the second starts after three
		// validated and two released keys.
		const size_t ValidatedBefore = Operations->Validated().size();
		const size_t ReleasedBefore = Operations->Released().size();
		const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer = Engine.SubmitBatch(Request(5));
		ASSERT_TRUE(Answer.HasError());
		EXPECT_EQ(Utf8(Answer.GetError().Code), Case.Expected);
		EXPECT_EQ(Utf8(Answer.GetError().Message), "k3 has no target");
		const std::vector<std::string> Validated = Operations->Validated();
		EXPECT_EQ(std::vector<std::string>(Validated.begin() + (ptrdiff_t)ValidatedBefore, Validated.end()), std::vector<std::string>({"k1", "k2", "k3"}));
		const std::vector<std::string> Released = Operations->Released();
		EXPECT_EQ(std::vector<std::string>(Released.begin() + (ptrdiff_t)ReleasedBefore, Released.end()), std::vector<std::string>({"k1", "k2"}));
	}
	EXPECT_EQ(Engine.Batches().Num(), 0);
	EXPECT_EQ(FolderFiles().Num(), 0);
}

TEST_F(FBatchSubmit, ClaimsOfARefusedRequestAreGivenBack)
{
	// Both items name the same target, so the first takes the claim and the second is refused
	// because of it. The refusal must then undo the claim made within its own request, or the
	// object would stay locked with no batch to free it.
	const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Twice = Engine.SubmitBatch(Request(2, "retexture", "\"target\":\"/Game/Chair\""));
	ASSERT_TRUE(Twice.HasError());
	EXPECT_EQ(Utf8(Twice.GetError().Message), "/Game/Chair is claimed already");
	EXPECT_EQ(Operations->Claims().Num(), 0);

	// The same target is accepted now, which it would not be if the refused request had kept its
	// claim.
	const FString Accepted = BatchIdOf(Engine.SubmitBatch(Request(1, "retexture", "\"target\":\"/Game/Chair\"")));
	EXPECT_FALSE(Accepted.IsEmpty());
	const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Second = Engine.SubmitBatch(Request(1, "retexture", "\"target\":\"/Game/Chair\""));
	EXPECT_TRUE(Second.HasError()) << "the unfinished batch holds the object";
	// Being refused must not free what belongs to somebody else: the claim seen here is the
	// accepted batch's, and releasing it would let a third request work on the same object.
	EXPECT_TRUE(Operations->Claims().Contains(TEXT("/Game/Chair")));
}

TEST_F(FBatchSubmit, ABatchThatCannotBeStoredIsRefusedWholeAndReleased)
{
	FTempFolder Other;
	// An ordinary file takes the name the store wants for its folder, so the folder cannot be
	// created and the write fails. It is closed at once, since its existence is all that is
	// needed.
	std::FILE* Blocker = std::fopen((Other.Std() / "batches").c_str(), "w");
	ASSERT_NE(Blocker, nullptr);
	std::fclose(Blocker);
	TSharedRef<FTeskuBatchStore> Blocked = MakeShared<FTeskuBatchStore>(Other / TEXT("batches"));
	// This engine has the blocked store but shares the fixture's Operations, which is why the
	// released key can be read from there at the end.
	FTeskuBatchEngine Unsaved(Operations, Blocked, FTeskuBatchEngineOptions());
	const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer = Unsaved.SubmitBatch(Request(1, "retexture", "\"target\":\"/Game/T\""));
	ASSERT_TRUE(Answer.HasError()) << "no half-accepted batch that a crash would lose with its runs";
	EXPECT_EQ(Utf8(Answer.GetError().Code), "storage");
	// The message has to name the folder, so that whoever reads it knows which place could not be
	// written.
	EXPECT_NE(Utf8(Answer.GetError().Message).find(Utf8(Blocked->Folder())), std::string::npos);
	EXPECT_EQ(Unsaved.Batches().Num(), 0);
	EXPECT_EQ(Operations->Released(), std::vector<std::string>({"k1"}));
}

TEST_F(FBatchSubmit, ARequestIdMakesOneBatchEvenWhenSubmissionsRace)
{
	// Half the threads spell the id in capitals. All eight must still end with one batch, so
	// request ids are matched without regard to case.
	const char* const Cases[] = {"r-1", "R-1", "r-1", "R-1", "r-1", "R-1", "r-1", "R-1"};
	// Each thread writes only to the elements at its own index, and they are read after the joins,
	// so these arrays need no lock.
	FString Ids[8];
	bool bDeduplicated[8] = {};
	std::vector<std::thread> Threads;
	std::atomic<int> Ready{0};
	for (int32 Index = 0; Index < 8; ++Index)
	{
		// Index is captured by value because the loop goes on changing it while the threads run.
		// The rest is captured by reference, which holds because the threads are joined before
		// these locals go away.
		Threads.emplace_back([&, Index]()
		{
			// The function needs its namespace here: the variable being declared has the same name
			// and already hides it in its own initialiser. The request is built before the thread
			// reports ready, so parsing does not spread out the calls.
			const TSharedPtr<FJsonObject> Request = BatchTest::Request(10, "scene_asset", "", std::string("\"request_id\":\"") + Cases[Index] + "\"");
			Ready.fetch_add(1);
			// Spins until all eight threads have arrived, so that the submissions start as close
			// together as possible and really compete for the id.
			while (Ready.load() < 8) {}
			const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer = Engine.SubmitBatch(Request);
			if (Answer.HasValue())
			{
				Ids[Index] = Answer.GetValue()->GetStringField(TEXT("batch_id"));
				bDeduplicated[Index] = Answer.GetValue()->GetBoolField(TEXT("deduplicated"));
			}
		});
	}
	for (std::thread& Thread : Threads) { Thread.join(); }
	EXPECT_EQ(Engine.Batches().Num(), 1);
	// Counts the answers not marked as deduplicated. A refused submission leaves its flag false
	// and would be counted as well, so exactly one means that one call made the batch and the
	// other seven were given it.
	int32 Fresh = 0;
	for (int32 Index = 0; Index < 8; ++Index)
	{
		EXPECT_EQ(Utf8(Ids[Index]), Utf8(Ids[0]));
		Fresh += bDeduplicated[Index] ? 0 : 1;
	}
	EXPECT_EQ(Fresh, 1);
	// Ten is the item count of a single request. Had the seven copies been validated too, it would
	// be 80, with claims taken for batches that are not going to exist.
	EXPECT_EQ(Operations->Validated().size(), 10u) << "the copies were not looked at";

	// Without a request id nothing is de-duplicated.
	Engine.SubmitBatch(Request(1));
	Engine.SubmitBatch(Request(1));
	// One batch from the race and two from these calls. The last two requests are alike down to
	// the key k1, so keys have to be unique within a batch but not between batches.
	EXPECT_EQ(Engine.Batches().Num(), 3);
}

TEST_F(FBatchSubmit, ItemsAreValidatedWithoutTheLockAndTheCallerGetsTheThreadBetweenSteps)
{
	// Each check takes longer than a step, so the caller is called back between any two.
	std::vector<bool> LockFree;
	Operations->OnValidate = [this, &LockFree](const FString&)
	{
		// The cast cuts the step length down to whole milliseconds; the two added ones make the
		// sleep longer than a step in spite of that.
		std::this_thread::sleep_for(std::chrono::milliseconds((int64)(FTeskuBatchEngine::SubmitStepSeconds * 1000.0) + 2));
		LockFree.push_back(FTeskuBatchEngineTesting::IsLockFreeForOthers(Engine));
	};
	int32 Steps = 0;
	const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer = Engine.SubmitBatch(Request(3), [&Steps]() { ++Steps; });
	ASSERT_TRUE(Answer.HasValue()) << Utf8(Answer.GetError().Message);
	EXPECT_EQ(LockFree, std::vector<bool>({true, true, true}));
	// A lower bound, since further steps may come after the checks, while the batch is being
	// stored.
	EXPECT_GE(Steps, 3) << "after each of the three checks";
	EXPECT_EQ(Operations->Validated(), std::vector<std::string>({"k1", "k2", "k3"})) << "in the items' order";
	EXPECT_EQ(Engine.Batches().Num(), 1);
}

// The inner call runs on the same thread, in the middle of the outer one. If it waited for the
// outer call to finish its checks, neither could go on. Instead the inner call goes right through
// and makes the batch; the outer one then finishes, finds the request id taken, gives back its own
// claims and answers with the inner call's batch.
TEST_F(FBatchSubmit, TheSameRequestSubmittedFromBetweenItsOwnStepsMakesOneBatch)
{
	Operations->OnValidate = [](const FString&) { std::this_thread::sleep_for(std::chrono::milliseconds((int64)(FTeskuBatchEngine::SubmitStepSeconds * 1000.0) + 2)); };
	const TSharedPtr<FJsonObject> Same = Request(2, "scene_asset", "", "\"request_id\":\"r-7\"");
	// Starts as an error so that the assertion on Inner fails if no step was taken.
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Inner = MakeError(FTeskuError::Internal(TEXT("not called")));
	bool bCalled = false;
	// The caller's step (the game thread's loop) runs the same request again, say a retry of the call.
	const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Outer = Engine.SubmitBatch(Same, [&]()
		{
			// Further steps of the outer call must not submit again, or they would replace Inner
			// with a deduplicated answer.
			if (bCalled) { return; }
			bCalled = true;
			Inner = Engine.SubmitBatch(Same);
		});
	ASSERT_TRUE(Outer.HasValue());
	ASSERT_TRUE(Inner.HasValue());
	EXPECT_EQ(BatchIdOf(Outer), BatchIdOf(Inner));
	EXPECT_FALSE(Inner.GetValue()->GetBoolField(TEXT("deduplicated")));
	EXPECT_TRUE(Outer.GetValue()->GetBoolField(TEXT("deduplicated")));
	EXPECT_EQ(Engine.Batches().Num(), 1);
	EXPECT_EQ(Operations->Released(), std::vector<std::string>({"k1", "k2"})) << "the outer call's checks are given back";
}

namespace
{
	// Starts each test with a two-item batch whose first item is the one under test, and feeds
	// failures straight to the engine's handling of them. Engine is declared after Clock,
	// Operations and Store and so is destroyed before them; its clock function reads Clock through
	// this fixture for as long as it lives.
	class FSubmitFailed : public testing::Test
	{
	protected:
		// The engine's time in seconds, moved by hand. Starting from 1000 makes the expected retry
		// times exact: a wait of 2 gives 1002.
		std::atomic<double> Clock{1000.0};
		TSharedRef<FScriptedOperations> Operations = MakeShared<FScriptedOperations>();
		TSharedRef<FTeskuMemoryBatchStore> Store = MakeShared<FTeskuMemoryBatchStore>();
		TUniquePtr<FTeskuBatchEngine> Engine;
		FString BatchId;
		FString ItemId;

		// googletest calls this before each test, and the table test calls it again for each case.
		// It replaces the engine and sets both ids anew, so nothing read through the old ids may
		// be kept across a call.
		void SetUp() override
		{
			FTeskuBatchEngineOptions Options;
			Options.Clock = [this]() { return Clock.load(); };
			Engine = MakeUnique<FTeskuBatchEngine>(Operations, Store, Options);
			BatchId = BatchIdOf(Engine->SubmitBatch(Request(2)));
			// The namespace is needed because the fixture's own member ItemId hides the function.
			ItemId = BatchTest::ItemId(BatchId, 1);
		}

		// These helpers look the record up again at each call, so a check made after a failure
		// sees the state that failure left behind.
		TSharedPtr<FJsonObject> Item() const { return FTeskuBatchEngineTesting::Item(*Engine, BatchId, ItemId); }
		TSharedPtr<FJsonObject> Stage() const { return Path(Item(), {TEXT("stages"), TEXT("image")}); }
		TSharedPtr<FJsonObject> Batch() const { return FTeskuBatchEngineTesting::Batch(*Engine, BatchId); }
		// Sets the flag saying that the request for a run went out. From then on a failure no
		// longer proves that there is no run, and the engine has to treat the item differently.
		void MarkSent() { FTeskuBatchEngineTesting::ChangeItem(*Engine, BatchId, ItemId, [](const TSharedPtr<FJsonObject>& Record) { Path(Record, {TEXT("stages"), TEXT("image")})->SetBoolField(TEXT("run_sent"), true); }); }
	};
}

TEST_F(FSubmitFailed, EachKindWithAndWithoutTheRunSent)
{
	using EKind = ETeskuBatchFailureKind;
	struct FCase
	{
		EKind Kind;
		bool bSent;
		const char* State;
		double RetryAt;
		double SubmitErrors;
		const char* BatchState;
		const char* Reason;
	};
	// The pattern: not sent, an item goes back to queued; sent, it turns uncertain, because
	// queueing it again could start a second run. Permanent fails it either way. Transient, Held
	// and Stopped behave alike, and when not sent they count an error and wait 2 seconds, to 1002.
	// RateLimited waits the 7 seconds it was told, to 1007, and counts no error. Systemic pauses
	// the batch and leaves the item without a charge.
	const FCase Cases[] = {
		{EKind::Transient, false, "queued", 1002.0, 1, "active", ""},
		{EKind::Transient, true, "uncertain", 0.0, 0, "active", "interrupted while starting the run (boom); reconciling"},
		{EKind::RateLimited, false, "queued", 1007.0, 0, "active", ""},
		{EKind::RateLimited, true, "uncertain", 1007.0, 0, "active", ""},
		{EKind::Systemic, false, "queued", 0.0, 0, "paused", ""},
		{EKind::Systemic, true, "uncertain", 0.0, 0, "paused", ""},
		{EKind::Permanent, false, "failed", 0.0, 0, "active", "boom"},
		{EKind::Permanent, true, "failed", 0.0, 0, "active", "boom"},
		{EKind::Held, false, "queued", 1002.0, 1, "active", ""},
		{EKind::Held, true, "uncertain", 0.0, 0, "active", "interrupted while starting the run (boom); reconciling"},
		{EKind::Stopped, false, "queued", 1002.0, 1, "active", ""},
		{EKind::Stopped, true, "uncertain", 0.0, 0, "active", "interrupted while starting the run (boom); reconciling"},
	};
	for (const FCase& Case : Cases)
	{
		// Builds a new engine and batch for each case; otherwise the states, error counts and
		// pauses of the case before would show up in this one.
		SetUp();
		if (Case.bSent) { MarkSent(); }
		FTeskuBatchFailure Failure = FTeskuBatchFailure::Make(Case.Kind, TEXT("boom"), TEXT("E1"));
		if (Case.Kind == EKind::RateLimited) { Failure.RetryAfter = 7.0; }
		const int32 Saves = Store->ItemSaveCount.load();
		FTeskuBatchEngineTesting::SubmitFailed(*Engine, BatchId, ItemId, Failure);
		const std::string Label = std::to_string((int)Case.Kind) + (Case.bSent ? " sent" : " not sent");
		EXPECT_EQ(Str(Item(), TEXT("state")), Case.State) << Label;
		EXPECT_DOUBLE_EQ(Num(Stage(), TEXT("retry_at")), Case.RetryAt) << Label;
		EXPECT_EQ(Num(Stage(), TEXT("submit_errors")), Case.SubmitErrors) << Label;
		EXPECT_EQ(Str(Batch(), TEXT("state")), Case.BatchState) << Label;
		EXPECT_EQ(Str(Item(), TEXT("reason")), Case.Reason) << Label;
		EXPECT_GT(Store->ItemSaveCount.load() + Store->SaveCount.load(), Saves) << Label << ": saved";
		if (Case.Kind == EKind::Systemic) { EXPECT_EQ(Str(Batch(), TEXT("paused_reason")), "boom"); }
		if (Case.Kind == EKind::Permanent)
		{
			EXPECT_EQ(Text(Obj(Stage(), TEXT("error"))), "{\"message\":\"boom\",\"code\":\"E1\"}");
			EXPECT_EQ(Str(Stage(), TEXT("status")), "failed");
		}
	}
}

TEST_F(FSubmitFailed, TransientFailuresBackOffThenTheSixthFailsTheItem)
{
	// The waits after the first five failures, in seconds from the moment of each failure.
	const double Expected[] = {2.0, 5.0, 10.0, 20.0, 40.0};
	for (int32 Failure = 0; Failure < 5; ++Failure)
	{
		FTeskuBatchEngineTesting::SubmitFailed(*Engine, BatchId, ItemId, FTeskuBatchFailure::Make(ETeskuBatchFailureKind::Transient, TEXT("net down")));
		EXPECT_EQ(Str(Item(), TEXT("state")), "queued");
		// Counted from the clock as it stands, so the times come out as 1002, 1105, 1210, 1320 and
		// 1440.
		EXPECT_DOUBLE_EQ(Num(Stage(), TEXT("retry_at")), Clock + Expected[Failure]);
		EXPECT_EQ(Str(Stage(), TEXT("last_error")), "net down");
		// More than the longest wait of 40, so the next failure comes after the retry was due, as
		// it would in use.
		Clock += 100.0;
	}
	FTeskuBatchEngineTesting::SubmitFailed(*Engine, BatchId, ItemId, FTeskuBatchFailure::Make(ETeskuBatchFailureKind::Transient, TEXT("net down")));
	EXPECT_EQ(Str(Item(), TEXT("state")), "failed");
	// Six failures are the first attempt and five retries, hence the 5 in the text. The error's
	// code is null because this failure was made without one.
	EXPECT_EQ(Str(Item(), TEXT("reason")), "could not submit after 5 retries: net down");
	EXPECT_EQ(Text(Obj(Stage(), TEXT("error"))), "{\"message\":\"could not submit after 5 retries: net down\",\"code\":null}");
	// A failed item is finished and gives back its claim; k2 is still waiting and keeps its own.
	EXPECT_EQ(Operations->Released(), std::vector<std::string>({"k1"}));
}

// The pause on request came first and its reason has to stay, or the user would see another cause
// for a pause they asked for. The item is still put back to queued, ready for when the batch goes
// on.
TEST_F(FSubmitFailed, ASystemicPauseKeepsAnEarlierReason)
{
	FTeskuBatchEngineTesting::Pause(*Engine, BatchId, TEXT("paused on request"));
	FTeskuBatchEngineTesting::SubmitFailed(*Engine, BatchId, ItemId, FTeskuBatchFailure::Make(ETeskuBatchFailureKind::Systemic, TEXT("Invalid API key")));
	EXPECT_EQ(Str(Batch(), TEXT("paused_reason")), "paused on request");
	EXPECT_EQ(Str(Item(), TEXT("state")), "queued");
}

TEST_F(FSubmitFailed, AnItemWhoseCancelWasAskedEndsCancelledWhenItGoesBackToWaiting)
{
	FTeskuBatchEngineTesting::ChangeItem(*Engine, BatchId, ItemId, [](const TSharedPtr<FJsonObject>& Record) { Record->SetBoolField(TEXT("cancel_requested"), true); });
	// No run was sent, so the failure would normally queue the item again. With a cancel pending,
	// that is the moment to end it, since nothing outside is left to stop.
	FTeskuBatchEngineTesting::SubmitFailed(*Engine, BatchId, ItemId, FTeskuBatchFailure::Make(ETeskuBatchFailureKind::Transient, TEXT("net down")));
	EXPECT_EQ(Str(Item(), TEXT("state")), "cancelled");
	EXPECT_EQ(Str(Item(), TEXT("reason")), "cancelled on request");

	// Sent, it stays uncertain: a run may exist and is looked for.
	const FString Second = BatchTest::ItemId(BatchId, 2);
	// Uses the second item because the first has already ended. Both flags are set in one change,
	// so the engine does not get to see the cancel without the sent run.
	FTeskuBatchEngineTesting::ChangeItem(*Engine, BatchId, Second, [](const TSharedPtr<FJsonObject>& Record)
	{
		Record->SetBoolField(TEXT("cancel_requested"), true);
		Path(Record, {TEXT("stages"), TEXT("image")})->SetBoolField(TEXT("run_sent"), true);
	});
	FTeskuBatchEngineTesting::SubmitFailed(*Engine, BatchId, Second, FTeskuBatchFailure::Make(ETeskuBatchFailureKind::Transient, TEXT("lost")));
	EXPECT_EQ(Str(FTeskuBatchEngineTesting::Item(*Engine, BatchId, Second), TEXT("state")), "uncertain");
}

namespace
{
	/** The memory store whose whole-batch writes take longer than a step, noting where they ran; it can be made to fail them. */
	class FSlowWriteStore final : public ITeskuBatchStore
	{
	public:
		// True just while a whole-batch write is under way; the test's step function reads it to
		// tell those steps from the ones taken during the checks.
		std::atomic<bool> bWriting{false};
		std::atomic<bool> bFail{false};
		// Once true it stays true, so a single write on the caller's thread is enough to fail the
		// test.
		std::atomic<bool> bWroteOnCaller{false};
		// Taken when the store is constructed, so the store has to be made on the thread that will
		// submit.
		uint32 CallerThread = FPlatformTLS::GetCurrentThreadId();

		bool Save(const TSharedPtr<FJsonObject>& Batch) override
		{
			bWroteOnCaller.store(bWroteOnCaller.load() || FPlatformTLS::GetCurrentThreadId() == CallerThread);
			bWriting.store(true);
			// Four step lengths leave the waiting caller time for at least one step before the
			// write ends.
			std::this_thread::sleep_for(std::chrono::milliseconds((int64)(FTeskuBatchEngine::SubmitStepSeconds * 1000.0) * 4));
			bWriting.store(false);
			// A failing write does not reach the memory store, so nothing of the batch is kept
			// there.
			return !bFail.load() && Memory.Save(Batch);
		}
		bool SaveItem(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item) override { return Memory.SaveItem(Batch, Item); }
		TArray<TSharedPtr<FJsonObject>> LoadAll() override { return Memory.LoadAll(); }

	private:
		FTeskuMemoryBatchStore Memory;
	};
}

TEST(BatchSubmitWrite, ACallerWithStepsGetsItsThreadBackWhileTheBatchIsWrittenAndARetryThenAnswersFromThatWrite)
{
	// The same request submitted again from a step taken while the batch is written answers with
	// that write's outcome: the same batch, marked deduplicated, or the same refusal.
	for (const bool bFail : {false, true})
	{
		SCOPED_TRACE(bFail ? "the write fails" : "the write succeeds");
		const TSharedRef<FSlowWriteStore> Store = MakeShared<FSlowWriteStore>();
		Store->bFail.store(bFail);
		FTeskuBatchEngine Engine(MakeShared<FScriptedOperations>(), Store, FTeskuBatchEngineOptions::Fast());
		const TSharedPtr<FJsonObject> Same = Request(2, "scene_asset", "", "\"request_id\":\"r-9\"");
		int32 StepsWhileWriting = 0;
		TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Inner = MakeError(FTeskuError::Internal(TEXT("not called")));
		const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Outer = Engine.SubmitBatch(Same, [&]()
			{
				// Steps also come between the item checks. Submitting from one of those would test
				// the other race, in which the inner call makes the batch, so they are passed
				// over.
				if (!Store->bWriting.load()) { return; }
				// Only the first such step submits again. The inner call can wait for the write on
				// this thread because the write itself runs on another one.
				if (++StepsWhileWriting == 1) { Inner = Engine.SubmitBatch(Same); }
			});
		EXPECT_FALSE(Store->bWroteOnCaller.load()) << "the batch was written on the caller's thread";
		EXPECT_GE(StepsWhileWriting, 1) << "no step while the batch was written";
		if (bFail)
		{
			ASSERT_TRUE(Outer.HasError());
			ASSERT_TRUE(Inner.HasError());
			EXPECT_EQ(Utf8(Outer.GetError().Code), "storage");
			EXPECT_EQ(Utf8(Inner.GetError().Message), Utf8(Outer.GetError().Message));
			EXPECT_EQ(Engine.Batches().Num(), 0);
			continue;
		}
		ASSERT_TRUE(Outer.HasValue()) << Utf8(Outer.GetError().Message);
		ASSERT_TRUE(Inner.HasValue()) << Utf8(Inner.GetError().Message);
		EXPECT_EQ(BatchIdOf(Outer), BatchIdOf(Inner));
		// The other way round from a retry made during the checks: here the outer call has already
		// gone on to writing, so the batch is its own and the inner answer is the copy.
		EXPECT_FALSE(Outer.GetValue()->GetBoolField(TEXT("deduplicated")));
		EXPECT_TRUE(Inner.GetValue()->GetBoolField(TEXT("deduplicated")));
		EXPECT_EQ(Engine.Batches().Num(), 1);
		EXPECT_TRUE(Engine.SubmittedFor(TEXT("r-9")).IsValid());
	}
}
