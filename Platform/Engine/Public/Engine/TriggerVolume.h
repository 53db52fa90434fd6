// ATriggerVolume: a volume that raises overlap events.
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Volume.h"

// A distinct class over AVolume with no fields or overrides written here; the initializer
// constructor just passes its argument to the base.
UCLASS()
class ENGINE_API ATriggerVolume : public AVolume
{
	GENERATED_BODY()
	DECLARE_CLASS(ATriggerVolume, AVolume, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	ATriggerVolume() = default;
	explicit ATriggerVolume(const FObjectInitializer& ObjectInitializer) : AVolume(ObjectInitializer) {}
};
