// The stage provider contract from the engine's side: what each slot's failure of each kind does
// (a kind no one named counts as a transient one), the thread every slot is called on, the
// invariants over the records of whole runs, and a provider waiting for the game thread during a
// stop that waits.
#include <gtest/gtest.h>

#include "Batch/TeskuMemoryBatchStore.h"
#include "BatchHarness.h"
#include "BatchTestSupport.h"
#include "CoreGlobals.h"
#include "Testing/EngineLoopTesting.h"

using namespace BatchTest;

namespace
{
	using EKind = ETeskuBatchFailureKind;
	using EAction = FFakeAnswer::EAction;

	/** A value the enumeration does not name. */
	const EKind UnnamedKind = static_cast<EKind>(4);
	// Due times are this value plus a few whole seconds, which a double holds exactly, so they can
	// be compared for equality.
	constexpr double ContractNow = 10000.0;

	// Submit appears twice because its outcome depends on whether the run was sent before the
	// failure. The two local slots must stay last: the claim check in the contract test compares
	// with >= PrefetchLocal.
	enum class ESlotCase : uint8
	{
		SubmitNothingSent,
		SubmitRunSent,
		Reconcile,
		Poll,
		Collect,
		PrefetchLocal,
		RunLocal,
	};

	const char* SlotName(ESlotCase Slot)
	{
		switch (Slot)
		{
		case ESlotCase::SubmitNothingSent: return "Submit, nothing sent";
		case ESlotCase::SubmitRunSent: return "Submit, run sent";
		case ESlotCase::Reconcile: return "Reconcile";
		case ESlotCase::Poll: return "Poll";
		case ESlotCase::Collect: return "Collect";
		case ESlotCase::PrefetchLocal: return "PrefetchLocal";
		default: return "RunLocal";
		}
	}

	// Used for trace labels only. Stopped prints as "Interrupted", and UnnamedKind falls through
	// to the default.
	const char* KindName(EKind Kind)
	{
		switch (Kind)
		{
		case EKind::Transient: return "Transient";
		case EKind::RateLimited: return "RateLimited";
		case EKind::Systemic: return "Systemic";
		case EKind::Permanent: return "Permanent";
		case EKind::Held: return "Held";
		case EKind::Stopped: return "Interrupted";
		default: return "unnamed";
		}
	}

	/** What one failure leaves: the item's state, the batch's, and when the item is looked at next
	 *  (the stage's "retry_at" or "next_poll_at"; 0 where nothing is set). */
	struct FOutcome
	{
		std::string Item;
		std::string Batch;
		double Due;
	};

	/** One engine ticked by hand on a fixed clock, so each failure's outcome can be read at rest. */
	class FReaction
	{
	public:
		TSharedRef<FFakeStageProvider> Provider = MakeShared<FFakeStageProvider>();
		TSharedRef<FTeskuMemoryBatchStore> Store = MakeShared<FTeskuMemoryBatchStore>();
		// Held by pointer because the options have to be filled in before the engine can be made.
		// It is declared after the provider and the store it uses, so it is destroyed before these
		// members.
		TUniquePtr<FTeskuBatchEngine> Engine;
		FString BatchId;
		FString ItemId;

		FReaction()
		{
			FTeskuBatchEngineOptions Options;
			// Jitter would spread the delays, and the exact due times in the table could not be
			// expected.
			Options.bJitter = false;
			// Time stands still for the engine, so a delay set by a failure never runs out and the
			// step is not tried again while the test waits.
			Options.Clock = []() { return ContractNow; };
			Engine = MakeUnique<FTeskuBatchEngine>(Provider, Store, Options);
		}
		// Run has already stopped the engine when it was used; this stop also serves tests that
		// only submit and control.
		~FReaction() { Engine->Stop(true); }

		// Makes one item meet one failure: submits it, scripts the answer, moves the record to
		// where the slot is the next thing due, ticks once, waits for the work to end and reads
		// the records after a stop. Use it once per object, since BatchId and ItemId hold only the
		// latest batch.
		FOutcome Run(ESlotCase Slot, EKind Kind)
		{
			// Retexture starts with the local stage "prepare", which reaches the local slots at
			// once. The remote slots use a scene_asset item that has only the image stage and no
			// review to wait for.
			const bool bLocal = Slot == ESlotCase::PrefetchLocal || Slot == ESlotCase::RunLocal;
			BatchId = BatchIdOf(Engine->SubmitBatch(bLocal ? Json("{\"items\":[{\"key\":\"k\",\"pipeline\":\"retexture\",\"target\":\"/Game/K\"}]}")
														   : Request(1, "scene_asset", "\"review\":[],\"stop_at\":\"image\"")));
			// The qualification is needed because the member ItemId hides the function of that
			// name.
			ItemId = BatchTest::ItemId(BatchId, 1);
			// Every kind carries the 30 s wait, so the table also shows that only a rate limit
			// makes use of it.
			const FFakeAnswer Failing = FFakeAnswer::Failing(Kind, TEXT("it went wrong"), TEXT("E1"), 30.0);
			FFakeAnswer Answer = Failing;
			switch (Slot)
			{
			case ESlotCase::SubmitNothingSent: Provider->Script(EFakeSlot::Submit, FString(), Failing); break;
			case ESlotCase::SubmitRunSent:
				// Same kind, message and wait, but the fake fails only after the run has been
				// sent. The engine then cannot simply submit again, as that could start a second
				// run.
				Answer.Action = EAction::FailAfterRunSending;
				Provider->Script(EFakeSlot::Submit, FString(), Answer);
				break;
			case ESlotCase::Reconcile:
				Provider->Script(EFakeSlot::Reconcile, FString(), Failing);
				// Puts the item where a lost submit would leave it: uncertain, with the run marked
				// as sent, a node id that exists in the fake cloud and no execution id. The next
				// tick then reconciles it instead of submitting.
				Change([this](const TSharedPtr<FJsonObject>& Item, const TSharedPtr<FJsonObject>& Stage)
				{
					Item->SetStringField(TEXT("state"), TEXT("uncertain"));
					Stage->SetBoolField(TEXT("run_sent"), true);
					Obj(Stage, TEXT("ids"))->SetStringField(TEXT("node_id"), Provider->Cloud()->MakeNode(TEXT("k1"), TEXT("image")));
				});
				break;
			case ESlotCase::Poll:
			case ESlotCase::Collect:
				Provider->Script(Slot == ESlotCase::Poll ? EFakeSlot::Poll : EFakeSlot::Collect, FString(), Failing);
				// Skips the submit by giving the item a node and a run that exist in the fake
				// cloud. For Collect only that slot is scripted to fail, so the poll before it
				// answers normally.
				Change([this](const TSharedPtr<FJsonObject>& Item, const TSharedPtr<FJsonObject>& Stage)
				{
					const FString Node = Provider->Cloud()->MakeNode(TEXT("k1"), TEXT("image"));
					Item->SetStringField(TEXT("state"), TEXT("running"));
					Obj(Stage, TEXT("ids"))->SetStringField(TEXT("node_id"), Node);
					Obj(Stage, TEXT("ids"))->SetStringField(TEXT("execution_id"), Provider->Cloud()->StartRun(Node, false));
				});
				break;
			case ESlotCase::PrefetchLocal: Provider->Script(EFakeSlot::PrefetchLocal, FString(), Failing); break;
			case ESlotCase::RunLocal: Provider->Script(EFakeSlot::RunLocal, FString(), Failing); break;
			}

			// Must come before the tick. All scripts and record changes are in place by now, so
			// the single tick below is what sets the tested step going.
			FTeskuBatchEngineTesting::RunWithoutScheduler(*Engine);
			Engine->Tick();
			// Nothing else runs queued local steps here, so the loop does it by hand. It ends once
			// the item has no work in flight and no local step is busy, or fails after 20 s.
			EXPECT_TRUE(UE::Testing::PumpUntil([this]()
			{
				if (FTeskuBatchEngineTesting::PendingLocal(*Engine) > 0) { FTeskuBatchEngineTesting::RunQueuedLocal(*Engine); }
				return !FTeskuBatchEngineTesting::IsInFlight(*Engine, BatchId, ItemId) && !FTeskuBatchEngineTesting::IsLocalBusy(*Engine);
			}, 20.0));
			// The stop waits for the workers, so nothing changes the records while they are read
			// below.
			Engine->Stop(true);

			const TSharedPtr<FJsonObject> Item = FTeskuBatchEngineTesting::Item(*Engine, BatchId, ItemId);
			const TSharedPtr<FJsonObject> Stage = Path(Item, {TEXT("stages"), *Item->GetStringField(TEXT("stage"))});
			const bool bPolled = Slot == ESlotCase::Poll || Slot == ESlotCase::Collect;
			// Poll and Collect leave their next look in "next_poll_at", the other slots in
			// "retry_at". Reading the wrong one would miss the time that was set.
			return {Str(Item, TEXT("state")), Str(FTeskuBatchEngineTesting::Batch(*Engine, BatchId), TEXT("state")), Num(Stage, bPolled ? TEXT("next_poll_at") : TEXT("retry_at"))};
		}

	private:
		// Works on the image stage only, so it suits the scene_asset batch and not the retexture
		// one. Fn is captured by reference, so ChangeItem has to call it before returning.
		void Change(TFunction<void(const TSharedPtr<FJsonObject>&, const TSharedPtr<FJsonObject>&)> Fn)
		{
			FTeskuBatchEngineTesting::ChangeItem(*Engine, BatchId, ItemId, [&Fn](const TSharedPtr<FJsonObject>& Item)
			{
				Fn(Item, Path(Item, {TEXT("stages"), TEXT("image")}));
			});
		}
	};
}

TEST(BatchProviderContract, EachSlotsFailureOfEachKindDoesWhatTheContractSays)
{
	// Due times on the fixed clock: the first submit back-off is 2 s, a look or a result read again
	// 10 s, the first image poll 5 s, a rate limit the 30 s it asked for.
	const double BackOff = ContractNow + 2.0;
	// Shared by Reconcile and Collect, while a failed poll goes by the poll schedule of its stage.
	const double LookAgain = ContractNow + 10.0;
	const double PollAgain = ContractNow + 5.0;
	const double Limited = ContractNow + 30.0;
	struct FCase
	{
		ESlotCase Slot;
		EKind Kind;
		FOutcome Expected;
	};
	// Before a run is sent, every kind but Permanent leaves the item queued; afterwards it turns
	// uncertain, so that no second run is started blindly. Reconcile and Poll never fail the item,
	// even on Permanent. Systemic pauses the batch from Submit, Reconcile and Poll, but not from
	// Collect or a local slot. The two local slots share the same seven outcomes, and only they
	// turn Held into a held item.
	const FCase Cases[] = {
		{ESlotCase::SubmitNothingSent, EKind::Transient, {"queued", "active", BackOff}},
		{ESlotCase::SubmitNothingSent, EKind::RateLimited, {"queued", "active", Limited}},
		{ESlotCase::SubmitNothingSent, EKind::Systemic, {"queued", "paused", 0.0}},
		{ESlotCase::SubmitNothingSent, EKind::Permanent, {"failed", "active", 0.0}},
		{ESlotCase::SubmitNothingSent, EKind::Held, {"queued", "active", BackOff}},
		{ESlotCase::SubmitNothingSent, EKind::Stopped, {"queued", "active", BackOff}},
		{ESlotCase::SubmitNothingSent, UnnamedKind, {"queued", "active", BackOff}},
		{ESlotCase::SubmitRunSent, EKind::Transient, {"uncertain", "active", 0.0}},
		{ESlotCase::SubmitRunSent, EKind::RateLimited, {"uncertain", "active", Limited}},
		{ESlotCase::SubmitRunSent, EKind::Systemic, {"uncertain", "paused", 0.0}},
		{ESlotCase::SubmitRunSent, EKind::Permanent, {"failed", "active", 0.0}},
		{ESlotCase::SubmitRunSent, EKind::Held, {"uncertain", "active", 0.0}},
		{ESlotCase::SubmitRunSent, EKind::Stopped, {"uncertain", "active", 0.0}},
		{ESlotCase::SubmitRunSent, UnnamedKind, {"uncertain", "active", 0.0}},
		{ESlotCase::Reconcile, EKind::Transient, {"uncertain", "active", LookAgain}},
		{ESlotCase::Reconcile, EKind::RateLimited, {"uncertain", "active", Limited}},
		{ESlotCase::Reconcile, EKind::Systemic, {"uncertain", "paused", LookAgain}},
		{ESlotCase::Reconcile, EKind::Permanent, {"uncertain", "active", LookAgain}},
		{ESlotCase::Reconcile, EKind::Held, {"uncertain", "active", LookAgain}},
		{ESlotCase::Reconcile, EKind::Stopped, {"uncertain", "active", LookAgain}},
		{ESlotCase::Reconcile, UnnamedKind, {"uncertain", "active", LookAgain}},
		{ESlotCase::Poll, EKind::Transient, {"running", "active", PollAgain}},
		{ESlotCase::Poll, EKind::RateLimited, {"running", "active", Limited}},
		{ESlotCase::Poll, EKind::Systemic, {"running", "paused", PollAgain}},
		{ESlotCase::Poll, EKind::Permanent, {"running", "active", PollAgain}},
		{ESlotCase::Poll, EKind::Held, {"running", "active", PollAgain}},
		{ESlotCase::Poll, EKind::Stopped, {"running", "active", PollAgain}},
		{ESlotCase::Poll, UnnamedKind, {"running", "active", PollAgain}},
		{ESlotCase::Collect, EKind::Transient, {"running", "active", LookAgain}},
		{ESlotCase::Collect, EKind::RateLimited, {"running", "active", Limited}},
		{ESlotCase::Collect, EKind::Systemic, {"running", "active", LookAgain}},
		{ESlotCase::Collect, EKind::Permanent, {"failed", "active", 0.0}},
		{ESlotCase::Collect, EKind::Held, {"running", "active", LookAgain}},
		{ESlotCase::Collect, EKind::Stopped, {"running", "active", LookAgain}},
		{ESlotCase::Collect, UnnamedKind, {"running", "active", LookAgain}},
		{ESlotCase::PrefetchLocal, EKind::Transient, {"failed", "active", 0.0}},
		{ESlotCase::PrefetchLocal, EKind::RateLimited, {"local_queued", "active", Limited}},
		{ESlotCase::PrefetchLocal, EKind::Systemic, {"failed", "active", 0.0}},
		{ESlotCase::PrefetchLocal, EKind::Permanent, {"failed", "active", 0.0}},
		{ESlotCase::PrefetchLocal, EKind::Held, {"held", "active", 0.0}},
		{ESlotCase::PrefetchLocal, EKind::Stopped, {"local_queued", "active", 0.0}},
		{ESlotCase::PrefetchLocal, UnnamedKind, {"failed", "active", 0.0}},
		{ESlotCase::RunLocal, EKind::Transient, {"failed", "active", 0.0}},
		{ESlotCase::RunLocal, EKind::RateLimited, {"local_queued", "active", Limited}},
		{ESlotCase::RunLocal, EKind::Systemic, {"failed", "active", 0.0}},
		{ESlotCase::RunLocal, EKind::Permanent, {"failed", "active", 0.0}},
		{ESlotCase::RunLocal, EKind::Held, {"held", "active", 0.0}},
		{ESlotCase::RunLocal, EKind::Stopped, {"local_queued", "active", 0.0}},
		{ESlotCase::RunLocal, UnnamedKind, {"failed", "active", 0.0}},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(std::string(SlotName(Case.Slot)) + " × " + KindName(Case.Kind));
		// A fresh engine, provider and store for each row, so a paused batch or an unused script
		// cannot affect the next one.
		FReaction Reaction;
		const FOutcome Got = Reaction.Run(Case.Slot, Case.Kind);
		EXPECT_EQ(Got.Item, Case.Expected.Item);
		EXPECT_EQ(Got.Batch, Case.Expected.Batch);
		EXPECT_EQ(Got.Due, Case.Expected.Due);
		if (Case.Expected.Item == "failed")
		{
			const TSharedPtr<FJsonObject> Item = FTeskuBatchEngineTesting::Item(*Reaction.Engine, Reaction.BatchId, Reaction.ItemId);
			// Searched for rather than compared, because the reason may carry a prefix such as
			// "prepare failed: " before the provider's message.
			EXPECT_NE(Str(Item, TEXT("reason")).find("it went wrong"), std::string::npos) << Str(Item, TEXT("reason"));
			EXPECT_EQ(Str(Path(Item, {TEXT("stages"), *Item->GetStringField(TEXT("stage"))}), TEXT("status")), "failed");
		}
		// Unlike a failed item's reason, the pause reason is the provider's message with nothing
		// added.
		if (Case.Expected.Batch == "paused") { EXPECT_EQ(Str(FTeskuBatchEngineTesting::Batch(*Reaction.Engine, Reaction.BatchId), TEXT("paused_reason")), "it went wrong"); }
		// Only the retexture item takes a claim. RunLocal with Held therefore still has 1,
		// RunLocal with Permanent has 0, and Poll with Transient has 0 because its item never had
		// one.
		EXPECT_TRUE(Reaction.Provider->Claims().Num() == (Case.Expected.Item == "failed" ? 0 : (Case.Slot >= ESlotCase::PrefetchLocal ? 1 : 0))) << "an ended item gives its claim back";
	}
}

// Both slots answer the caller directly, so the kind makes no difference: a refused submit leaves
// no batch behind, and a refused reprepare comes back as an error of the control call.
TEST(BatchProviderContract, ValidateAndRecaptureFailuresOfAnyKindRefuse)
{
	for (const EKind Kind : {EKind::Transient, EKind::RateLimited, EKind::Systemic, EKind::Permanent, EKind::Held, EKind::Stopped, UnnamedKind})
	{
		SCOPED_TRACE(KindName(Kind));
		FReaction Reaction;
		// Only the second of two items fails. The first one is valid, yet the whole batch must be
		// refused.
		Reaction.Provider->Script(EFakeSlot::Validate, FString(), FFakeAnswer::Failing(Kind, TEXT("no such mesh")).ForKey(TEXT("k2")));
		const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Refused = Reaction.Engine->SubmitBatch(Request(2, "retexture"));
		ASSERT_TRUE(Refused.HasError());
		EXPECT_EQ(Utf8(Refused.GetError().Code), "invalid_batch") << "the kind of a validation failure is not looked at";
		EXPECT_EQ(Utf8(Refused.GetError().Message), "no such mesh");
		EXPECT_EQ(Reaction.Engine->Batches().Num(), 0);

		const FString BatchId = BatchIdOf(Reaction.Engine->SubmitBatch(Json("{\"items\":[{\"key\":\"r\",\"pipeline\":\"retexture\",\"target\":\"/Game/R\"}]}")));
		// The record is set to held directly, which spares running the item up to a hold before
		// asking for the reprepare.
		FTeskuBatchEngineTesting::ChangeItem(*Reaction.Engine, BatchId, ItemId(BatchId, 1), [](const TSharedPtr<FJsonObject>& Item) { Item->SetStringField(TEXT("state"), TEXT("held")); });
		Reaction.Provider->Script(EFakeSlot::Recapture, FString(), FFakeAnswer::Failing(Kind, TEXT("the mesh is gone")));
		const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> NotReprepared = Reaction.Engine->Control(BatchId, TEXT("reprepare"), {TEXT("r")});
		ASSERT_TRUE(NotReprepared.HasError());
		EXPECT_EQ(Utf8(NotReprepared.GetError().Code), "invalid_request");
		// The message starts with the key of the item that was refused, since one control call can
		// name several.
		EXPECT_EQ(Utf8(NotReprepared.GetError().Message), "r: the mesh is gone");
	}
}

// One run is arranged to pass through many slots: a review, local stages, a lost answer, a restart
// and two controls. The recorded calls are then checked for the thread each was made on.
TEST(BatchProviderContract, EverySlotIsCalledOnItsThread)
{
	// The folder store lets the restart read the batches back, which is what leads to the
	// Recovered calls.
	FBatchHarness Harness(FTeskuBatchEngineOptions::Fast(), FBatchHarness::EStore::Folder);
	// The lost answer leaves the edit stage uncertain, and that brings about the Reconcile call
	// the final check asks for.
	Harness.Provider().Script(EFakeSlot::Submit, TEXT("edit"), FFakeAnswer::Doing(EAction::LoseAnswer));
	ASSERT_TRUE(Harness.Start());
	const FString BatchId = Harness.Submit(Json("{\"items\":[{\"key\":\"s\",\"pipeline\":\"scene_asset\",\"review\":[\"image\"]},"
												"{\"key\":\"r\",\"pipeline\":\"retexture\",\"target\":\"/Game/R\"}]}"));
	ASSERT_TRUE(Harness.Settle(BatchId));
	// A restart recovers the item waiting for review; the controls then end it.
	ASSERT_TRUE(Harness.Restart());
	ASSERT_TRUE(Harness.Engine().Control(BatchId, TEXT("resume"), {}).HasValue());
	ASSERT_TRUE(Harness.Engine().Control(BatchId, TEXT("cancel"), {TEXT("s")}).HasValue());
	Harness.Stop(true);

	// Where each slot must run: workers for the remote work, the start's read for the readying of
	// stored items, the game thread for the editor's part and for what the test's own calls
	// (submit, control, start, stop) do.
	TMap<int32, int32> Seen;
	// Seen counts the calls per slot, so that a slot nobody called cannot pass the thread checks
	// unnoticed.
	for (const FFakeCall& Call : Harness.Provider().Calls())
	{
		Seen.FindOrAdd((int32)Call.Slot) += 1;
		const bool bWorker = Call.Thread.StartsWith(TEXT("TeskuBatch-"));
		switch (Call.Slot)
		{
		case EFakeSlot::Submit:
		case EFakeSlot::Reconcile:
		case EFakeSlot::Poll:
		case EFakeSlot::Collect:
		case EFakeSlot::PrefetchLocal:
			EXPECT_TRUE(bWorker && !Call.bGameThread) << (int32)Call.Slot << " on " << Utf8(Call.Thread);
			break;
		case EFakeSlot::Release:
			// On whichever thread ends the item: a worker for a run's end, the game thread otherwise.
			break;
		case EFakeSlot::Recovered:
			// With the stored batches, on the thread of the start's read: the game thread does not wait for it.
			EXPECT_TRUE(Call.Thread == TEXT("TeskuBatchLoader") && !Call.bGameThread) << (int32)Call.Slot << " on " << Utf8(Call.Thread);
			break;
		// Everything not listed above belongs to the game thread, so a slot added later is held to
		// that rule until it gets a case of its own.
		default:
			EXPECT_TRUE(Call.bGameThread) << (int32)Call.Slot << " on " << Utf8(Call.Thread);
			break;
		}
	}
	// Recapture is left out because nothing here asks for a reprepare.
	for (const EFakeSlot Slot : {EFakeSlot::Validate, EFakeSlot::Release, EFakeSlot::Recovered, EFakeSlot::Stopping, EFakeSlot::SignIn, EFakeSlot::Submit, EFakeSlot::Reconcile,
			 EFakeSlot::Poll, EFakeSlot::Collect, EFakeSlot::PrefetchLocal, EFakeSlot::RunLocal})
	{
		EXPECT_GT(Seen.FindRef((int32)Slot), 0) << "slot " << (int32)Slot << " was never called";
	}
}

TEST(BatchProviderContract, WholeRunsKeepEveryInvariantOverTheRecords)
{
	FBatchHarness Harness(FTeskuBatchEngineOptions::Fast(), FBatchHarness::EStore::Folder);
	// The scripts spread different troubles over the items: answers lost at mesh and pbr, a
	// failure after the node was made, a refused prompt and a held apply. The other items run
	// undisturbed beside them.
	for (const TCHAR* Key : {TEXT("k2"), TEXT("k5")}) { Harness.Provider().Script(EFakeSlot::Submit, TEXT("mesh"), FFakeAnswer::Doing(EAction::LoseAnswer).ForKey(Key)); }
	Harness.Provider().Script(EFakeSlot::Submit, TEXT("image"), FFakeAnswer::Doing(EAction::FailAfterNode).ForKey(TEXT("k3")));
	Harness.Provider().Script(EFakeSlot::Submit, TEXT("pbr"), FFakeAnswer::Doing(EAction::LoseAnswer).ForKey(TEXT("k4")));
	Harness.Provider().Script(EFakeSlot::Submit, TEXT("image"), FFakeAnswer::Failing(EKind::Permanent, TEXT("bad prompt")).ForKey(TEXT("k6")));
	Harness.Provider().Script(EFakeSlot::RunLocal, TEXT("apply"), FFakeAnswer::Failing(EKind::Held, TEXT("changed")).ForKey(TEXT("r1")));
	ASSERT_TRUE(Harness.Start());
	const FString Scenes = Harness.Submit(Request(8, "scene_asset", "\"review\":[]"));
	const FString Retextures = Harness.Submit(Json("{\"items\":[{\"key\":\"r1\",\"pipeline\":\"retexture\",\"target\":\"/Game/R1\"},"
												   "{\"key\":\"r2\",\"pipeline\":\"retexture\",\"target\":\"/Game/R2\"}]}"));
	ASSERT_TRUE(Harness.Settle(Scenes));
	ASSERT_TRUE(Harness.Settle(Retextures));
	// Checked here while k6 is failed and r1 is held, and again once they have been started anew,
	// so both the open and the ended records are covered.
	BatchKit::ExpectInvariants(Harness);

	// A retry and a re-preparation start new attempts; the invariants hold over all of them.
	ASSERT_TRUE(Harness.Engine().Control(Scenes, TEXT("retry"), {TEXT("k6")}).HasValue());
	ASSERT_TRUE(Harness.Engine().Control(Retextures, TEXT("reprepare"), {TEXT("r1")}).HasValue());
	ASSERT_TRUE(Harness.Settle(Scenes));
	ASSERT_TRUE(Harness.Settle(Retextures));
	// Each scripted answer is used up by its first call, so the retry of k6 meets a normal
	// provider and all eight succeed.
	EXPECT_EQ(Num(Obj(Harness.Status(Scenes), TEXT("counts")), TEXT("succeeded")), 8.0);
	EXPECT_EQ(Num(Obj(Harness.Status(Retextures), TEXT("counts")), TEXT("succeeded")), 2.0);
	BatchKit::ExpectInvariants(Harness);
	EXPECT_TRUE(Harness.Provider().Claims().IsEmpty());
}

TEST(BatchProviderContract, TheCountsListOnlyTheStatesPresent)
{
	FBatchHarness Harness;
	ASSERT_TRUE(Harness.Start());
	const FString All = Harness.Submit(Request(20, "scene_asset", "\"review\":[],\"stop_at\":\"image\""));
	ASSERT_TRUE(Harness.Settle(All));
	// Comparing the whole text proves that no state with a count of zero is listed.
	EXPECT_EQ(Text(Obj(Harness.Status(All), TEXT("counts"))), "{\"succeeded\":20}");

	// Keeps the run of a going for as long as the test needs, so the cancel meets an item in
	// flight. Item b cannot have started, as it waits for a.
	Harness.Provider().SetPollStatuses(TEXT("image"), {TEXT("RUNNING")});
	const FString Two = Harness.Submit(Json("{\"items\":[{\"key\":\"a\",\"pipeline\":\"scene_asset\",\"review\":[]},"
											"{\"key\":\"b\",\"pipeline\":\"scene_asset\",\"review\":[],\"depends_on\":[\"a\"]}]}"));
	ASSERT_TRUE(Harness.PumpUntil([&]() { return Harness.State(Two, 1) == "running"; }));
	// An empty list of keys addresses the whole batch.
	ASSERT_TRUE(Harness.Engine().Control(Two, TEXT("cancel"), {}).HasValue());
	// The batch ends only after the remote run has reported an end, so the fake must now answer
	// with one.
	Harness.Provider().SetPollStatuses(TEXT("image"), {TEXT("CANCELED")});
	ASSERT_TRUE(Harness.PumpUntil([&]() { return Str(Harness.Status(Two), TEXT("state")) == "done"; }));
	// The item with a run and the one never started end in different states, one of each.
	EXPECT_EQ(Text(Obj(Harness.Status(Two), TEXT("counts"))), "{\"stopped\":1,\"cancelled\":1}");
	EXPECT_EQ(Str(Harness.Item(Two, 1), TEXT("reason")), "cancelled locally; the run ended CANCELED");
}

TEST(BatchProviderContract, AProviderWaitingForTheGameThreadGivesUpWhenAStopWaits)
{
	FBatchHarness Harness;
	Harness.Provider().Script(EFakeSlot::Submit, TEXT("image"), FFakeAnswer::Doing(EAction::WaitForGameThread, EKind::Transient, TEXT("the editor did not answer")));
	// Longer than the test may take: only the stop flag can end the wait.
	Harness.Provider().SetGameThreadWaitSeconds(3600.0);
	ASSERT_TRUE(Harness.Start());
	Harness.Submit(Request(1, "scene_asset", "\"review\":[]"));
	// The submit cannot return while it waits, so a count of 1 means that a worker is inside the
	// call when the stop comes.
	ASSERT_TRUE(Harness.PumpUntil([&]() { return Harness.Provider().CallCount(EFakeSlot::Submit) == 1; }));
	// The game thread joins the workers while one waits for it: only the stop flag ends that wait.
	Harness.Stop(true);
	EXPECT_FALSE(Harness.Engine().IsRunning());
	// The provider gave up before starting a run, so the stop leaves nothing behind in the cloud.
	EXPECT_EQ(Harness.Cloud().RunCount(), 0);
}
