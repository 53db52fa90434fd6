// FTeskuBatches: the process-wide owner of the batch engine (a minimal stand-in until the batch
// host proper lands): the engine of this editor session, if one runs, and whether a previous
// engine is still handing its batches over.
#pragma once

#include <atomic>
#include "CoreMinimal.h"
#include "HAL/CriticalSection.h"

class FTeskuBatchEngine;

class TESKUCORE_API FTeskuBatches
{
public:
	static FTeskuBatches& Get();

	/** The running engine; null when none has run in this session. */
	TSharedPtr<FTeskuBatchEngine> Current() const;
	bool IsRestarting() const { return bRestarting.load(); }

	/** Installs (or, with null, removes) the engine of this session. */
	void SetCurrent(const TSharedPtr<FTeskuBatchEngine>& Engine);
	void SetRestarting(bool bInRestarting) { bRestarting.store(bInRestarting); }

private:
	FTeskuBatches() = default;

	mutable FCriticalSection Lock;
	TSharedPtr<FTeskuBatchEngine> Engine;
	std::atomic<bool> bRestarting{false};
};
