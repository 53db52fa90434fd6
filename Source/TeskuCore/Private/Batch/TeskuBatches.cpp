// The batch host: the engine made on first use and started, saved batches resumed after the
// editor started, the stop at exit, and the handover from an engine stopped without waiting to the
// next one, which is made only once the old one has drained and let the folder go.
#include "Batch/TeskuBatches.h"

#include "Async/Async.h"
#include "Batch/TeskuBatchEngine.h"
#include "Batch/TeskuBatchStore.h"
#include "CoreGlobals.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"
#include "HAL/Runnable.h"
#include "HAL/RunnableThread.h"
#include "Http/TeskuRateLimiter.h"
#include "Misc/Paths.h"
#include "Misc/ScopeLock.h"
#include "TeskuLog.h"
#include "TeskuUnavailableBatchOperations.h"

namespace
{
	/** How often a caller off the game thread looks whether a handover has ended, and for how long. */
	constexpr double HandoverLookSeconds = 0.02;
	constexpr double HandoverWaitSeconds = 30.0;
	/** The poll budget of the host's own engine. */
	constexpr double HostPollsPerMinute = 96.0;
	constexpr int32 HostPollBurst = 10;

	FTeskuError Restarting() { return FTeskuError::Service(FTeskuBatches::RestartingMessage(), TEXT("batches_restarting")); }
	FTeskuError NoEngine() { return FTeskuError::Service(TEXT("No batch has run in this editor session yet."), TEXT("unknown_batch")); }

	/** The handover's thread: drains the old engine, then hands the end back to the game thread. */
	class FTeskuBatchHandover final : public FRunnable
	{
	public:
		FTeskuBatchHandover(TSharedPtr<FTeskuBatchEngine> InEngine, TFunction<void()> InDone) : Engine(MoveTemp(InEngine)), Done(MoveTemp(InDone)) {}

		uint32 Run() override
		{
			Engine->Drain(-1.0);
			// The game thread deletes the engine; this thread only ever drains it.
			Engine.Reset();
			AsyncTask(ENamedThreads::GameThread, MoveTemp(Done));
			return 0;
		}

	private:
		TSharedPtr<FTeskuBatchEngine> Engine;
		TFunction<void()> Done;
	};
}

FTeskuBatches& FTeskuBatches::Get()
{
	static FTeskuBatches Instance;
	return Instance;
}

FTeskuBatches::~FTeskuBatches()
{
	// At process exit the ticker and the thread registry may be gone already: an engine still alive
	// here is left to the process's end rather than stopped against them.
	if (CurrentEngine.IsValid() || RetiredEngines.Num() > 0 || HandoverThread)
	{
		TArray<TSharedPtr<FTeskuBatchEngine>>* Left = new TArray<TSharedPtr<FTeskuBatchEngine>>(MoveTemp(RetiredEngines));
		Left->Add(MoveTemp(CurrentEngine));
	}
}

const TCHAR* FTeskuBatches::RestartingMessage()
{
	return TEXT("Batches are handing over from the previous run (its last tasks are finishing); they go on by themselves in a moment.");
}

FString FTeskuBatches::Folder() const
{
	return FolderOverride.IsEmpty() ? FTeskuBatchStore::DefaultFolder() : FolderOverride;
}

TSharedPtr<FTeskuBatchEngine> FTeskuBatches::Current() const
{
	FScopeLock Guard(&EngineLock);
	return CurrentEngine;
}

void FTeskuBatches::Boot()
{
	TArray<FString> Snapshots;
	IFileManager::Get().FindFiles(Snapshots, *FPaths::Combine(Folder(), TEXT("*.json")), true, false);
	// No saved batch: no engine and no thread until one is submitted.
	if (Snapshots.Num() == 0) { return; }
	const TValueOrError<TSharedPtr<FTeskuBatchEngine>, FTeskuError> Made = Engine(true);
	if (Made.HasError() && Made.GetError().Code != TEXT("batches_restarting"))
	{
		UE_LOG(LogTesku, Warning, TEXT("Tesku batches did not resume: %s"), *Made.GetError().Message);
	}
}

TValueOrError<TSharedPtr<FTeskuBatchEngine>, FTeskuError> FTeskuBatches::Engine(bool bStart)
{
	if (!IsInGameThread())
	{
		// Another thread only ever reads: making or starting an engine here would race the game
		// thread and the old engine for the folder.
		const double Deadline = FPlatformTime::Seconds() + HandoverWaitSeconds;
		while (!bHandedOver.load() && FPlatformTime::Seconds() < Deadline) { FPlatformProcess::Sleep(HandoverLookSeconds); }
		if (TSharedPtr<FTeskuBatchEngine> Live = Current()) { return MakeValue(MoveTemp(Live)); }
		if (!bHandedOver.load()) { return MakeError(Restarting()); }
		return MakeError(NoEngine());
	}

	if (!bHandedOver.load())
	{
		bStartWanted.store(true);
		return MakeError(Restarting());
	}
	TArray<TSharedPtr<FTeskuBatchEngine>> Ended;
	TSharedPtr<FTeskuBatchEngine> Chosen;
	{
		FScopeLock Guard(&EngineLock);
		Ended = MoveTemp(RetiredEngines);
		RetiredEngines.Reset();
		Chosen = CurrentEngine;
	}
	Ended.Reset();

	if (!Chosen.IsValid())
	{
		const FString BatchesFolder = Folder();
		const FString FilesFolder = FPaths::Combine(BatchesFolder, TEXT("files"));
		TSharedRef<ITeskuBatchOperations> Operations = OperationsFactory ? OperationsFactory(FilesFolder) : TSharedRef<ITeskuBatchOperations>(MakeShared<FTeskuUnavailableBatchOperations>());
		FTeskuBatchEngineOptions Options;
		if (OptionsOverride.IsSet()) { Options = OptionsOverride.GetValue(); }
		else { Options.RequestBudget = MakeShared<FTeskuRateLimiter>(HostPollsPerMinute, HostPollBurst); }
		Chosen = MakeShared<FTeskuBatchEngine>(Operations, MakeShared<FTeskuBatchStore>(BatchesFolder, FTeskuBatchStore::DefaultCompactEvery), MoveTemp(Options));
		FScopeLock Guard(&EngineLock);
		CurrentEngine = Chosen;
	}

	if (bStart && !Chosen->IsRunning())
	{
		TValueOrError<void, FTeskuError> Started = Chosen->Start();
		if (Started.HasError())
		{
			if (Started.GetError().Code == TEXT("batches_restarting")) { bStartWanted.store(true); }
			return MakeError(Started.StealError());
		}
	}
	return MakeValue(MoveTemp(Chosen));
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> FTeskuBatches::Call(TFunctionRef<TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>(FTeskuBatchEngine&)> Fn)
{
	// The reference keeps the engine alive for the call, whatever the game thread does meanwhile.
	const TSharedPtr<FTeskuBatchEngine> Live = Current();
	if (Live.IsValid()) { return Fn(*Live); }
	if (IsRestarting()) { return MakeError(Restarting()); }
	return MakeError(NoEngine());
}

void FTeskuBatches::StopAndWait()
{
	TSharedPtr<FTeskuBatchEngine> Old;
	{
		FScopeLock Guard(&EngineLock);
		Old = MoveTemp(CurrentEngine);
		CurrentEngine.Reset();
	}
	if (Old.IsValid())
	{
		Old->Stop(true);
		Old->Drain(-1.0);
		Old.Reset();
	}
	// The handover thread drains its engine; once it has, the retired engines have nothing running.
	JoinHandoverThread();
	TArray<TSharedPtr<FTeskuBatchEngine>> Retired;
	{
		FScopeLock Guard(&EngineLock);
		Retired = MoveTemp(RetiredEngines);
		RetiredEngines.Reset();
	}
	for (const TSharedPtr<FTeskuBatchEngine>& Retiree : Retired) { Retiree->Drain(-1.0); }
	Retired.Reset();
	// A handover's end still on its way to the game thread finds its number out of date.
	HandoverSerial.fetch_add(1);
	bHandedOver.store(true);
	bStartWanted.store(false);
}

void FTeskuBatches::Shutdown()
{
	TSharedPtr<FTeskuBatchEngine> Old;
	{
		FScopeLock Guard(&EngineLock);
		Old = MoveTemp(CurrentEngine);
		CurrentEngine.Reset();
	}
	if (!Old.IsValid()) { return; }
	Old->Stop(false);
	JoinHandoverThread();
	{
		FScopeLock Guard(&EngineLock);
		RetiredEngines.Add(Old);
	}
	const int64 Serial = HandoverSerial.fetch_add(1) + 1;
	bHandedOver.store(false);
	FRunnable* Body = new FTeskuBatchHandover(MoveTemp(Old), [this, Serial]() { FinishHandover(Serial); });
	HandoverThread = FRunnableThread::Create(Body, TEXT("TeskuBatchHandover"));
	if (!HandoverThread)
	{
		// Without a thread of its own the handover is drained here.
		Body->Run();
		delete Body;
	}
	else
	{
		HandoverBody = Body;
	}
}

void FTeskuBatches::FinishHandover(int64 Serial)
{
	if (Serial != HandoverSerial.load() || bHandedOver.load()) { return; }
	JoinHandoverThread();
	TArray<TSharedPtr<FTeskuBatchEngine>> Retired;
	{
		FScopeLock Guard(&EngineLock);
		Retired = MoveTemp(RetiredEngines);
		RetiredEngines.Reset();
	}
	// Deleting the old engine releases its store and with it the folder's lock.
	Retired.Reset();
	bHandedOver.store(true);
	if (bStartWanted.exchange(false)) { Engine(true); }
}

void FTeskuBatches::JoinHandoverThread()
{
	if (!HandoverThread) { return; }
	HandoverThread->WaitForCompletion();
	delete HandoverThread;
	HandoverThread = nullptr;
	delete HandoverBody;
	HandoverBody = nullptr;
}
