// Test seams of the undo history: what a step keeps for one object it recorded.
#pragma once

#include "CoreMinimal.h"

class FTransaction;
class UObject;

namespace UE::Testing
{
	/** The bytes of the state the step keeps for the object (empty when it did not record it). */
	UNREALED_API TArray<uint8> GetStoredStateBytes(const FTransaction& Step, const UObject* Object);
	/** The paths the state keeps of the objects it refers to, in the order they are kept. */
	UNREALED_API TArray<FString> GetStoredStatePaths(const FTransaction& Step, const UObject* Object);
}
