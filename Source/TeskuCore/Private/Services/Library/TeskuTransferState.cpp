/*
 * Turns a transfer state into its lower-case word; a value past the table reads as "none".
 */
#include "Services/TeskuTransferState.h"

const TCHAR* LexToString(ETeskuTransferState State)
{
	static const TCHAR* const Words[] = {TEXT("none"), TEXT("queued"), TEXT("downloading"), TEXT("importing"), TEXT("done"), TEXT("failed")};
	const uint8 Index = (uint8)State;
	return Index < UE_ARRAY_COUNT(Words) ? Words[Index] : Words[0];
}
