// FTeskuCommand: one named command of the registry (schema, flags and handler), and the shapes of
// its result and handler.
#pragma once

#include "CoreMinimal.h"
#include "TeskuError.h"

class FJsonObject;

/** What a command answers: its result object, or the error. */
using FTeskuCommandResult = TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>;
/** The work of a command, given its (validated) parameter object. */
using FTeskuCommandHandler = TFunction<FTeskuCommandResult(const TSharedPtr<FJsonObject>&)>;

struct TESKUCORE_API FTeskuCommand
{
	/** The command name, snake_case; names compare without regard to case. */
	FName Name;
	/** One line shown to agents and in listings. */
	FString Description;
	/** The group it is listed under. */
	FString Group;
	/** The parameter schema; shared by every copy and description, read-only once registered. */
	TSharedPtr<FJsonObject> Params;
	FTeskuCommandHandler Handler;
	/** The handler must run on the game thread. */
	bool bMainThread = true;
	/** The handler starts a job and answers at once with its id. */
	bool bReturnsJob = false;
	/** Never available in the remote scope. */
	bool bLocalOnly = false;
	/** Run inside one editor transaction through the registry's undo hook. */
	bool bUndoable = false;
	/** An example parameter object for agents; may be null. */
	TSharedPtr<FJsonObject> Example;

	/** The description agents read; bRemoteAllowed says whether the command is on the remote allowlist. */
	TSharedPtr<FJsonObject> Describe(bool bRemoteAllowed) const;
};
