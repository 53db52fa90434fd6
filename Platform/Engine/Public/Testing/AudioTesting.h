// Test seam: the voices worlds played, as they were when Play started them.
#pragma once

#include "CoreMinimal.h"
#include "UObject/WeakObjectPtrTemplates.h"

class UAudioComponent;
class USoundBase;
class USoundConcurrency;
class UWorld;

struct ENGINE_API FAudioTesting
{
	struct FPlayed
	{
		TWeakObjectPtr<UAudioComponent> Voice;
		TWeakObjectPtr<UWorld> World;
		USoundBase* Sound = nullptr;
		FVector Location = FVector::ZeroVector;
		float Volume = 1.0f;
		float Pitch = 1.0f;
		bool bLowPass = false;
		float LowPassHz = 20000.0f;
		bool bAutoDestroy = false;
		/** In the order they were added. */
		TArray<USoundConcurrency*> Concurrency;
		bool bFadeIn = false;
	};

	/** Every Play (and FadeIn) since the last Reset, oldest first. */
	static const TArray<FPlayed>& GetPlayed();
	static void Reset();
};
