// FTeskuBatches: the batch host, owner of the one batch engine of this editor process. It makes the
// engine on first use over the project's batches folder and the editor's stage operations, resumes
// saved batches after the editor started, stops the engine at exit, and hands the batches over when
// an engine stopped without waiting still finishes its last tasks.
#pragma once

#include <atomic>
#include "CoreMinimal.h"
#include "Batch/TeskuBatchEngineOptions.h"
#include "HAL/CriticalSection.h"
#include "Misc/Optional.h"
#include "TeskuError.h"
#include "Templates/Function.h"
#include "Templates/ValueOrError.h"

class FJsonObject;
class FRunnable;
class FRunnableThread;
class FTeskuBatchEngine;
class ITeskuBatchOperations;

class TESKUCORE_API FTeskuBatches
{
public:
	/** The most items one batch may hold. */
	static constexpr int32 MaxItems = 1000;

	/** Makes the stage operations of a new engine for its files folder; empty until the editor installs it. */
	TFunction<TSharedRef<ITeskuBatchOperations>(const FString&)> OperationsFactory;
	/** The batches folder to use instead of the project's; empty: the project's. */
	FString FolderOverride;
	/** The engine options to use instead of the defaults. */
	TOptional<FTeskuBatchEngineOptions> OptionsOverride;

	static FTeskuBatches& Get();

	/** Resumes the saved batches, if the folder has any (game thread). A failed resume is logged. */
	void Boot();
	/** The engine, made when there is none and, with bStart, started. On the game thread it never
	 *  waits: "batches_restarting" during a handover (the start is then owed). Elsewhere it waits for
	 *  a handover to end but never makes or starts an engine. */
	TValueOrError<TSharedPtr<FTeskuBatchEngine>, FTeskuError> Engine(bool bStart);
	/** Runs Fn on the current engine, which stays alive for the call; never makes one. Any thread. */
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Call(TFunctionRef<TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>(FTeskuBatchEngine&)> Fn);
	/** The current engine, kept alive by the answer; null when there is none. Any thread. */
	TSharedPtr<FTeskuBatchEngine> Current() const;
	/** True while a stopped engine's last tasks finish. */
	bool IsRestarting() const { return !bHandedOver.load(); }
	static const TCHAR* RestartingMessage();
	/** FolderOverride, else the project's batches folder. */
	FString Folder() const;
	/** Stops the engine and waits for every task of it and of earlier engines (game thread, at exit). */
	void StopAndWait();
	/** Stops the engine without waiting; its tasks finish while the host hands over (game thread). */
	void Shutdown();

private:
	FTeskuBatches() = default;
	~FTeskuBatches();
	FTeskuBatches(const FTeskuBatches&) = delete;
	FTeskuBatches& operator=(const FTeskuBatches&) = delete;

	/** Ends the handover numbered Serial, if it is still the one running (game thread). */
	void FinishHandover(int64 Serial);
	/** Waits for the thread of the last handover and forgets it. */
	void JoinHandoverThread();

	/** Guards the two engine fields for readers on other threads; never held while an engine works. */
	mutable FCriticalSection EngineLock;
	TSharedPtr<FTeskuBatchEngine> CurrentEngine;
	TArray<TSharedPtr<FTeskuBatchEngine>> RetiredEngines;
	std::atomic<bool> bHandedOver{true};
	std::atomic<bool> bStartWanted{false};
	/** Numbers the handovers, so a late end of one that StopAndWait ended already does nothing. */
	std::atomic<int64> HandoverSerial{0};
	FRunnableThread* HandoverThread = nullptr;
	FRunnable* HandoverBody = nullptr;
};
