// FTeskuSlotPixelsAhead: the pixels of a package's material slots, made on a job worker from the
// moment an import starts reading its geometry, which does not need them, so that the materials
// step finds them made. The game thread still makes every texture and material at that step.
#pragma once

#include "CoreMinimal.h"
#include "TeskuError.h"
#include "TeskuSlotPixels.h"
#include "TeskuTexturePixels.h"
#include "Templates/ValueOrError.h"

struct FTeskuUsdAssetInfo;

class FTeskuSlotPixelsAhead
{
public:
	/** On the game thread outside an undo step, starts making the pixels of the package's slots from
	 *  the first, as many as AheadBytes allows (one at least); null when there is no slot or no job
	 *  could start. Info must outlive the object: the worker reads its bytes. */
	static TUniquePtr<FTeskuSlotPixelsAhead> Start(const FTeskuUsdAssetInfo& Info, bool bPackOrm);
	/** Pixels never asked for are not wanted: the job is cancelled, and its worker's last read of
	 *  the package's bytes waited for. */
	~FTeskuSlotPixelsAhead();

	/** Whether the package slot's pixels are made here, made the same way. */
	bool Covers(int32 PackageSlot, bool bPackOrm) const;
	/**
	 * Waits with the loop running until the pixels are made, then hands over the package slot's,
	 * once; the cancellation when the job was cancelled. Game thread, for a slot it covers.
	 */
	TValueOrError<FTeskuSlotPixels, FTeskuError> Take(int32 PackageSlot);

	FTeskuSlotPixelsAhead(const FTeskuSlotPixelsAhead&) = delete;
	FTeskuSlotPixelsAhead& operator=(const FTeskuSlotPixelsAhead&) = delete;

private:
	FTeskuSlotPixelsAhead() = default;

	/** What the worker fills in; shared with it. */
	struct FMade
	{
		TArray<FTeskuSlotPixels> Pixels;
	};
	FTeskuTexturePixels::FStartedWork Started;
	TSharedPtr<FMade> Made;
	/** The package slots made, in the order of Made's pixels. */
	TArray<int32> PackageSlots;
	TArray<bool> Taken;
	bool bPackOrm = false;
	bool bFinished = false;
	TOptional<FTeskuError> Failed;
};
