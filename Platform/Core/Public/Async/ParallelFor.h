// ParallelFor: runs a loop body for every index 0 .. Num - 1 on the worker pool and the calling
// thread together, and returns when every index has run. Bodies must not depend on the order.
#pragma once

#include "CoreTypes.h"
#include "Misc/EnumClassFlags.h"
#include "Templates/Function.h"

enum class EParallelForFlags : uint8
{
	None = 0,
	/** Every index on the calling thread, in order. */
	ForceSingleThread = 1,
	/** Accepted for the engine's callers; the pool has one priority. */
	Unbalanced = 2,
	BackgroundPriority = 4,
};

ENUM_CLASS_FLAGS(EParallelForFlags)

/** Body(First, End) over consecutive ranges of at least MinBatch indices that cover 0 .. Num - 1, each
 *  range on one thread: a body can keep its buffers from index to index. */
CORE_API void ParallelForRanges(int32 Num, int32 MinBatch, TFunctionRef<void(int32 First, int32 End)> Body,
	EParallelForFlags Flags = EParallelForFlags::None);

/** Body(Index) for every index; at most one range of indices per task, so a small body costs no lock per index. */
inline void ParallelFor(int32 Num, TFunctionRef<void(int32)> Body, EParallelForFlags Flags = EParallelForFlags::None)
{
	ParallelForRanges(Num, 1, [&Body](int32 First, int32 End) { for (int32 Index = First; Index < End; ++Index) { Body(Index); } }, Flags);
}

inline void ParallelFor(int32 Num, TFunctionRef<void(int32)> Body, bool bForceSingleThread)
{
	ParallelFor(Num, Body, bForceSingleThread ? EParallelForFlags::ForceSingleThread : EParallelForFlags::None);
}

/** Body(Index) for every index, in ranges of at least MinBatchSize indices: for loops whose body is cheap. */
inline void ParallelForWithMinBatch(int32 Num, int32 MinBatchSize, TFunctionRef<void(int32)> Body, EParallelForFlags Flags = EParallelForFlags::None)
{
	ParallelForRanges(Num, MinBatchSize < 1 ? 1 : MinBatchSize,
		[&Body](int32 First, int32 End) { for (int32 Index = First; Index < End; ++Index) { Body(Index); } }, Flags);
}
