// What the texture commands and jobs share about their runs: whether a retexture is running or
// waiting, the credits read again after a paid run, and the elapsed-time text of progress lines.
#pragma once

#include "CoreMinimal.h"

namespace TeskuTexture
{
	/** The busy key of retexture and prepare_assembly jobs. */
	inline const TCHAR* RetextureBusyKey() { return TEXT("retexture"); }
	/** A job holds "retexture", or a run waits for it in the run queue (held or not). */
	TESKUEDITOR_API bool IsRetextureBusy();
	/** Runs "refresh_credits" once a job that spends credits has ended; its answer is not used. Game thread. */
	TESKUEDITOR_API void RefreshCredits();
	/** Whole seconds: "%ds" below a minute, else "%dm %02ds" (hours are not folded: 3600 s is 60m 00s). */
	TESKUEDITOR_API FString DurationText(double Seconds);
}
