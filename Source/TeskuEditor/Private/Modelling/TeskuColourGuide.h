// The colour guide of a baked model: its slots' tints painted into its UV layout, so one texture on
// one material slot shows which part is which.
#pragma once

#include "CoreMinimal.h"
#include "Modelling/TeskuModelSlot.h"

namespace UE::Geometry { class FDynamicMesh3; }

namespace TeskuModelling
{
	/** The side of the guide texture model_to_asset bakes. */
	constexpr int32 GuideSize = 2048;

	/**
	 * Size x Size pixels, bytes B, G, R, A, row 0 at V = 0: each triangle of UV layer 0 filled with
	 * its slot's colour (white for an id without a slot), painted areas grown by six pixels, mid grey
	 * where nothing is painted. Triangles with non-finite UVs are skipped.
	 */
	TESKUEDITOR_API TArray<uint8> BakeSlotColourGuide(const UE::Geometry::FDynamicMesh3& Mesh, const TArray<FTeskuModelSlot>& Slots, int32 Size);
}
