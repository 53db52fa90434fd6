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

	bool JoinAllThreadsExcept(double TimeoutSeconds, const TArray<FString>& LongLivedNames)
	{
		UE::Core::Private::FWorkerPool::Get().Shutdown();
		const double Deadline = FPlatformTime::Seconds() + TimeoutSeconds;
		for (;;)
		{
			bool bOthersLive = false;
			for (const FString& Name : UE::Core::Private::FThreadRegistry::Get().LiveNames())
			{
				if (!LongLivedNames.Contains(Name)) { bOthersLive = true; break; }
			}
			if (!bOthersLive) { return true; }
			if (FPlatformTime::Seconds() >= Deadline) { return false; }
			FPlatformProcess::Sleep(0.001f);
		}
	}
}
