#include "Packages/PackageBackground.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include "Async/Async.h"
#include "CoreGlobals.h"
#include "HAL/CriticalSection.h"
#include "Misc/ScopeLock.h"
#include "Misc/EngineLoop.h"
#include "HAL/PlatformTime.h"
#include "Misc/ITransaction.h"
#include "Packages/PackageLoading.h"
#include "Testing/PackageTesting.h"
#include "UObject/WorkWhileLoopRuns.h"

namespace
{
	/** A file this large takes longer to read or write than a pass of the loop may. */
	constexpr int64 BackgroundFileBytes = 8 << 20;
	/** The longest the game thread waits for work between two passes while the worker runs. */
	constexpr double PassSeconds = 0.01;
	/** The longest a package's objects are made or captured on the game thread before the loop runs a pass. */
	constexpr double StepSeconds = 0.02;

	std::atomic<double> GStepSeconds{0.0};

	std::atomic<int64> GBackgroundBytes{0};
	std::atomic<int32> GBackgroundFiles{0};
	/** Files a worker is writing, and the queued writes not begun yet by their files. */
	FCriticalSection GFilesLock;
	TSet<FString> GFilesBeingWritten;
	TMap<FString, TSharedPtr<UE::CoreUObject::Private::FQueuedFileWrite>> GQueuedWrites;
}

namespace UE::CoreUObject::Private
{
	struct FQueuedFileWrite
	{
		FString Filename;
		int64 Bytes = 0;
		TFunction<bool()> Write;
		/** Touched on the game thread only. */
		bool bBegun = false;
		/** Set by the worker before it sets bEnded. */
		bool bWritten = false;
		std::atomic<bool> bEnded{false};
	};
}

namespace
{
	bool IsBeingWritten(const FString& Filename)
	{
		FScopeLock Guard(&GFilesLock);
		return GFilesBeingWritten.Contains(Filename);
	}

	/** Game thread, with no other write of the file running: the write goes to a worker of its own. */
	void BeginQueuedWrite(const TSharedRef<UE::CoreUObject::Private::FQueuedFileWrite>& Write)
	{
		{
			FScopeLock Guard(&GFilesLock);
			GQueuedWrites.Remove(Write->Filename);
			GFilesBeingWritten.Add(Write->Filename);
		}
		Write->bBegun = true;
		++GBackgroundFiles;
		// The worker lets the file go as soon as it is written, not when the waiting call returns: a save
		// of it made during the passes waits only for the bytes, never for that frame to unwind.
		Async(EAsyncExecution::Thread, [Write]() {
			Write->bWritten = Write->Write();
			{
				FScopeLock Guard(&GFilesLock);
				GFilesBeingWritten.Remove(Write->Filename);
			}
			Write->bEnded.store(true);
			FEngineLoop::WakeUp();
		});
	}
}

void UE::Testing::SetPackageBackgroundBytes(int64 Bytes)
{
	GBackgroundBytes.store(Bytes);
}

void UE::Testing::SetPackageStepSeconds(double Seconds)
{
	GStepSeconds.store(Seconds);
}

int32 UE::Testing::GetPackageBackgroundFileCount()
{
	return GBackgroundFiles.load();
}

namespace UE::CoreUObject
{
	bool CanRunLoopWhileWorking()
	{
		return IsInGameThread() && !GUndo && !Private::IsLoadingPackage() && !IsEngineExitRequested();
	}

	void RunWorkWhileLoopRuns(TFunction<void()> Work)
	{
		TSharedRef<std::atomic<bool>> bDone = MakeShared<std::atomic<bool>>(false);
		Async(EAsyncExecution::Thread, [Work = MoveTemp(Work), bDone]() {
			Work();
			bDone->store(true);
			FEngineLoop::WakeUp();
		});
		// At least one pass, however soon the work ends: whether the loop ran must not depend on how
		// the worker was scheduled.
		do
		{
			FEngineLoop::TickOnce();
			if (!bDone->load()) { FEngineLoop::WaitForWork(PassSeconds); }
		} while (!bDone->load());
	}
}

namespace UE::CoreUObject::Private
{
	bool ShouldWorkInBackground(int64 Bytes)
	{
		const int64 Lowered = GBackgroundBytes.load();
		const int64 Threshold = Lowered > 0 ? Lowered : BackgroundFileBytes;
		return Bytes >= Threshold && CanRunLoopWhileWorking();
	}

	void RunWhileLoopRuns(TFunction<void()> Work)
	{
		++GBackgroundFiles;
		RunWorkWhileLoopRuns(MoveTemp(Work));
	}

	void WaitForFileWrite(const FString& Filename)
	{
		if (!IsInGameThread()) { return; }
		for (;;)
		{
			TSharedPtr<FQueuedFileWrite> Queued;
			bool bBeingWritten = false;
			{
				FScopeLock Guard(&GFilesLock);
				bBeingWritten = GFilesBeingWritten.Contains(Filename);
				if (!bBeingWritten) { Queued = GQueuedWrites.FindRef(Filename); }
			}
			// A write queued earlier holds an older state: it lands first.
			if (Queued)
			{
				BeginQueuedWrite(Queued.ToSharedRef());
				continue;
			}
			if (!bBeingWritten) { return; }
			FEngineLoop::TickOnce();
			if (IsBeingWritten(Filename)) { FEngineLoop::WaitForWork(PassSeconds); }
		}
	}

	TSharedRef<FQueuedFileWrite> QueueFileWrite(const FString& Filename, int64 Bytes, TFunction<bool()> Write)
	{
		WaitForFileWrite(Filename);
		const TSharedRef<FQueuedFileWrite> Queued = MakeShared<FQueuedFileWrite>();
		Queued->Filename = Filename;
		Queued->Bytes = Bytes;
		Queued->Write = MoveTemp(Write);
		FScopeLock Guard(&GFilesLock);
		GQueuedWrites.Add(Filename, Queued);
		return Queued;
	}

	void WriteQueuedFilesWhileLoopRuns(const TArray<TSharedRef<FQueuedFileWrite>>& Writes)
	{
		if (Writes.Num() == 0) { return; }
		// The largest write takes longest: begun first, the others run beside it.
		TArray<TSharedRef<FQueuedFileWrite>> Largest = Writes;
		Largest.StableSort([](const TSharedRef<FQueuedFileWrite>& A, const TSharedRef<FQueuedFileWrite>& B) { return A->Bytes > B->Bytes; });
		auto HaveEnded = [&Largest]() {
			for (const TSharedRef<FQueuedFileWrite>& Write : Largest)
			{
				if (!Write->bEnded.load()) { return false; }
			}
			return true;
		};
		do
		{
			for (const TSharedRef<FQueuedFileWrite>& Write : Largest)
			{
				if (!Write->bBegun && !IsBeingWritten(Write->Filename)) { BeginQueuedWrite(Write); }
			}
			FEngineLoop::TickOnce();
			if (!HaveEnded()) { FEngineLoop::WaitForWork(PassSeconds); }
		} while (!HaveEnded());
	}

	bool IsQueuedFileWritten(const FQueuedFileWrite& Write)
	{
		return Write.bEnded.load() && Write.bWritten;
	}

	FGameThreadSteps::FGameThreadSteps() : bEnabled(CanRunLoopWhileWorking()), StepStart(FPlatformTime::Seconds())
	{
		const double Lowered = GStepSeconds.load();
		StepSeconds = Lowered > 0.0 ? Lowered : ::StepSeconds;
	}

	bool FGameThreadSteps::IsDue() const
	{
		return bEnabled && FPlatformTime::Seconds() - StepStart >= StepSeconds;
	}

	void FGameThreadSteps::Pass()
	{
		++Passes;
		FEngineLoop::TickOnce();
		StepStart = FPlatformTime::Seconds();
	}

	bool FGameThreadSteps::RunOnWorker(TFunction<void()> Work, TFunctionRef<bool()> BeforeFirstPass)
	{
		struct FDone
		{
			std::mutex Lock;
			std::condition_variable Ended;
			bool bDone = false;
		};
		const TSharedRef<FDone> Done = MakeShared<FDone>();
		Async(EAsyncExecution::Thread, [Work = MoveTemp(Work), Done]() {
			Work();
			std::lock_guard<std::mutex> Guard(Done->Lock);
			Done->bDone = true;
			Done->Ended.notify_all();
		});
		bool bReady = true;
		bool bPassed = false;
		std::unique_lock<std::mutex> Guard(Done->Lock);
		while (!Done->bDone)
		{
			if (bReady && IsDue())
			{
				Guard.unlock();
				bReady = bPassed || BeforeFirstPass();
				if (bReady) { Pass(); }
				bPassed = true;
				Guard.lock();
				continue;
			}
			const double Left = bReady ? StepSeconds - (FPlatformTime::Seconds() - StepStart) : PassSeconds;
			Done->Ended.wait_for(Guard, std::chrono::duration<double>(FMath::Max(Left, 0.0005)));
		}
		return bReady;
	}
}
