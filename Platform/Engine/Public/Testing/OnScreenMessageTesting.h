// Test seam: the lines GEngine was asked to show on screen, oldest first.
#pragma once

#include "CoreMinimal.h"

struct ENGINE_API FOnScreenMessageTesting
{
	struct FLine
	{
		uint64 Key = 0;
		float TimeToDisplay = 0.0f;
		FColor Colour;
		FString Message;
	};

	/** Empty without an engine. Clear them with GEngine->ClearOnScreenDebugMessages(). */
	static TArray<FLine> GetLines();
};
