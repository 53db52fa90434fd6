#include "Testing/ThreadTesting.h"

#include "Async/WorkerPool.h"
#include "HAL/ThreadRegistry.h"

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

	bool JoinAllThreads(double TimeoutSeconds)
	{
		UE::Core::Private::FWorkerPool::Get().Shutdown();
		return UE::Core::Private::FThreadRegistry::Get().WaitForAll(TimeoutSeconds);
	}
}
