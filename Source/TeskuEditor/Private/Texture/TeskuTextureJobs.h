// What the texture commands and jobs share about their runs: whether a retexture is running or
// waiting, and the elapsed-time text of progress lines.
#pragma once

#include "CoreMinimal.h"

namespace TeskuTexture
{
	/** The busy key of retexture and prepare_assembly jobs. */
	inline const TCHAR* RetextureBusyKey() { return TEXT("retexture"); }
	/** A job holds "retexture", or a run waits for it in the run queue (held or not). */
	TESKUEDITOR_API bool IsRetextureBusy();
	/** Whole seconds: "%ds" below a minute, else "%dm %02ds" (hours are not folded: 3600 s is 60m 00s). */
	TESKUEDITOR_API FString DurationText(double Seconds);
}
