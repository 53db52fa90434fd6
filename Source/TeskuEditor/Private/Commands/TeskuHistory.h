// FTeskuHistory: the generation history: one entry per run, kept in history.json, fed by the jobs
// that end.
#pragma once

#include "CoreMinimal.h"

class TESKUEDITOR_API FTeskuHistory
{
public:
	static FTeskuHistory& Get();

	/** Follows the job manager's changes (the jobs listed now count as seen). */
	void Bind();
	/** Stops following them. */
	void Shutdown();
	bool IsBound() const { return Subscription.IsValid(); }

private:
	FDelegateHandle Subscription;
};
