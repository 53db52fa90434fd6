// UAISense_Hearing: the hearing sense of AI perception; game code reports noises to it.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

class AActor;

UCLASS()
class AIMODULE_API UAISense_Hearing : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UAISense_Hearing, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/AIModule"), AIMODULE_API)

public:
	UAISense_Hearing() = default;
	explicit UAISense_Hearing(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}

	/** A noise in the context object's world; a max range of 0 leaves each listener's own range. */
	static void ReportNoiseEvent(UObject* WorldContextObject, FVector NoiseLocation, float Loudness = 1.0f, AActor* Instigator = nullptr,
		float MaxRange = 0.0f, FName Tag = NAME_None);
};
