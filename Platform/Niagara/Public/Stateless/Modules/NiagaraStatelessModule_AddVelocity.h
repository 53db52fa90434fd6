// UNiagaraStatelessModule_AddVelocity: a velocity at spawn, inside a cone around the emitter's up axis.
#pragma once

#include "CoreMinimal.h"
#include "Stateless/NiagaraStatelessDistribution.h"
#include "Stateless/NiagaraStatelessModule.h"

UCLASS()
class NIAGARA_API UNiagaraStatelessModule_AddVelocity : public UNiagaraStatelessModule
{
	GENERATED_BODY()
	DECLARE_CLASS(UNiagaraStatelessModule_AddVelocity, UNiagaraStatelessModule, CLASS_None, CASTCLASS_None, TEXT("/Script/Niagara"), NIAGARA_API)

public:
	UNiagaraStatelessModule_AddVelocity() = default;
	explicit UNiagaraStatelessModule_AddVelocity(const FObjectInitializer& ObjectInitializer) : UNiagaraStatelessModule(ObjectInitializer) {}

	UPROPERTY(EditAnywhere)
	FNiagaraDistributionRangeFloat ConeVelocityDistribution = FNiagaraDistributionRangeFloat(100.0f);
	/** Degrees from the cone's axis. */
	UPROPERTY(EditAnywhere)
	float ConeAngle = 45.0f;
};
