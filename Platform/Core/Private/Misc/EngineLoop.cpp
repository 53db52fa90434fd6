/*
 * Runs the game thread's frames. One pass broadcasts the begin event, drains game-thread tasks,
 * advances the core ticker, calls the registered hooks and broadcasts the end event.
 * RunUntilExitRequested repeats such passes and waits in between until the exit flag is set, which
 * a signal can do. Init records the calling thread as the game thread, so it comes before the
 * first tick. Shutdown is split into PreExit and Exit, and hooks may be added or removed from
 * other threads under one mutex.
 */
#include "Misc/EngineLoop.h"

#include <csignal>
#include <memory>
#include <mutex>
#include "Async/GameThreadTasks.h"
#include "Async/WorkerPool.h"
#include "Containers/Array.h"
#include "Containers/Ticker.h"
#include "Containers/UnrealString.h"
#include "CoreGlobals.h"
#include "HAL/PlatformTime.h"
#include "HAL/PlatformTLS.h"
#include "HAL/ThreadRegistry.h"
#include "Misc/CoreDelegates.h"
#include "Misc/EngineLoopWake.h"
#include "Testing/EngineLoopTesting.h"

namespace
{
	struct FTickHook
	{
		FDelegateHandle Handle;
		FString Name;
		TFunction<void(float)> Function;
		bool bRemoved = false;
	};

	// Guards the hook list and each entry's bRemoved. It is not held while a hook runs, so a hook
	// may itself add or remove hooks.
	std::mutex GHooksMutex;
	TArray<std::shared_ptr<FTickHook>>& TickHooks()
	{
		static TArray<std::shared_ptr<FTickHook>>* Hooks = new TArray<std::shared_ptr<FTickHook>>();
		return *Hooks;
	}

	// Touched on the game thread only.
	double GLastTickSeconds = -1.0;

	volatile std::sig_atomic_t GSignalsSeen = 0;

	void HandleExitSignal(int Signal)
	{
		// Only async-signal-safe work here: the loop reads the flag on its next pass.
		if (GSignalsSeen > 0)
		{
			// A second signal means the orderly stop is stuck: end at once.
			std::signal(Signal, SIG_DFL);
			// The signal being handled stays blocked until this handler returns, so the raised one
			// takes its default action then.
			std::raise(Signal);
			return;
		}
		GSignalsSeen = GSignalsSeen + 1;
		GIsRequestingExit.store(true);
	}
}

void FEngineLoop::Init()
{
	GGameThreadId = FPlatformTLS::GetCurrentThreadId();
	GLastTickSeconds = -1.0;
}

void FEngineLoop::Tick(float DeltaSeconds)
{
	checkf(IsInGameThread(), TEXT("The engine loop ticks on the game thread"));
	FCoreDelegates::OnBeginFrame.Broadcast();

	UE::Core::Private::FGameThreadTasks::Get().ProcessUntilIdle();
	FTSTicker::GetCoreTicker().Tick(DeltaSeconds);

	TArray<std::shared_ptr<FTickHook>> Hooks;
	{
		std::lock_guard<std::mutex> Lock(GHooksMutex);
		// The copied pointers keep removed entries alive for this pass; a hook added during the
		// pass first runs in the next one.
		Hooks = TickHooks();
	}
	for (const std::shared_ptr<FTickHook>& Hook : Hooks)
	{
		bool bRemoved;
		{
			std::lock_guard<std::mutex> Lock(GHooksMutex);
			// Read again for each hook, since an earlier hook may have removed this one after the
			// copy was made.
			bRemoved = Hook->bRemoved;
		}
		if (!bRemoved && Hook->Function) { Hook->Function(DeltaSeconds); }
	}

	FCoreDelegates::OnEndFrame.Broadcast();
	++GFrameCounter;
}

float FEngineLoop::TickOnce()
{
	const double Now = FPlatformTime::Seconds();
	// The first pass after Init reports 0; later, 10.0 followed by 10.5 reports 0.5.
	const float Delta = GLastTickSeconds < 0.0 ? 0.0f : (float)(Now - GLastTickSeconds);
	GLastTickSeconds = Now;
	Tick(Delta);
	return Delta;
}

FDelegateHandle FEngineLoop::AddTickHook(const TCHAR* Name, TFunction<void(float)> Hook)
{
	auto Entry = std::make_shared<FTickHook>();
	Entry->Handle = FDelegateHandle(FDelegateHandle::GenerateNewHandle);
	Entry->Name = Name ? FString(Name) : FString();
	Entry->Function = MoveTemp(Hook);
	std::lock_guard<std::mutex> Lock(GHooksMutex);
	TickHooks().Add(Entry);
	return Entry->Handle;
}

void FEngineLoop::RemoveTickHook(FDelegateHandle Handle)
{
	std::lock_guard<std::mutex> Lock(GHooksMutex);
	TArray<std::shared_ptr<FTickHook>>& Hooks = TickHooks();
	for (int32 Index = 0; Index < Hooks.Num(); ++Index)
	{
		if (Hooks[Index]->Handle == Handle)
		{
			// Erasing the entry does not reach a Tick that already copied the list; the flag does.
			Hooks[Index]->bRemoved = true;
			Hooks.RemoveAt(Index);
			return;
		}
	}
}

int32 FEngineLoop::RunUntilExitRequested(double TickIntervalSeconds)
{
	while (!IsEngineExitRequested())
	{
		const double PassStart = FPlatformTime::Seconds();
		TickOnce();
		if (IsEngineExitRequested()) { break; }
		// The interval counts from the start of the pass: with 0.1 and a tick of 0.03, about 0.07
		// is left. A tick that overruns gives a negative wait, which returns at once.
		WaitForWork(PassStart + TickIntervalSeconds - FPlatformTime::Seconds());
	}
	return 0;
}

void FEngineLoop::WaitForWork(double MaxSeconds)
{
	checkf(IsInGameThread(), TEXT("Only the game thread waits for the engine loop's work"));
	UE::Core::Private::FEngineLoopWake::Get().Wait(MaxSeconds);
}

void FEngineLoop::WakeUp()
{
	UE::Core::Private::FEngineLoopWake::Get().Wake();
}

FDelegateHandle FEngineLoop::SetWorkWaiter(TFunction<bool(double)> Wait, TFunction<void()> Wake)
{
	return UE::Core::Private::FEngineLoopWake::Get().SetWaiter(MoveTemp(Wait), MoveTemp(Wake));
}

void FEngineLoop::ClearWorkWaiter(FDelegateHandle Handle)
{
	UE::Core::Private::FEngineLoopWake::Get().ClearWaiter(Handle);
}

void FEngineLoop::InstallSignalHandlers()
{
	struct sigaction Action = {};
	Action.sa_handler = &HandleExitSignal;
	sigemptyset(&Action.sa_mask);
	Action.sa_flags = SA_RESTART;
	sigaction(SIGINT, &Action, nullptr);
	sigaction(SIGTERM, &Action, nullptr);
}

void FEngineLoop::PreExit()
{
	FCoreDelegates::OnEnginePreExit.Broadcast();
	FCoreDelegates::OnPreExit.Broadcast();
}

bool FEngineLoop::Exit(double JoinTimeoutSeconds)
{
	if (IsInGameThread()) { UE::Core::Private::FGameThreadTasks::Get().ProcessUntilIdle(); }
	UE::Core::Private::FWorkerPool::Get().Shutdown();
	const bool bJoined = UE::Core::Private::FThreadRegistry::Get().WaitForAll(JoinTimeoutSeconds);
	// Broadcast even when the wait above timed out; the caller learns of that from the result.
	FCoreDelegates::OnExit.Broadcast();
	return bJoined;
}

namespace UE::Testing
{
	void ClearEngineExitRequest()
	{
		GSignalsSeen = 0;
		GIsRequestingExit.store(false);
	}
}
