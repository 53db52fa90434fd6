// UNiagaraStatelessModule_GravityForce: a constant acceleration (cm/s²).
#pragma once

#include "CoreMinimal.h"
#include "Stateless/NiagaraStatelessDistribution.h"
#include "Stateless/NiagaraStatelessModule.h"

UCLASS()
class NIAGARA_API UNiagaraStatelessModule_GravityForce : public UNiagaraStatelessModule
{
	GENERATED_BODY()
	DECLARE_CLASS(UNiagaraStatelessModule_GravityForce, UNiagaraStatelessModule, CLASS_None, CASTCLASS_None, TEXT("/Script/Niagara"), NIAGARA_API)

public:
	UNiagaraStatelessModule_GravityForce() = default;
	explicit UNiagaraStatelessModule_GravityForce(const FObjectInitializer& ObjectInitializer) : UNiagaraStatelessModule(ObjectInitializer) {}

	// Points down the Z axis at 980 cm/s², about Earth's gravity. It is a full vector, so the pull
	// can be turned sideways or upwards; the directional burst template sets -500 instead.
	UPROPERTY(EditAnywhere)
	FNiagaraDistributionRangeVector3 GravityDistribution = FNiagaraDistributionRangeVector3(FVector3f(0.0f, 0.0f, -980.0f));
};
