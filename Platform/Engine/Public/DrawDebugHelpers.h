// Debug shapes drawn into a world for a while. Nothing is drawn here: each call is kept for tests
// (Testing/DebugDrawTesting.h).
#pragma once

#include "CoreMinimal.h"

class UWorld;

ENGINE_API void DrawDebugLine(const UWorld* InWorld, const FVector& LineStart, const FVector& LineEnd, const FColor& Color, bool bPersistentLines = false,
	float LifeTime = -1.0f, uint8 DepthPriority = 0, float Thickness = 0.0f);
ENGINE_API void DrawDebugPoint(const UWorld* InWorld, const FVector& Position, float Size, const FColor& PointColor, bool bPersistentLines = false,
	float LifeTime = -1.0f, uint8 DepthPriority = 0);
