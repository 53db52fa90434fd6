/*
 * Sorts the status strings of runs and batches into ended or still going, which is what stops the
 * wait loops; a partly successful run counts as succeeded.
 */
#include "Api/TeskuBatchState.h"
#include "Api/TeskuRunState.h"

bool FTeskuRunState::IsTerminal() const
{
	return Succeeded() || Status == TEXT("FAILED") || Status == TEXT("CANCELED");
}

bool FTeskuRunState::Succeeded() const
{
	return Status == TEXT("SUCCEEDED") || Status == TEXT("PARTIAL_SUCCEEDED");
}

FString FTeskuRunState::Failure() const
{
	// Example: message "Bad mesh" with code "E1" gives "Bad mesh (E1)".
	if (ErrorMessage.IsEmpty() && ErrorCode.IsEmpty()) { return FString::Printf(TEXT("Run ended with status %s."), *Status); }
	if (ErrorMessage.IsEmpty()) { return ErrorCode; }
	if (ErrorCode.IsEmpty()) { return ErrorMessage; }
	return FString::Printf(TEXT("%s (%s)"), *ErrorMessage, *ErrorCode);
}

bool FTeskuBatchState::IsTerminal() const
{
	return Status == TEXT("COMPLETED") || Status == TEXT("PARTIALLY_COMPLETED") || Status == TEXT("FAILED");
}
