// Test seam: the noises reported to AI hearing, oldest first.
#pragma once

#include "CoreMinimal.h"
#include "UObject/WeakObjectPtrTemplates.h"

class AActor;
class UWorld;

struct AIMODULE_API FAINoiseTesting
{
	struct FNoise
	{
		TWeakObjectPtr<UWorld> World;
		FVector Location = FVector::ZeroVector;
		float Loudness = 0.0f;
		TWeakObjectPtr<AActor> Instigator;
		float MaxRange = 0.0f;
		FName Tag;
	};

	static const TArray<FNoise>& GetNoises();
	static void Reset();
};
