// Appending to the lists that elements keep of who uses them, spread over threads while each list
// still gets its entries in the order one pass would give them.
#pragma once

#include "Async/ParallelFor.h"
#include "HAL/PlatformMisc.h"

namespace UE::MeshDescription::Private
{
	/**
	 * Visit(Item, Owner) for every item in order 0 .. NumItems - 1 and each owner Owners(Item, Emit)
	 * emits, all within LowestOwner .. HighestOwner. The owners are shared out in slices, one a thread:
	 * each thread reads every item and visits only its own owners', so each owner's visits come in item
	 * order on one thread.
	 */
	template <typename FOwners, typename FVisit>
	void VisitByOwner(int32 NumItems, int32 LowestOwner, int32 HighestOwner, FOwners&& Owners, FVisit&& Visit)
	{
		const int32 NumOwners = HighestOwner - LowestOwner + 1;
		if (NumItems <= 0 || NumOwners <= 0) { return; }
		// Below this many items one thread does it: reading every item again costs more than it saves.
		constexpr int32 ItemsForThreads = 1 << 15;
		const int32 Slices = NumItems < ItemsForThreads ? 1 : FMath::Clamp(FPlatformMisc::NumberOfCores(), 1, FMath::Min(8, NumOwners));
		const int32 SliceSize = (NumOwners + Slices - 1) / Slices;
		ParallelForRanges(Slices, 1, [&](int32 FirstSlice, int32 EndSlice) {
			const int32 FirstOwner = LowestOwner + FirstSlice * SliceSize;
			const int32 EndOwner = LowestOwner + FMath::Min(NumOwners, EndSlice * SliceSize);
			for (int32 Item = 0; Item < NumItems; ++Item)
			{
				Owners(Item, [&](int32 Owner) {
					if (Owner >= FirstOwner && Owner < EndOwner) { Visit(Item, Owner); }
				});
			}
		});
	}
}
