// FTeskuQueuedRun: one run that waits in the run queue for its busy key, with the starter that
// starts it when its turn comes.
#pragma once

#include "CoreMinimal.h"
#include "Misc/DateTime.h"
#include "TeskuError.h"

class FTeskuJob;

struct FTeskuQueuedRun
{
	using FStarter = TFunction<TValueOrError<TSharedRef<FTeskuJob>, FTeskuError>()>;
	/** Reason: empty when the run was removed, the starter's message when it was dropped. */
	using FOnLeave = TFunction<void(const FString& Reason)>;

	/** "q<n>", given by the queue when it accepts the run. */
	FString Id;
	/** What the run is ("create_3d_asset", "import_assets", "retexture"); shown, never read. */
	FString Kind;
	/** The key the run needs; each key has a line of its own. */
	FName BusyKey;
	/** The run's title in lists. */
	FString Label;
	/** The second line in lists. */
	FString Detail;
	/** Estimated credits; -1 when not estimated. */
	int32 Credits = -1;
	/** When the queue accepted the run (UTC). */
	FDateTime QueuedAt;
	/** Starts the run now, on the game thread; a Busy error keeps it waiting. */
	FStarter Starter;
	/** Called once, on the game thread, when the run leaves the line without starting (removed,
	 *  cleared, reset, or dropped because its starter failed); never when it starts or waits on. */
	FOnLeave OnLeave;
};
