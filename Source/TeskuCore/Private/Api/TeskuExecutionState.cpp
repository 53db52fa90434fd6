/*
 * Interprets a run's status words, treating a partial success as a success and both as terminal,
 * and turns a failed run into a message or a JSON object for reporting.
 */
#include "Api/TeskuExecutionState.h"

#include "Dom/JsonObject.h"

bool FTeskuExecutionState::Succeeded() const
{
	return Status == TEXT("SUCCEEDED") || Status == TEXT("PARTIAL_SUCCEEDED");
}

bool FTeskuExecutionState::IsTerminal() const
{
	return Succeeded() || Status == TEXT("FAILED") || Status == TEXT("CANCELED");
}

// Prefers message and code together, then either alone, and names the status when both are empty.
FString FTeskuExecutionState::Failure() const
{
	if (!ErrorMessage.IsEmpty() && !ErrorCode.IsEmpty()) { return FString::Printf(TEXT("%s (%s)"), *ErrorMessage, *ErrorCode); }
	if (!ErrorMessage.IsEmpty()) { return ErrorMessage; }
	if (!ErrorCode.IsEmpty()) { return ErrorCode; }
	return FString::Printf(TEXT("Run ended with status %s."), *Status);
}

TSharedRef<FJsonObject> FTeskuExecutionState::Details(const FString& Stage) const
{
	TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
	Object->SetStringField(TEXT("failed_stage"), Stage);
	// The stage becomes part of the key: "mesh" gives "mesh_execution_id".
	Object->SetStringField(Stage + TEXT("_execution_id"), ExecutionId);
	Object->SetStringField(TEXT("execution_status"), Status);
	Object->SetStringField(TEXT("error_code"), ErrorCode);
	Object->SetStringField(TEXT("error_message"), ErrorMessage);
	return Object;
}
