// Loops over a mesh's elements spread over threads: a large mesh has millions of corners.
#pragma once

#include "Async/ParallelFor.h"
#include "MeshElementContainer.h"

namespace UE::StaticMeshOperations::Private
{
	/** Elements per range when a loop over a mesh's elements is spread over threads. */
	constexpr int32 ElementBatch = 8192;

	/** Body(ID) for every valid element of the container, spread over threads: a body writes only its own element's values. */
	template <typename ElementIDType, typename FBody>
	void ParallelForElements(const TMeshElementContainer<ElementIDType>& Elements, FBody&& Body)
	{
		// The flags are read through their pointer: a checked view's element call per element costs more than most bodies.
		const TArrayView<const uint8> UsedView = Elements.GetUsedFlags();
		const uint8* Used = UsedView.GetData();
		ParallelForRanges(UsedView.Num(), ElementBatch, [&](int32 First, int32 End) {
			for (int32 Index = First; Index < End; ++Index)
			{
				if (Used[Index]) { Body(ElementIDType(Index)); }
			}
		});
	}
}
