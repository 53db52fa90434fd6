/*
 * Gathers a command's fields through chained setters and hands the finished record to the
 * registry. Each setter returns the same builder, so a whole command fits in one statement, and
 * nothing is registered until Register ends the chain. The constructor supplies a group and an
 * empty schema for chains that set neither.
 */
#include "Commands/TeskuCommandBuilder.h"

#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuSchema.h"

FTeskuCommandBuilder::FTeskuCommandBuilder(const TCHAR* Name)
{
	Command.Name = FName(Name);
	Command.Group = TEXT("session");
	Command.Params = FTeskuSchema::Empty();
}

FTeskuCommandBuilder& FTeskuCommandBuilder::Desc(const FString& Description)
{
	Command.Description = Description;
	return *this;
}

FTeskuCommandBuilder& FTeskuCommandBuilder::Group(const TCHAR* Group)
{
	Command.Group = Group;
	return *this;
}

FTeskuCommandBuilder& FTeskuCommandBuilder::Params(const TSharedPtr<FJsonObject>& Schema)
{
	Command.Params = Schema;
	return *this;
}

FTeskuCommandBuilder& FTeskuCommandBuilder::Handler(FTeskuCommandHandler Handler)
{
	Command.Handler = MoveTemp(Handler);
	return *this;
}

FTeskuCommandBuilder& FTeskuCommandBuilder::Example(const TSharedPtr<FJsonObject>& Example)
{
	Command.Example = Example;
	return *this;
}

FTeskuCommandBuilder& FTeskuCommandBuilder::MainThread(bool bMainThread)
{
	Command.bMainThread = bMainThread;
	return *this;
}

FTeskuCommandBuilder& FTeskuCommandBuilder::ReturnsJob(bool bReturnsJob)
{
	Command.bReturnsJob = bReturnsJob;
	return *this;
}

FTeskuCommandBuilder& FTeskuCommandBuilder::LocalOnly(bool bLocalOnly)
{
	Command.bLocalOnly = bLocalOnly;
	return *this;
}

FTeskuCommandBuilder& FTeskuCommandBuilder::Undoable(bool bUndoable)
{
	Command.bUndoable = bUndoable;
	return *this;
}

void FTeskuCommandBuilder::Register()
{
	FTeskuCommandRegistry::Get().Register(MoveTemp(Command));
	// The record was moved away, so a fresh one replaces it. The constructor's name, group and
	// schema are not applied again, which makes a builder good for one command.
	Command = FTeskuCommand();
}
