/*
 * Counts, per thread, how deeply USD allocator scopes nest and which closes and stage opens happen
 * outside one; the Allocator argument is ignored and no memory is redirected.
 */
#include "UsdMemory.h"

#include "Testing/UsdWrapperTesting.h"

namespace UsdMemoryPrivate
{
	struct FThreadCounts
	{
		int32 Depth = 0;
		int32 Unbalanced = 0;
		int32 OpensOutside = 0;
	};

	FThreadCounts& Counts()
	{
		// Each thread starts from zeros and needs no lock; a scope open on a worker does not cover
		// the game thread.
		thread_local FThreadCounts ThreadCounts;
		return ThreadCounts;
	}
}

bool FUsdMemoryManager::ActivateAllocator(EUsdActiveAllocator Allocator)
{
	++UsdMemoryPrivate::Counts().Depth;
	return true;
}

bool FUsdMemoryManager::DeactivateAllocator(EUsdActiveAllocator Allocator)
{
	UsdMemoryPrivate::FThreadCounts& Counts = UsdMemoryPrivate::Counts();
	// An extra close leaves Depth at 0, so the next activation still gives 1.
	if (Counts.Depth == 0)
	{
		++Counts.Unbalanced;
		return false;
	}
	--Counts.Depth;
	return true;
}

bool FUsdMemoryManager::IsAllocatorActive()
{
	return UsdMemoryPrivate::Counts().Depth > 0;
}

namespace UsdMemoryPrivate
{
	// OpenStage calls this before its cache lookup, so stages served from the cache count too.
	void NoteStageOpened()
	{
		if (Counts().Depth == 0)
		{
			++Counts().OpensOutside;
		}
	}
}

int32 UE::Testing::UsdAllocatorDepth() { return UsdMemoryPrivate::Counts().Depth; }
int32 UE::Testing::UsdUnbalancedDeactivations() { return UsdMemoryPrivate::Counts().Unbalanced; }
int32 UE::Testing::UsdOpensOutsideAllocator() { return UsdMemoryPrivate::Counts().OpensOutside; }

// Depth is kept, since zeroing it inside an open scope would make that scope's close count as
// unbalanced.
void UE::Testing::ResetUsdAllocatorCounts()
{
	UsdMemoryPrivate::FThreadCounts& Counts = UsdMemoryPrivate::Counts();
	Counts.Unbalanced = 0;
	Counts.OpensOutside = 0;
}
