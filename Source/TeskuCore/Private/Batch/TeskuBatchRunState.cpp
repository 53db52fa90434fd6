/*
 * Tells from a run's status text, in any letter case, whether it has ended and whether it
 * succeeded, partly included.
 */
#include "Batch/TeskuBatchRunState.h"

bool FTeskuBatchRunState::IsTerminal() const
{
	return Succeeded() || Status.Equals(TEXT("FAILED"), ESearchCase::IgnoreCase) || Status.Equals(TEXT("CANCELED"), ESearchCase::IgnoreCase);
}

bool FTeskuBatchRunState::Succeeded() const
{
	return Status.Equals(TEXT("SUCCEEDED"), ESearchCase::IgnoreCase) || Status.Equals(TEXT("PARTIAL_SUCCEEDED"), ESearchCase::IgnoreCase);
}
