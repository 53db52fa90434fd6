/*
 * Logs a failed object lookup as an error, then returns normally.
 */
#include "UObject/ConstructorHelpers.h"

#include "CoreUObjectLog.h"

void ConstructorHelpers::FailedToFind(const TCHAR* ObjectToFind)
{
	UE_LOG(LogUObjectGlobals, Error, TEXT("CDO Constructor: Failed to find %s"), ObjectToFind);
}
