// FTeskuCoreCommands: the commands that exist whatever else is loaded — the session (state,
// configuration, update check, credits, prices) and the jobs (list, read, wait, cancel, failure
// journal) — the get_state object and the providers through which other modules add to it.
#pragma once

#include "CoreMinimal.h"
#include "Commands/TeskuCommand.h"
#include "TeskuError.h"

class FJsonObject;
class FTeskuJob;

struct TESKUCORE_API FTeskuCoreCommands
{
	/** Registers the core commands and binds the job manager's failure folder; a second call does
	 *  nothing. Game thread. */
	static void RegisterAll();

	/** The whole state of the session, as get_state answers it. Game thread. */
	static TSharedPtr<FJsonObject> BuildState();
	/** Adds (or replaces in its place) a writer of blocks of the state object. Game thread. */
	static void AddStateProvider(const FString& Name, TFunction<void(FJsonObject&)> Writer);
	/** Removes a writer by name, in any letter case. Game thread. */
	static void RemoveStateProvider(const FString& Name);

	/** A commandlet that may not render, a dedicated server, or a run with -nullrhi. */
	static bool IsBackgroundEditor();

	/** What a command that started a job answers: the start's error, or {"job_id", "job"}. */
	static FTeskuCommandResult JobStartReply(const TValueOrError<TSharedRef<FTeskuJob>, FTeskuError>& Started);

	/** Starts the update check unless one was started since the editor started or no key is set;
	 *  true when a job was started. */
	static bool CheckUpdateOnce();
	/** The version the service publishes for that engine (major.minor), or empty. */
	static FString LatestVersionFor(const TSharedPtr<FJsonObject>& Answer, const FString& Engine);
	/** -1, 0 or 1 as A is below, equal to or above B, part by dotted part. */
	static int32 CompareVersions(const FString& A, const FString& B);

	FTeskuCoreCommands& operator=(const FTeskuCoreCommands&) { return *this; }
	FTeskuCoreCommands& operator=(FTeskuCoreCommands&&) { return *this; }

private:
	/** The handler of "check_update". */
	static FTeskuCommandResult CheckUpdate(const TSharedPtr<FJsonObject>& Params);
	/** The handler of "configure". */
	static FTeskuCommandResult Configure(const TSharedPtr<FJsonObject>& Params);
	static FTeskuCommandResult WaitJob(const TSharedPtr<FJsonObject>& Params);
	static FTeskuCommandResult ListFailures(const TSharedPtr<FJsonObject>& Params);
};
