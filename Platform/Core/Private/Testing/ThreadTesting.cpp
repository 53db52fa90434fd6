/*
 * Lets a test watch, limit and join threads through the shared thread registry; the two join calls
 * shut the worker pool down before they wait.
 */
#include "Testing/ThreadTesting.h"

#include "Async/WorkerPool.h"
#include "HAL/ThreadRegistry.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"

namespace UE::Testing
{
	int32 NumLiveThreads()
	{
		return UE::Core::Private::FThreadRegistry::Get().NumLive();
	}

	TArray<FString> LiveThreadNames()
	{
		return UE::Core::Private::FThreadRegistry::Get().LiveNames();
	}

	void SetThreadLimit(int32 MaxLiveThreads)
	{
		UE::Core::Private::FThreadRegistry::Get().SetLiveLimit(MaxLiveThreads);
	}

	bool JoinAllThreads(double TimeoutSeconds)
	{
		UE::Core::Private::FWorkerPool::Get().Shutdown();
		return UE::Core::Private::FThreadRegistry::Get().WaitForAll(TimeoutSeconds);
	}

	// Polls the live names about every millisecond until none is left outside the list. True means
	// only listed threads remain, so those may still be running on return.
	bool JoinAllThreadsExcept(double TimeoutSeconds, const TArray<FString>& LongLivedNames)
	{
		UE::Core::Private::FWorkerPool::Get().Shutdown();
		UE::Core::Private::FThreadRegistry& Registry = UE::Core::Private::FThreadRegistry::Get();
		const double Deadline = FPlatformTime::Seconds() + TimeoutSeconds;
		for (;;)
		{
			bool bOthersLive = false;
			for (const FString& Name : Registry.LiveNames())
			{
				if (!LongLivedNames.Contains(Name)) { bOthersLive = true; break; }
			}
			// The names are read before the clock is checked, so a zero timeout still gets one
			// full look.
			if (!bOthersLive || FPlatformTime::Seconds() >= Deadline)
			{
				// Ended threads are joined here too, or they would stay unjoined until the next start.
				Registry.Reap();
				return !bOthersLive;
			}
			FPlatformProcess::Sleep(0.001f);
		}
	}

	int32 NumUnjoinedThreads()
	{
		return UE::Core::Private::FThreadRegistry::Get().NumUnjoined();
	}
}
