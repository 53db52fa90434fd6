// Test seam of the debug drawing: the lines and points drawn since the last reset.
#pragma once

#include "CoreMinimal.h"

class UWorld;

namespace UE::Testing
{
	struct FDebugDrawRecord
	{
		const UWorld* World = nullptr;
		bool bPoint = false;
		FVector Start = FVector::ZeroVector;
		/** The line's end; a point's is its position. */
		FVector End = FVector::ZeroVector;
		FColor Color;
		bool bPersistent = false;
		float LifeTime = -1.0f;
		uint8 DepthPriority = 0;
		/** A line's thickness, a point's size. */
		float Size = 0.0f;
	};

	ENGINE_API const TArray<FDebugDrawRecord>& GetDebugDraws();
	ENGINE_API void ResetDebugDraws();
}
