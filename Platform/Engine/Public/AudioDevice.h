// FAudioDevice: the audio of a world. Voices are made here for a world (and an actor, when they
// follow one); a world that runs as a dedicated server has no audio and makes none.
#pragma once

#include "CoreMinimal.h"

class AActor;
class UAudioComponent;
class USoundBase;
class USoundConcurrency;
class UWorld;

class ENGINE_API FAudioDevice
{
public:
	struct ENGINE_API FCreateComponentParams
	{
		explicit FCreateComponentParams(UWorld* InWorld, AActor* InActor = nullptr) : World(InWorld), Actor(InActor) {}

		void SetLocation(const FVector& InLocation)
		{
			Location = InLocation;
			bLocationSet = true;
		}

		UWorld* World = nullptr;
		AActor* Actor = nullptr;
		bool bPlay = false;
		bool bAutoDestroy = true;
		bool bStopWhenOwnerDestroyed = true;
		TSet<USoundConcurrency*> ConcurrencySet;
		bool bLocationSet = false;
		FVector Location = FVector::ZeroVector;
	};

	/** A voice for the sound, registered in the world; null without a sound or a world with audio. */
	static UAudioComponent* CreateComponent(USoundBase* Sound, const FCreateComponentParams& Params);
};
