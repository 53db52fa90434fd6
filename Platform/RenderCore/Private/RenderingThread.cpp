/*
 * Keeps one process-wide atomic count of flushes, so threads can raise and read it without a lock.
 */
#include "RenderingThread.h"

#include <atomic>
#include "Modules/ModuleManager.h"

IMPLEMENT_MODULE(FDefaultModuleImpl, RenderCore)

namespace Tesku::Private::RenderingThread
{
	std::atomic<int32> FlushCount{0};
}

void FlushRenderingCommands()
{
	++Tesku::Private::RenderingThread::FlushCount;
}

int32 UE::Testing::GetRenderingFlushCount()
{
	return Tesku::Private::RenderingThread::FlushCount.load();
}
