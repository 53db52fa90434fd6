// The job manager: lifecycle, busy keys, cancel and abandon, outcomes, history and ids.
#include <atomic>
#include <gtest/gtest.h>
#include "Commands/CommandTestHelpers.h"
#include "CoreGlobals.h"
#include "Dom/JsonValue.h"
#include "HAL/PlatformProcess.h"
#include "JobTestSupport.h"
#include "Testing/EngineLoopTesting.h"

using namespace JobTest;

TEST_F(FTeskuJobTest, ASucceedingJobIsFinalizedAfterItsFinishCallback)
{
	std::atomic<int32> Changes{0};
	// The handle is kept for the removal at the end of the test: the lambda refers to a local
	// counter, and a broadcast after the test would write to memory that is gone.
	const FDelegateHandle Handle = Manager().OnChanged.AddLambda([&Changes]() { ++Changes; });

	bool bCallbackOnGameThread = false;
	bool bFinalizedInCallback = true;
	int32 Callbacks = 0;
	const TSharedRef<FTeskuJob> Job = StartJob(TEXT("test_success"),
		[](FTeskuJobContext&) -> FAnswer { return MakeValue(ResultWith(TEXT("answer"), 42)); }, NAME_None, FString(),
		[&](const FTeskuJob& Finished)
		{
			++Callbacks;
			bCallbackOnGameThread = IsInGameThread();
			bFinalizedInCallback = Finished.bFinalized.load();
		});

	EXPECT_EQ(Job->Id.Len(), 12);
	const ETeskuJobStatus Right = Job->GetStatus();
	// The worker may already have answered by the time the status is read, so both values are
	// right here.
	EXPECT_TRUE(Right == ETeskuJobStatus::Running || Right == ETeskuJobStatus::Succeeded);
	EXPECT_FALSE(Job->GetMessage().IsEmpty());
	EXPECT_EQ(Manager().Find(Job->Id).Get(), &Job.Get());
	// Ids are found whatever their case.
	EXPECT_EQ(Manager().Find(Job->Id.ToUpper()).Get(), &Job.Get());
	// This is the change for the start. The one for the end cannot have come yet, as finalization
	// needs the game thread and nothing has pumped it.
	EXPECT_EQ(Changes.load(), 1);

	ASSERT_TRUE(WaitFinalized(Job));
	EXPECT_EQ(Callbacks, 1);
	EXPECT_TRUE(bCallbackOnGameThread);
	// The finish callback runs before bFinalized is set, so whoever waits for that flag can rely
	// on the callback's effects being in place.
	EXPECT_FALSE(bFinalizedInCallback);
	// A wait of 0 only polls the event, which must already be set once the job is finalized.
	EXPECT_TRUE(Job->FinalizedEvent->Wait(0));
	EXPECT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded);
	EXPECT_FLOAT_EQ(Job->GetProgress(), 1.0f);
	EXPECT_FALSE(Job->GetError().IsSet());
	EXPECT_EQ(Condensed(Job->GetResult()), R"({"answer":42})");
	EXPECT_EQ(Changes.load(), 2);

	const TSharedPtr<FJsonObject> Snapshot = Job->Snapshot(-1, false);
	// A job without an error still carries both fields, with JSON null as their value.
	// TryGetField's answer is used without a check, so they have to be present.
	EXPECT_EQ(Snapshot->TryGetField(TEXT("error"))->Type, EJson::Null);
	EXPECT_EQ(Snapshot->TryGetField(TEXT("error_code"))->Type, EJson::Null);
	EXPECT_TRUE(Snapshot->GetBoolField(TEXT("finalized")));
	EXPECT_EQ(Snapshot->GetNumberField(TEXT("progress")), 1);
	for (const TCHAR* Name : {TEXT("created_at"), TEXT("started_at"), TEXT("finished_at")})
	{
		EXPECT_TRUE(Snapshot->GetStringField(Name).EndsWith(TEXT("Z"))) << Utf8(Name);
	}

	auto Listed = [&Job](bool bActiveOnly)
	{
		return FTeskuJobManager::Get().List(bActiveOnly).ContainsByPredicate([&Job](const TSharedRef<FTeskuJob>& Each) { return &Each.Get() == &Job.Get(); });
	};
	EXPECT_FALSE(Listed(true));
	EXPECT_TRUE(Listed(false));
	Manager().OnChanged.Remove(Handle);
}

TEST_F(FTeskuJobTest, FinalizingDoesNotWaitForAThreadStillLettingGoOfItsWork)
{
	/** Held by the work only: its thread lets go of it after the answer, here not before the test says so (or 10 s). */
	struct FHeld
	{
		FHeld(std::atomic<bool>& InRelease, std::atomic<bool>& bInLetGo) : Release(InRelease), bLetGo(bInLetGo) {}
		// With copying ruled out there is one destructor run, so bLetGo is set once and at a known
		// moment.
		FHeld(const FHeld&) = delete;
		std::atomic<bool>& Release;
		std::atomic<bool>& bLetGo;
		~FHeld()
		{
			// The limit keeps a failed test from holding the job's thread forever. It refers to
			// flags owned by the test, which must outlive this object.
			for (int32 Wait = 0; Wait < 10000 && !Release.load(); ++Wait) { FPlatformProcess::Sleep(0.001f); }
			bLetGo.store(true);
		}
	};
	std::atomic<bool> Release{false};
	std::atomic<bool> bLetGo{false};
	TSharedPtr<FHeld> Held = MakeShared<FHeld>(Release, bLetGo);
	FTeskuJobManager::FWork Work = [Held](FTeskuJobContext&) -> FAnswer { return MakeValue(ResultWith(TEXT("n"), 1)); };
	// Drops the test's own reference, so the function holds the last one and FHeld dies together
	// with the work.
	Held.Reset();
	// The function is moved, not copied: a copy left here would keep FHeld alive and its
	// destructor would not run on the job's thread.
	const TSharedRef<FTeskuJob> Job = StartJob(TEXT("holding"), MoveTemp(Work));
	ASSERT_TRUE(WaitFinalized(Job));
	EXPECT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded);
	// If finalizing waited for the thread, the destructor would use up its 10 s and set bLetGo
	// before this check, so the test would fail rather than hang.
	EXPECT_FALSE(bLetGo.load()) << "the finalization waited for the job's thread to end";
	Release.store(true);
	// Also keeps the two flags alive until the destructor has finished with them.
	EXPECT_TRUE(UE::Testing::PumpUntil([&bLetGo] { return bLetGo.load(); }, 20.0));
	// Then the thread ends, and a later pass joins it.
	EXPECT_TRUE(UE::Testing::PumpUntil([] { return Manager().NumRunningThreads() == 0; }, 20.0));
}

TEST_F(FTeskuJobTest, ANullResultBecomesAnEmptyObject)
{
	const TSharedRef<FTeskuJob> Job = StartJob(TEXT("test_null_result"), [](FTeskuJobContext&) -> FAnswer { return MakeValue(nullptr); });
	ASSERT_TRUE(WaitFinalized(Job));
	// A succeeded job has a result object even when its work answers null, so readers need no null
	// check for it. Cancelled jobs differ: their result is not valid.
	EXPECT_EQ(Condensed(Job->GetResult()), "{}");
}

TEST_F(FTeskuJobTest, AJobWithoutWorkIsRefused)
{
	// The missing function is found in Start, which answers an error instead of a job that could
	// not do anything.
	const auto Started = Manager().Start(TEXT("nothing"), nullptr, NAME_None, FString(), TEXT("Starting..."), nullptr);
	ASSERT_TRUE(Started.HasError());
	EXPECT_EQ(Utf8(Started.GetError().Message), "A job needs a function to run.");
	EXPECT_EQ(Utf8(Started.GetError().EnvelopeCode()), "internal_error");
}

TEST_F(FTeskuJobTest, ABusyKeyRefusesASecondStartUntilItsHolderIsFinalized)
{
	const FName Key(TEXT("test_busy"));
	std::atomic<bool> Release{false};
	const TSharedRef<FTeskuJob> First = StartJob(TEXT("busy_holder"), WaitsFor(Release), Key, TEXT("A test run is already going."));

	FString Message;
	EXPECT_TRUE(Manager().IsBusy(Key, &Message));
	EXPECT_EQ(Utf8(Message), "A test run is already going.");
	// FName compares without regard to case, so this is the same key.
	EXPECT_TRUE(Manager().IsBusy(FName(TEXT("TEST_BUSY"))));
	// NAME_None means that a job has no key, so it cannot be busy and jobs without a key do not
	// block each other.
	EXPECT_FALSE(Manager().IsBusy(NAME_None));

	bool bSecondWorkRan = false;
	// Start refuses before the work runs. The busy text passed here goes unused: the refusal
	// quotes the message given by the job that holds the key.
	const auto Second = Manager().Start(TEXT("busy_second"), nullptr, Key, TEXT("ignored"), TEXT("Starting..."),
		[&bSecondWorkRan](FTeskuJobContext&) -> FAnswer
		{
			bSecondWorkRan = true;
			return MakeValue(nullptr);
		});
	ASSERT_TRUE(Second.HasError());
	EXPECT_EQ(Utf8(Second.GetError().EnvelopeCode()), "busy");
	EXPECT_EQ(Utf8(Second.GetError().Message), "A test run is already going.");

	// A different key is not blocked by the held one.
	const TSharedRef<FTeskuJob> Other = StartJob(TEXT("other_key"), Succeeds(), FName(TEXT("test_other")));

	Release = true;
	ASSERT_TRUE(WaitFinalized(First));
	ASSERT_TRUE(WaitFinalized(Other));
	// The key is free once its holder is finalized, and the third start proves that it can be
	// taken again.
	EXPECT_FALSE(Manager().IsBusy(Key));
	const TSharedRef<FTeskuJob> Third = StartJob(TEXT("busy_third"), Succeeds(), Key);
	ASSERT_TRUE(WaitFinalized(Third));
	// Checked last, after other jobs have run to their end, so refused work that had been queued
	// by mistake would have had time to show.
	EXPECT_FALSE(bSecondWorkRan);
}

TEST_F(FTeskuJobTest, AHeldKeyWithoutBusyMessageGivesTheDefaultText)
{
	std::atomic<bool> Release{false};
	const TSharedRef<FTeskuJob> Holder = StartJob(TEXT("quiet_holder"), WaitsFor(Release), FName(TEXT("test_quiet")));
	// The holder gave an empty busy message, so the refusal falls back to the default text.
	const auto Refused = Manager().Start(TEXT("quiet_second"), nullptr, FName(TEXT("test_quiet")), FString(), TEXT("x"), Succeeds());
	ASSERT_TRUE(Refused.HasError());
	EXPECT_EQ(Utf8(Refused.GetError().Message), "Another run is already in progress.");
	Release = true;
	ASSERT_TRUE(WaitFinalized(Holder));
}

TEST_F(FTeskuJobTest, CancelStopsASleepingJobAndRunsTheCancelCallbackOnTheGameThread)
{
	int32 CancelCallbacks = 0;
	bool bCancelOnGameThread = false;
	// The nullptr takes the place of the finish callback; the function after it is the cancel
	// callback.
	const TSharedRef<FTeskuJob> Job = StartJob(TEXT("test_cancel"), SleepsFor(600.0), NAME_None, FString(), nullptr,
		[&](const FTeskuJob&)
		{
			++CancelCallbacks;
			bCancelOnGameThread = IsInGameThread();
		});

	ASSERT_TRUE(Manager().Cancel(Job->Id).HasValue());
	EXPECT_TRUE(Job->bCancelRequested.load());
	// Cancel was called on the game thread, so the callback has run before Cancel returned; no
	// pumping was needed.
	EXPECT_EQ(CancelCallbacks, 1);
	EXPECT_TRUE(bCancelOnGameThread);
	ASSERT_TRUE(WaitFinalized(Job));
	EXPECT_EQ(Job->GetError().Kind, ETeskuErrorKind::Cancelled);
	const TSharedPtr<FJsonObject> Snapshot = Job->Snapshot(0, true);
	EXPECT_EQ(Utf8(Snapshot->GetStringField(TEXT("status"))), "cancelled");
	EXPECT_EQ(Utf8(Snapshot->GetStringField(TEXT("error"))), "Cancelled.");
	EXPECT_EQ(Utf8(Snapshot->GetStringField(TEXT("error_code"))), "cancelled");
	// A cancel writes no error line to the log, unlike a failure.
	EXPECT_TRUE(Snapshot->GetArrayField(TEXT("log")).IsEmpty());

	// An ended job is left as it was.
	ASSERT_TRUE(Manager().Cancel(Job->Id).HasValue());
	// Cancelling an ended job succeeds without doing anything: the callback count stays at 1. An
	// id the manager does not know is an error instead, as the next call shows.
	EXPECT_EQ(CancelCallbacks, 1);

	const TValueOrError<void, FTeskuError> Unknown = Manager().Cancel(TEXT("nope"));
	ASSERT_TRUE(Unknown.HasError());
	EXPECT_EQ(Unknown.GetError().Kind, ETeskuErrorKind::Service);
	EXPECT_EQ(Utf8(Unknown.GetError().Code), "unknown_job");
	EXPECT_EQ(Utf8(Unknown.GetError().Message), "No job nope. Finished jobs are forgotten after a while.");
}

TEST_F(FTeskuJobTest, CancelFromAnotherThreadQueuesTheCallbackForTheGameThread)
{
	std::atomic<bool> bCallbackOnGameThread{false};
	std::atomic<int32> Callbacks{0};
	const TSharedRef<FTeskuJob> Job = StartJob(TEXT("test_cancel_remote"), SleepsFor(600.0), NAME_None, FString(), nullptr,
		[&](const FTeskuJob&)
		{
			bCallbackOnGameThread = IsInGameThread();
			++Callbacks;
		});
	// Get blocks the game thread until the other thread's Cancel has returned, so Cancel must
	// queue the callback and not wait for it, or the two would block each other. The callback runs
	// later, while WaitFinalized pumps.
	TFuture<bool> Cancelled = Async(EAsyncExecution::Thread, [Id = Job->Id]() { return FTeskuJobManager::Get().Cancel(Id).HasValue(); });
	EXPECT_TRUE(Cancelled.Get());
	ASSERT_TRUE(WaitFinalized(Job));
	EXPECT_EQ(Callbacks.load(), 1);
	EXPECT_TRUE(bCallbackOnGameThread.load());
}

TEST_F(FTeskuJobTest, WorkThatIgnoresACancelStillEndsCancelled)
{
	std::atomic<bool> Release{false};
	bool bFinishCalled = false;
	const TSharedRef<FTeskuJob> Job = StartJob(TEXT("ignores_cancel"), WaitsFor(Release), NAME_None, FString(),
		[&bFinishCalled](const FTeskuJob&) { bFinishCalled = true; });
	// Cancel comes before Release, so the request is already set when the work returns its value.
	// That value is then thrown away: the status is Cancelled and there is no result.
	ASSERT_TRUE(Manager().Cancel(Job->Id).HasValue());
	Release = true;
	ASSERT_TRUE(WaitFinalized(Job));
	EXPECT_EQ(Job->GetStatus(), ETeskuJobStatus::Cancelled);
	EXPECT_FALSE(Job->GetResult().IsValid());
	EXPECT_EQ(Utf8(Job->GetError().Message), "Cancelled.");
	// It was not abandoned, so its owner still hears that it ended.
	EXPECT_TRUE(bFinishCalled);
}

TEST_F(FTeskuJobTest, AbandonFreesTheKeyAtOnceAndSkipsTheFinishCallback)
{
	const FName Key(TEXT("test_abandon"));
	std::atomic<bool> Release{false};
	bool bFinishCalled = false;
	const TSharedRef<FTeskuJob> Job = StartJob(TEXT("abandoned"), WaitsFor(Release), Key, FString(),
		[&bFinishCalled](const FTeskuJob&) { bFinishCalled = true; });

	// NAME_None matches no job, so nothing is abandoned and the answer is 0.
	EXPECT_EQ(Manager().Abandon(NAME_None), 0);
	EXPECT_EQ(Manager().Abandon(Key), 1);
	EXPECT_FALSE(Manager().IsBusy(Key));
	// The status changes at once, although the work is still waiting for Release on its thread.
	EXPECT_EQ(Job->GetStatus(), ETeskuJobStatus::Cancelled);
	EXPECT_TRUE(Job->bDetached.load());
	EXPECT_TRUE(Job->IsCancelled());
	// The job gave up the key in the first call, so there is no holder left to abandon.
	EXPECT_EQ(Manager().Abandon(Key), 0);

	// The key can be taken again while the abandoned work still runs.
	const TSharedRef<FTeskuJob> Next = StartJob(TEXT("after_abandon"), Succeeds(), Key);
	Release = true;
	ASSERT_TRUE(WaitFinalized(Job));
	ASSERT_TRUE(WaitFinalized(Next));
	// Checked again now that the work has returned: its late value must not turn the job into a
	// succeeded one.
	EXPECT_EQ(Job->GetStatus(), ETeskuJobStatus::Cancelled);
	EXPECT_FALSE(Job->GetResult().IsValid());
	// Here lies the difference from Cancel, after which the finish callback still runs.
	EXPECT_FALSE(bFinishCalled);
}

TEST_F(FTeskuJobTest, AFailedJobKeepsItsStageErrorCodeAndAnErrorLine)
{
	struct FCase
	{
		bool bTraceStage;
		const char* Details;
	};
	// The error's code is added to the details in both cases. "failed_stage" repeats the traced
	// stage, so it is left out when no stage was traced.
	const FCase Cases[] = {
		{true, R"({"stage":"upload","failed_stage":"upload","error_code":"upload_refused"})"},
		{false, R"({"error_code":"upload_refused"})"},
	};
	for (const FCase& Case : Cases)
	{
		const TSharedRef<FTeskuJob> Job = StartJob(TEXT("test_fail"), [bTrace = Case.bTraceStage](FTeskuJobContext& Context) -> FAnswer
			{
				if (bTrace)
				{
					Context.Trace(TEXT("stage"), TEXT("upload"));
				}
				return MakeError(FTeskuError::Api(TEXT("The upload was refused."), 400, TEXT("upload_refused")));
			});
		ASSERT_TRUE(WaitFinalized(Job));
		EXPECT_EQ(Job->GetStatus(), ETeskuJobStatus::Failed);
		EXPECT_EQ(Condensed(Job->GetDetails()), Case.Details);
		TArray<FTeskuJobLogEntry> Lines;
		Job->LogSince(0, Lines);
		// The work logs nothing itself; the single line is the error message, added when the job
		// fails.
		ASSERT_EQ(Lines.Num(), 1);
		EXPECT_EQ(Lines[0].Level, ETeskuJobLogLevel::Error);
		EXPECT_EQ(Utf8(Lines[0].Message), "The upload was refused.");
		EXPECT_EQ(Utf8(Job->Snapshot(0, false)->GetStringField(TEXT("error_code"))), "upload_refused");
	}
}

TEST_F(FTeskuJobTest, AnIdThatNamesALiveJobIsDrawnAgain)
{
	std::atomic<bool> Release{false};
	// The first job takes the first "aaaaaaaaaaaa". The second draws that id twice more, finds it
	// in use both times, and settles on "bbbbbbbbbbbb" at the fourth draw.
	TArray<FString> Ids = {TEXT("aaaaaaaaaaaa"), TEXT("aaaaaaaaaaaa"), TEXT("aaaaaaaaaaaa"), TEXT("bbbbbbbbbbbb")};
	int32 Next = 0;
	// The index stops at the last entry, so further draws give "bbbbbbbbbbbb" again and do not
	// read past the array.
	FTeskuJob::SetIdSourceForTesting([&Ids, &Next]() { return Ids[FMath::Min(Next++, Ids.Num() - 1)]; });
	// Held open by Release, so its id still belongs to a live job when the second one draws.
	const TSharedRef<FTeskuJob> First = StartJob(TEXT("id_first"), WaitsFor(Release));
	const TSharedRef<FTeskuJob> Second = StartJob(TEXT("id_second"), Succeeds());
	// The source refers to locals of this test, so it is removed before they go away and before
	// another job needs an id.
	FTeskuJob::SetIdSourceForTesting(nullptr);

	EXPECT_EQ(Utf8(First->Id), "aaaaaaaaaaaa");
	EXPECT_EQ(Utf8(Second->Id), "bbbbbbbbbbbb");
	EXPECT_EQ(Manager().Find(TEXT("aaaaaaaaaaaa")).Get(), &First.Get());
	EXPECT_EQ(Manager().Find(TEXT("bbbbbbbbbbbb")).Get(), &Second.Get());
	Release = true;
	ASSERT_TRUE(WaitFinalized(First));
	ASSERT_TRUE(WaitFinalized(Second));
}

TEST_F(FTeskuJobTest, ListIsOldestFirstAndActiveOnlyLeavesEndedJobsOut)
{
	std::atomic<bool> Release{false};
	const TSharedRef<FTeskuJob> Running = StartJob(TEXT("list_running"), WaitsFor(Release));
	const TSharedRef<FTeskuJob> Done = StartJob(TEXT("list_done"), Succeeds());
	ASSERT_TRUE(WaitFinalized(Done));

	const TArray<TSharedRef<FTeskuJob>> Active = Manager().List(true);
	ASSERT_EQ(Active.Num(), 1);
	EXPECT_EQ(&Active[0].Get(), &Running.Get());
	const TArray<TSharedRef<FTeskuJob>> All = Manager().List(false);
	for (int32 Index = 1; Index < All.Num(); ++Index)
	{
		// Neighbours are compared with "not earlier", so jobs created at the same moment pass.
		EXPECT_FALSE(All[Index]->CreatedAt < All[Index - 1]->CreatedAt);
	}
	Release = true;
	ASSERT_TRUE(WaitFinalized(Running));
}

TEST_F(FTeskuJobTest, HistoryKeepsTheNewestFiftyAndThreeQuietJobsPerBackgroundKind)
{
	TArray<TSharedRef<FTeskuJob>> Plain;
	for (int32 Index = 0; Index < 60; ++Index)
	{
		Plain.Add(StartJob(TEXT("history_plain"), Succeeds()));
		// Each job is finalized before the next starts, so the order in which they end is known
		// and the check below can tell which ones are the oldest.
		ASSERT_TRUE(WaitFinalized(Plain.Last()));
	}
	for (int32 Index = 0; Index < 60; ++Index)
	{
		// 60 jobs with room for 50: the oldest ten, 0 to 9, are forgotten and 10 to 59 can still
		// be found.
		EXPECT_EQ(Manager().Find(Plain[Index]->Id).IsValid(), Index >= 10) << Index;
	}

	TArray<TSharedRef<FTeskuJob>> Quiet;
	for (int32 Index = 0; Index < 10; ++Index)
	{
		Quiet.Add(StartJob(TEXT("refresh_credits"), Succeeds()));
		ASSERT_TRUE(WaitFinalized(Quiet.Last()));
	}
	for (int32 Index = 0; Index < 10; ++Index)
	{
		// Of ten background jobs the newest three stay, 7 to 9, however much room the history has
		// left.
		EXPECT_EQ(Manager().Find(Quiet[Index]->Id).IsValid(), Index >= 7) << Index;
	}

	// A mint watch that re-imported something is shown, so it is not one of the quiet three.
	TArray<TSharedRef<FTeskuJob>> Watches;
	for (int32 Index = 0; Index < 5; ++Index)
	{
		Watches.Add(StartJob(TEXT("mint_watch"), [](FTeskuJobContext&) -> FAnswer
			{
				return MakeValue(JsonObject(R"({"reimported":["/Game/Tesku/Chair"]})"));
			}));
		ASSERT_TRUE(WaitFinalized(Watches.Last()));
	}
	for (const TSharedRef<FTeskuJob>& Watch : Watches)
	{
		EXPECT_TRUE(FTeskuJobManager::IsNoteworthy(*Watch));
		// All five are kept, where the limit for quiet jobs would have left three.
		EXPECT_TRUE(Manager().Find(Watch->Id).IsValid());
	}
	// The test has run 60 + 10 + 5 = 75 jobs by now, and the whole list still has to fit the
	// limit.
	EXPECT_LE(Manager().List(false).Num(), FTeskuJobManager::HistoryLimit);
}

TEST(TeskuJobManagerKinds, BackgroundKindsAndNoteworthyMintWatches)
{
	EXPECT_TRUE(FTeskuJobManager::IsBackgroundKind(TEXT("refresh_credits")));
	// Kinds are matched whatever their case; the mint watch cases below show the same for
	// IsNoteworthy.
	EXPECT_TRUE(FTeskuJobManager::IsBackgroundKind(TEXT("Check_Update")));
	EXPECT_TRUE(FTeskuJobManager::IsBackgroundKind(TEXT("ensure_default_project")));
	EXPECT_FALSE(FTeskuJobManager::IsBackgroundKind(TEXT("generate")));

	struct FCase
	{
		const char* Kind;
		ETeskuJobStatus Status;
		const char* Result;
		bool bNoteworthy;
	};
	// A mint watch counts as noteworthy when it has succeeded and at least one of "reimported" and
	// "failed" has an entry. The other rows each break one condition: both lists empty, no result,
	// still running, or another kind with the same result.
	const FCase Cases[] = {
		{"mint_watch", ETeskuJobStatus::Succeeded, R"({"reimported":["a"]})", true},
		{"MINT_WATCH", ETeskuJobStatus::Succeeded, R"({"reimported":[],"failed":["b"]})", true},
		{"mint_watch", ETeskuJobStatus::Succeeded, R"({"reimported":[],"failed":[]})", false},
		{"mint_watch", ETeskuJobStatus::Succeeded, nullptr, false},
		{"mint_watch", ETeskuJobStatus::Running, R"({"reimported":["a"]})", false},
		{"generate", ETeskuJobStatus::Succeeded, R"({"reimported":["a"]})", false},
	};
	for (const FCase& Case : Cases)
	{
		// Built in place and not started: IsNoteworthy reads the kind, status and result, so they
		// can be set by hand.
		FTeskuJob Job(FString(UTF8_TO_TCHAR(Case.Kind)), nullptr, NAME_None, FString());
		Job.SetStatus(Case.Status);
		// The null row leaves the result unset, to show that a missing one is handled as nothing
		// to report.
		if (Case.Result)
		{
			Job.SetResult(JsonObject(Case.Result));
		}
		EXPECT_EQ(FTeskuJobManager::IsNoteworthy(Job), Case.bNoteworthy) << Case.Kind << " " << (Case.Result ? Case.Result : "null");
	}
}
