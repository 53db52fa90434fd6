/*
 * Plays the batch stages against the fake cloud. An operation first goes through Take, which logs
 * the call and removes the scripted answer that fits it; Hold then turns that answer into a wait,
 * a failure or nothing, and the normal work follows. Submit leaves a node id and a run id in the
 * context, Reconcile looks up the run by the node, and Poll and Collect work from the run id. One
 * mutex guards scripts, logs and claims, and it is not held during a cloud call, a hook or a wait,
 * so workers can really overlap and the peak counters can show it.
 */
#include "FakeStageProvider.h"

#include "Async/Async.h"
#include "Batch/TeskuBatchPayload.h"
#include "Batch/TeskuBatchStageContext.h"
#include "CoreGlobals.h"
#include "Dom/JsonObject.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"
#include "HAL/RunnableThread.h"
#include "Http/TeskuRateLimiter.h"
#include "TeskuJson.h"

namespace
{
	FString StrOf(const TSharedPtr<FJsonObject>& Object, const TCHAR* Name)
	{
		FString Value;
		// A null object, a missing field and a field that is not a string all give an empty
		// string, which the callers treat as "not given".
		return Object.IsValid() && Object->TryGetStringField(Name, Value) ? Value : FString();
	}

	/** The result fields of each cloud stage: its node and the asset it made. */
	TSharedPtr<FJsonObject> StageOutputs(const FString& Stage, const FString& Node, const FString& Key)
	{
		TSharedPtr<FJsonObject> Outputs = MakeShared<FJsonObject>();
		const FString Lower = Stage.ToLower();
		// A stage other than image, mesh or edit gets the pbr names. For stage "Mesh", node-3 and
		// key "rock" the result is mesh_node_id = "node-3" and mesh_asset_id = "mesh-rock".
		const TCHAR* NodeName = Lower == TEXT("image") ? TEXT("generation_node_id") : Lower == TEXT("mesh") ? TEXT("mesh_node_id") : Lower == TEXT("edit") ? TEXT("edit_node_id") : TEXT("pbr_node_id");
		const TCHAR* AssetName = Lower == TEXT("image") ? TEXT("image_asset_id") : Lower == TEXT("mesh") ? TEXT("mesh_asset_id") : Lower == TEXT("edit") ? TEXT("edit_mesh_asset_id") : TEXT("pbr_asset_id");
		Outputs->SetStringField(NodeName, Node);
		Outputs->SetStringField(AssetName, FString::Printf(TEXT("%s-%s"), *Lower, *Key));
		return Outputs;
	}

	void RaisePeak(std::atomic<int32>& Peak, int32 Value)
	{
		int32 Seen = Peak.load();
		// A failed exchange reloads Seen, so the loop ends as soon as another thread has stored a
		// peak at least as high. With a peak of 2 and Value 3, a rival that stores 4 first makes
		// Seen 4, and the 4 stays.
		while (Value > Seen && !Peak.compare_exchange_weak(Seen, Value)) {}
	}

	/** Counts a call in flight for the length of a scope. */
	struct FInFlight
	{
		std::atomic<int32>& Count;
		// fetch_add returns the count before this call, so the 1 is added again to include the
		// call itself in the peak. The destructor takes it off on every return path of the scope.
		FInFlight(std::atomic<int32>& InCount, std::atomic<int32>& Peak) : Count(InCount) { RaisePeak(Peak, Count.fetch_add(1) + 1); }
		~FInFlight() { Count.fetch_sub(1); }
	};
}

FFakeAnswer FFakeAnswer::Failing(ETeskuBatchFailureKind Kind, const FString& Message, const FString& Code, double RetryAfter)
{
	FFakeAnswer Answer;
	Answer.Failure = FTeskuBatchFailure::Make(Kind, Message, Code);
	Answer.Failure.RetryAfter = RetryAfter;
	return Answer;
}

FFakeAnswer FFakeAnswer::Doing(EAction Action, ETeskuBatchFailureKind Kind, const FString& Message)
{
	// Failing leaves Action at Fail, so it has to be replaced afterwards. The failure is kept for
	// the actions that end in one; Gate and NoExecutionId do not use it.
	FFakeAnswer Answer = Failing(Kind, Message);
	Answer.Action = Action;
	return Answer;
}

FFakeAnswer FFakeAnswer::ForKey(const FString& InKey) const
{
	FFakeAnswer Copy = *this;
	Copy.Key = InKey;
	return Copy;
}

FFakeStageProvider::FFakeStageProvider(TSharedRef<FFakeBatchCloud> InCloud) : CloudRef(MoveTemp(InCloud)) {}

void FFakeStageProvider::Script(EFakeSlot Slot, const FString& Stage, const FFakeAnswer& Answer)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	// Answers stay in the order they were queued, and Take searches from the front. A general
	// answer queued first is therefore used before a more specific one behind it.
	Scripts.Add({Slot, Stage, Answer});
}

void FFakeStageProvider::SetPollStatuses(const FString& Stage, const TArray<FString>& Statuses, const FString& Code, const FString& Message)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	// A second call for the same stage replaces its script. Runs already being polled keep their
	// count, so they go on in the new list at that position rather than at its start.
	PollScripts.Add(Stage, FPollScript{Statuses, Code, Message});
}

void FFakeStageProvider::SetRunsVisibleAfterLooks(int32 Looks)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	VisibleAfterLooks = Looks;
}

void FFakeStageProvider::SetServiceLimiter(const TSharedPtr<FTeskuRateLimiter>& Limiter)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	ServiceLimiter = Limiter;
}

void FFakeStageProvider::SetRemoteSeconds(double Seconds)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	RemoteSeconds = Seconds;
}

void FFakeStageProvider::SetPointHook(TFunction<void(const FString&, const FString&, const FString&)> Hook)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	PointHook = MoveTemp(Hook);
}

// Nothing closes the gate again: once it is open, later Gate answers pass straight through.
void FFakeStageProvider::OpenGate() { bGateOpen.store(true); }

void FFakeStageProvider::SetClaimTargets(bool bClaim)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	bClaimTargets = bClaim;
}

TArray<FFakeCall> FFakeStageProvider::Calls() const
{
	std::lock_guard<std::mutex> Guard(Mutex);
	return CallLog;
}

int32 FFakeStageProvider::CallCount(EFakeSlot Slot, const FString& Key, const FString& Stage) const
{
	std::lock_guard<std::mutex> Guard(Mutex);
	int32 Count = 0;
	for (const FFakeCall& Call : CallLog)
	{
		// An empty Key or Stage matches every call, so CallCount(Slot) alone counts the whole
		// slot.
		Count += (Call.Slot == Slot && (Key.IsEmpty() || Call.Key == Key) && (Stage.IsEmpty() || Call.Stage == Stage)) ? 1 : 0;
	}
	return Count;
}

TArray<FString> FFakeStageProvider::Claims() const
{
	std::lock_guard<std::mutex> Guard(Mutex);
	TArray<FString> Out;
	ClaimedBy.GenerateKeyArray(Out);
	return Out;
}

TMap<FString, TArray<FString>> FFakeStageProvider::TargetWrites() const
{
	std::lock_guard<std::mutex> Guard(Mutex);
	return Writes;
}

// Logging and taking happen under one lock, so two workers cannot use the same answer. A call is
// logged whether or not an answer fits it, and an unset result means the operation does its normal
// work.
TOptional<FFakeAnswer> FFakeStageProvider::Take(EFakeSlot Slot, const FString& Key, const FString& Stage)
{
	FFakeCall Call;
	Call.Slot = Slot;
	Call.Key = Key;
	Call.Stage = Stage;
	Call.bGameThread = IsInGameThread();
	Call.At = FPlatformTime::Seconds();
	if (const FRunnableThread* Thread = FRunnableThread::GetRunnableThread()) { Call.Thread = Thread->GetThreadName(); }
	std::lock_guard<std::mutex> Guard(Mutex);
	CallLog.Add(Call);
	for (int32 Index = 0; Index < Scripts.Num(); ++Index)
	{
		const FScripted& Entry = Scripts[Index];
		// An empty stage or key in the script fits any call. A filled one must match, so an answer
		// scripted for "mesh" stays queued while "image" calls pass it.
		if (Entry.Slot != Slot || (!Entry.Stage.IsEmpty() && Entry.Stage != Stage) || (!Entry.Answer.Key.IsEmpty() && Entry.Answer.Key != Key)) { continue; }
		// Copied before RemoveAt, because Entry refers to the array element that is about to go.
		FFakeAnswer Answer = Entry.Answer;
		Scripts.RemoveAt(Index);
		return Answer;
	}
	return TOptional<FFakeAnswer>();
}

// An unset result lets the call go on. The actions meant only for Submit also end here unset, so
// scripting one of them for another slot uses up the answer without changing that call.
TOptional<FTeskuBatchFailure> FFakeStageProvider::Hold(const FFakeAnswer& Answer, FTeskuBatchStageContext& Context)
{
	if (Answer.Action == FFakeAnswer::EAction::Gate)
	{
		// Looks at neither the stop flag nor a deadline, so a test that scripts Gate must call
		// OpenGate or the worker stays here.
		while (!bGateOpen.load()) { FPlatformProcess::Sleep(0.001); }
		return TOptional<FTeskuBatchFailure>();
	}
	if (Answer.Action == FFakeAnswer::EAction::WaitForGameThread)
	{
		// Never an unbounded wait for the game thread: it may itself be waiting for this worker.
		TSharedRef<std::atomic<bool>> bRan = MakeShared<std::atomic<bool>>(false);
		// The flag is shared with the task because the wait below can give up first; the task may
		// then run after this function has returned and still needs somewhere to write.
		AsyncTask(ENamedThreads::GameThread, [bRan]() { bRan->store(true); });
		const double Deadline = FPlatformTime::Seconds() + GameThreadWaitSeconds.load();
		while (!bRan->load() && !Context.CancelFlag()->load() && FPlatformTime::Seconds() < Deadline) { FPlatformProcess::Sleep(0.001); }
		// The flag is read once more after the loop, so work that finished just as the wait was
		// cancelled or timed out still counts as done.
		if (bRan->load()) { return TOptional<FTeskuBatchFailure>(); }
		return Answer.Failure;
	}
	if (Answer.Action == FFakeAnswer::EAction::Fail) { return Answer.Failure; }
	return TOptional<FTeskuBatchFailure>();
}

void FFakeStageProvider::Point(const TCHAR* Name, const FTeskuBatchStageContext& Context)
{
	TFunction<void(const FString&, const FString&, const FString&)> Hook;
	{
		std::lock_guard<std::mutex> Guard(Mutex);
		// The hook is copied out and called without the lock. It may block or call back into this
		// provider, and a std::mutex taken twice by one thread would deadlock.
		Hook = PointHook;
	}
	if (Hook) { Hook(Name, Context.Key, Context.Stage); }
}

TArray<double> FFakeStageProvider::ServiceCallTimes() const
{
	std::lock_guard<std::mutex> Guard(Mutex);
	return ServiceCalls;
}

void FFakeStageProvider::ServiceCall()
{
	TSharedPtr<FTeskuRateLimiter> Limiter;
	{
		std::lock_guard<std::mutex> Guard(Mutex);
		Limiter = ServiceLimiter;
	}
	// Waiting for a token can take long, so it happens outside the lock; otherwise other workers
	// could not even log their calls. The time is noted after the wait, so ServiceCallTimes shows
	// the spacing the limiter produced.
	if (Limiter.IsValid()) { Limiter->Acquire(-1.0); }
	std::lock_guard<std::mutex> Guard(Mutex);
	ServiceCalls.Add(FPlatformTime::Seconds());
}

void FFakeStageProvider::Remote(FTeskuBatchStageContext& Context)
{
	double Seconds = 0.0;
	{
		std::lock_guard<std::mutex> Guard(Mutex);
		Seconds = RemoteSeconds;
	}
	const double Until = FPlatformTime::Seconds() + Seconds;
	// With the default of 0 seconds the loop normally ends at once. A stop cuts the wait short but
	// is not reported: the caller simply goes on with its next step.
	while (FPlatformTime::Seconds() < Until && !Context.IsStopping()) { FPlatformProcess::Sleep(0.001); }
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure> FFakeStageProvider::Validate(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item)
{
	const FString Key = StrOf(Item, TEXT("key"));
	// Any scripted answer fails the validation, whatever its Action, since Hold is not used here.
	// It returns before the claim, so a scripted failure leaves the target free.
	if (TOptional<FFakeAnswer> Answer = Take(EFakeSlot::Validate, Key, StrOf(Item, TEXT("stage")))) { return MakeError(Answer->Failure); }
	const TSharedPtr<FJsonObject> Spec = Item->GetObjectField(TEXT("spec"));
	const FString Target = StrOf(Spec, TEXT("target"));
	std::lock_guard<std::mutex> Guard(Mutex);
	if (bClaimTargets && !Target.IsEmpty())
	{
		const FString* Holder = ClaimedBy.Find(Target);
		// The holder is compared by item id, so the same item may validate again. If item "a"
		// holds a target, "b" gets target_busy while "a" passes. Check and claim share one lock,
		// so two items cannot both find the target free.
		if (Holder && *Holder != StrOf(Item, TEXT("id")))
		{
			return MakeError(FTeskuBatchFailure::Make(ETeskuBatchFailureKind::Permanent, FString::Printf(TEXT("%s is claimed already"), *Target), TEXT("target_busy")));
		}
		ClaimedBy.Add(Target, StrOf(Item, TEXT("id")));
	}
	return MakeValue(Spec);
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure> FFakeStageProvider::Recapture(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item)
{
	if (TOptional<FFakeAnswer> Answer = Take(EFakeSlot::Recapture, StrOf(Item, TEXT("key")), StrOf(Item, TEXT("stage")))) { return MakeError(Answer->Failure); }
	// Works on a copy so that the item's own spec stays as it was. Count stays 0 when the field is
	// missing: the first recapture writes 1, and one made from that spec writes 2.
	TSharedPtr<FJsonObject> Spec = FTeskuJson::DeepCopy(Item->GetObjectField(TEXT("spec")));
	double Count = 0.0;
	Spec->TryGetNumberField(TEXT("recaptured"), Count);
	Spec->SetNumberField(TEXT("recaptured"), Count + 1.0);
	return MakeValue(Spec);
}

void FFakeStageProvider::Release(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item)
{
	// The call is logged, and a scripted answer is used up without effect because there is no
	// result to carry a failure. The same holds for Recovered, Stopping and SignIn.
	Take(EFakeSlot::Release, StrOf(Item, TEXT("key")), StrOf(Item, TEXT("stage")));
	const FString Id = StrOf(Item, TEXT("id"));
	std::lock_guard<std::mutex> Guard(Mutex);
	for (auto It = ClaimedBy.CreateIterator(); It; ++It)
	{
		// Claims are found by item id rather than by the spec's target, so an item loses every
		// claim it holds even if its spec has changed since. An item without claims changes
		// nothing.
		if (It->Value == Id) { It.RemoveCurrent(); }
	}
}

void FFakeStageProvider::Recovered(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item)
{
	Take(EFakeSlot::Recovered, StrOf(Item, TEXT("key")), StrOf(Item, TEXT("stage")));
	const FString Target = StrOf(Item->GetObjectField(TEXT("spec")), TEXT("target"));
	std::lock_guard<std::mutex> Guard(Mutex);
	// Takes the claim again for an item that does not pass through Validate here. There is no
	// check for another holder: Add replaces whoever held the target.
	if (bClaimTargets && !Target.IsEmpty()) { ClaimedBy.Add(Target, StrOf(Item, TEXT("id"))); }
}

// Logged with an empty key and stage, so only answers scripted without a key or stage can fit this
// call or SignIn.
void FFakeStageProvider::Stopping() { Take(EFakeSlot::Stopping, FString(), FString()); }

void FFakeStageProvider::SignIn() { Take(EFakeSlot::SignIn, FString(), FString()); }

// The order is the point of this method: make and record the node, announce the run with
// RunSending, start it, record its id. Each scripted failure stops between two of these steps and
// leaves the state that an interruption there would leave.
TValueOrError<void, FTeskuBatchFailure> FFakeStageProvider::Submit(FTeskuBatchStageContext& Context)
{
	FInFlight Flight(RemoteCalls, PeakRemoteCalls);
	const TOptional<FFakeAnswer> Answer = Take(EFakeSlot::Submit, Context.Key, Context.Stage);
	Remote(Context);
	// These four actions take effect further down, at their own step. Every other answer is
	// settled by Hold before a node exists.
	const bool bLater = Answer.IsSet()
		&& (Answer->Action == FFakeAnswer::EAction::FailAfterNode || Answer->Action == FFakeAnswer::EAction::FailAfterRunSending
			|| Answer->Action == FFakeAnswer::EAction::LoseAnswer || Answer->Action == FFakeAnswer::EAction::NoExecutionId);
	if (Answer.IsSet() && !bLater)
	{
		if (TOptional<FTeskuBatchFailure> Failure = Hold(*Answer, Context)) { return MakeError(*Failure); }
	}

	// A node made by an earlier attempt is never made again.
	FString Node = Context.IdString(TEXT("node_id"));
	if (Node.IsEmpty())
	{
		ServiceCall();
		Node = CloudRef->MakeNode(Context.Key, Context.Stage);
		Context.Record(TEXT("node_id"), Node);
	}
	// The node is already recorded here. If the first attempt made node-1 and failed, a retry
	// whose context still gives node-1 skips MakeNode and starts its run on that node.
	if (Answer.IsSet() && Answer->Action == FFakeAnswer::EAction::FailAfterNode) { return MakeError(Answer->Failure); }
	// Must come before the run request: the batch then knows that a run may exist even if the
	// process dies before the id is recorded. When it cannot be saved, no run is started.
	if (!Context.RunSending())
	{
		return MakeError(FTeskuBatchFailure::Make(ETeskuBatchFailureKind::Systemic, TEXT("the batch could not be saved; nothing was sent")));
	}
	Point(TEXT("run_sending"), Context);
	if (Answer.IsSet() && Answer->Action == FFakeAnswer::EAction::FailAfterRunSending) { return MakeError(Answer->Failure); }
	ServiceCall();
	// Where the stage may be resubmitted, a node that already has a run answers that run.
	// Otherwise each call starts another one, which RunsOnNode makes visible.
	const FString Run = CloudRef->StartRun(Node, IsResubmitSafe(Context.Stage));
	Point(TEXT("run_started"), Context);
	// The run exists in the cloud by now, but its id is not recorded. Reconcile can still find it
	// through node_id.
	if (Answer.IsSet() && Answer->Action == FFakeAnswer::EAction::LoseAnswer) { return MakeError(Answer->Failure); }
	if (Answer.IsSet() && Answer->Action == FFakeAnswer::EAction::NoExecutionId) { return MakeValue(); }
	Context.Record(TEXT("execution_id"), Run);
	return MakeValue();
}

TValueOrError<FString, FTeskuBatchFailure> FFakeStageProvider::Reconcile(FTeskuBatchStageContext& Context)
{
	FInFlight Flight(RemoteCalls, PeakRemoteCalls);
	const TOptional<FFakeAnswer> Answer = Take(EFakeSlot::Reconcile, Context.Key, Context.Stage);
	Remote(Context);
	if (Answer.IsSet())
	{
		if (TOptional<FTeskuBatchFailure> Failure = Hold(*Answer, Context)) { return MakeError(*Failure); }
	}
	const FString Node = Context.IdString(TEXT("node_id"));
	// Without a node no run can have been started, so the answer is an empty id and not a failure.
	if (Node.IsEmpty()) { return MakeValue(FString()); }
	int32 Looks = 0;
	int32 Needed = 1;
	{
		std::lock_guard<std::mutex> Guard(Mutex);
		// Looks are counted per node, and a scripted failure returns before it counts as one. With
		// VisibleAfterLooks at 3, the first two looks give an empty id and the third gives the
		// node's first run.
		Looks = ++LooksByNode.FindOrAdd(Node);
		Needed = VisibleAfterLooks;
	}
	return MakeValue(Looks >= Needed ? CloudRef->RunOnNode(Node) : FString());
}

TValueOrError<FTeskuBatchRunState, FTeskuBatchFailure> FFakeStageProvider::Poll(FTeskuBatchStageContext& Context, const FString& ExecutionId)
{
	FInFlight Flight(RemoteCalls, PeakRemoteCalls);
	// A poll counts twice, as a remote call and as a poll, so PeakPolls can be checked apart from
	// PeakRemote.
	FInFlight Polling(PollCalls, PeakPollCalls);
	const TOptional<FFakeAnswer> Answer = Take(EFakeSlot::Poll, Context.Key, Context.Stage);
	Remote(Context);
	if (Answer.IsSet())
	{
		if (TOptional<FTeskuBatchFailure> Failure = Hold(*Answer, Context)) { return MakeError(*Failure); }
	}
	const int32 Polls = CloudRef->PollRun(ExecutionId);
	FTeskuBatchRunState State;
	// An unknown run is a valid answer with a failed status, not an error of the poll call itself.
	if (Polls == 0)
	{
		State.Status = TEXT("FAILED");
		State.Message = TEXT("no such run");
		return MakeValue(State);
	}
	std::lock_guard<std::mutex> Guard(Mutex);
	const FPollScript* Script = PollScripts.Find(Context.Stage);
	if (!Script || Script->Statuses.Num() == 0)
	{
		State.Status = TEXT("SUCCEEDED");
		return MakeValue(State);
	}
	// Polls is at least 1 and the list is not empty, so the index stays in range. With RUNNING,
	// SUCCEEDED, poll 1 reads index 0 and poll 5 reads min(5, 2) - 1 = 1. The count belongs to the
	// run, so each run walks the list from its own start.
	State.Status = Script->Statuses[FMath::Min(Polls, Script->Statuses.Num()) - 1];
	if (State.IsTerminal() && !State.Succeeded())
	{
		State.Code = Script->Code;
		State.Message = Script->Message;
	}
	return MakeValue(State);
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure> FFakeStageProvider::Collect(FTeskuBatchStageContext& Context)
{
	FInFlight Flight(RemoteCalls, PeakRemoteCalls);
	const TOptional<FFakeAnswer> Answer = Take(EFakeSlot::Collect, Context.Key, Context.Stage);
	if (Answer.IsSet())
	{
		if (TOptional<FTeskuBatchFailure> Failure = Hold(*Answer, Context)) { return MakeError(*Failure); }
	}
	// The node comes from the recorded run and not from node_id, so the outputs show which run was
	// collected. An unknown run gives an empty node id.
	return MakeValue(StageOutputs(Context.Stage, CloudRef->NodeOfRun(Context.IdString(TEXT("execution_id"))), Context.Key));
}

TValueOrError<TSharedPtr<FTeskuBatchPayload>, FTeskuBatchFailure> FFakeStageProvider::PrefetchLocal(FTeskuBatchStageContext& Context)
{
	FInFlight Flight(RemoteCalls, PeakRemoteCalls);
	const TOptional<FFakeAnswer> Answer = Take(EFakeSlot::PrefetchLocal, Context.Key, Context.Stage);
	Remote(Context);
	if (Answer.IsSet())
	{
		if (TOptional<FTeskuBatchFailure> Failure = Hold(*Answer, Context)) { return MakeError(*Failure); }
	}
	TSharedPtr<FTeskuBatchPayload> Payload = MakeShared<FTeskuBatchPayload>();
	const FTCHARToUTF8 Bytes(*Context.Key);
	// The payload is the key itself in UTF-8 without a terminator, so RunLocal can show that it
	// received it: "rock" arrives as 4 bytes.
	Payload->Files.Add(TEXT("key"), TArray<uint8>(reinterpret_cast<const uint8*>(Bytes.Get()), Bytes.Length()));
	return MakeValue(Payload);
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure> FFakeStageProvider::RunLocal(FTeskuBatchStageContext& Context, const TSharedPtr<FTeskuBatchPayload>& Payload)
{
	FInFlight Flight(LocalRuns, PeakLocalRuns);
	const TOptional<FFakeAnswer> Answer = Take(EFakeSlot::RunLocal, Context.Key, Context.Stage);
	if (Answer.IsSet())
	{
		if (TOptional<FTeskuBatchFailure> Failure = Hold(*Answer, Context)) { return MakeError(*Failure); }
	}
	const FString Target = StrOf(Context.Spec, TEXT("target"));
	TSharedPtr<FJsonObject> Outputs = MakeShared<FJsonObject>();
	if (Context.Stage.Equals(TEXT("apply"), ESearchCase::IgnoreCase))
	{
		const FString Asset = StrOf(Context.Output(TEXT("pbr")), TEXT("pbr_asset_id"));
		{
			std::lock_guard<std::mutex> Guard(Mutex);
			// Each apply appends, so applying twice to one target leaves two entries and a test
			// can see the repeat.
			Writes.FindOrAdd(Target).Add(Asset);
		}
		Outputs->SetStringField(TEXT("applied"), Asset);
	}
	else
	{
		Outputs->SetStringField(TEXT("prepared_from"), Target);
		// A null payload, or one without the "key" file, reports 0 bytes.
		Outputs->SetNumberField(TEXT("payload_bytes"), Payload.IsValid() ? Payload->Files.FindRef(TEXT("key")).Num() : 0);
	}
	return MakeValue(Outputs);
}
