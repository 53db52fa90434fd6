// Folder flushes on a thread of their own: a file replaced on the game thread is atomic as soon as
// it is renamed, and making the rename durable must not hold the loop while the disk catches up.
#include "HAL/PlatformFileManager.h"

#include <condition_variable>
#include <mutex>
#include "Async/Async.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "GenericPlatform/GenericPlatformFile.h"

namespace
{
	/** The folders waiting for their flush, each once, flushed in the order they came. */
	struct FDirectoryFlushes
	{
		std::mutex Lock;
		std::condition_variable Idle;
		TArray<FString> Waiting;
		bool bFlushing = false;

		static FDirectoryFlushes& Get()
		{
			// Never destroyed: its thread may still run while the process exits.
			static FDirectoryFlushes* Flushes = new FDirectoryFlushes();
			return *Flushes;
		}

		void Drain()
		{
			std::unique_lock<std::mutex> Guard(Lock);
			while (Waiting.Num() > 0)
			{
				const FString Folder = Waiting[0];
				Waiting.RemoveAt(0);
				Guard.unlock();
				FPlatformFileManager::Get().GetPlatformFile().FlushDirectory(*Folder);
				Guard.lock();
			}
			bFlushing = false;
			Idle.notify_all();
		}
	};
}

void FPlatformFileManager::FlushDirectoryInBackground(const TCHAR* Directory)
{
	FDirectoryFlushes& Flushes = FDirectoryFlushes::Get();
	{
		std::lock_guard<std::mutex> Guard(Flushes.Lock);
		Flushes.Waiting.AddUnique(FString(Directory));
		if (Flushes.bFlushing) { return; }
		Flushes.bFlushing = true;
	}
	Async(EAsyncExecution::Thread, [&Flushes]() { Flushes.Drain(); });
}

void FPlatformFileManager::WaitForDirectoryFlushes()
{
	FDirectoryFlushes& Flushes = FDirectoryFlushes::Get();
	std::unique_lock<std::mutex> Guard(Flushes.Lock);
	Flushes.Idle.wait(Guard, [&Flushes]() { return !Flushes.bFlushing; });
}
