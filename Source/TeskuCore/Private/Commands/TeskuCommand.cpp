/*
 * Builds the JSON description of one command from its record, for callers that list what is
 * available.
 */
#include "Commands/TeskuCommand.h"

#include "Commands/TeskuSchema.h"
#include "Dom/JsonObject.h"

TSharedPtr<FJsonObject> FTeskuCommand::Describe(bool bRemoteAllowed) const
{
	TSharedPtr<FJsonObject> Description = MakeShared<FJsonObject>();
	Description->SetStringField(TEXT("name"), Name.ToString());
	Description->SetStringField(TEXT("description"), this->Description);
	Description->SetStringField(TEXT("group"), Group);
	// The schema object itself goes in: descriptions share it, nobody writes to it.
	Description->SetObjectField(TEXT("params"), Params.IsValid() ? Params : FTeskuSchema::Empty());
	Description->SetBoolField(TEXT("returns_job"), bReturnsJob);
	// Both conditions must hold, so a local-only command is described as not remote even when the
	// caller passes true.
	Description->SetBoolField(TEXT("remote"), bRemoteAllowed && !bLocalOnly);
	Description->SetBoolField(TEXT("local_only"), bLocalOnly);
	Description->SetBoolField(TEXT("undoable"), bUndoable);
	// Without an example the key is left out, not written as null.
	if (Example.IsValid())
	{
		Description->SetObjectField(TEXT("example"), Example);
	}
	return Description;
}
