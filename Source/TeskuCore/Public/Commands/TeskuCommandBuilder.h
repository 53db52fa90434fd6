// FTeskuCommandBuilder: declares one command in a chain of setters and registers it.
#pragma once

#include "CoreMinimal.h"
#include "Commands/TeskuCommand.h"

class TESKUCORE_API FTeskuCommandBuilder
{
public:
	/** Starts a command of that name, in the group "session", with an empty object schema. */
	explicit FTeskuCommandBuilder(const TCHAR* Name);

	FTeskuCommandBuilder& Desc(const FString& Description);
	FTeskuCommandBuilder& Group(const TCHAR* Group);
	/** A null schema is allowed; registration puts the empty object schema in its place. */
	FTeskuCommandBuilder& Params(const TSharedPtr<FJsonObject>& Schema);
	FTeskuCommandBuilder& Handler(FTeskuCommandHandler Handler);
	FTeskuCommandBuilder& Example(const TSharedPtr<FJsonObject>& Example);
	FTeskuCommandBuilder& MainThread(bool bMainThread);
	FTeskuCommandBuilder& ReturnsJob(bool bReturnsJob);
	FTeskuCommandBuilder& LocalOnly(bool bLocalOnly);
	FTeskuCommandBuilder& Undoable(bool bUndoable);

	/** Hands the command to the process-wide registry; the builder is empty afterwards. */
	void Register();

	/** The command as declared so far. */
	const FTeskuCommand& GetCommand() const { return Command; }

private:
	FTeskuCommand Command;
};
