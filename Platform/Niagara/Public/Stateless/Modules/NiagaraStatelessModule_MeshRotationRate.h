// UNiagaraStatelessModule_MeshRotationRate: spins mesh particles, degrees a second per axis.
#pragma once

#include "CoreMinimal.h"
#include "Stateless/NiagaraStatelessDistribution.h"
#include "Stateless/NiagaraStatelessModule.h"

// Adds a single vector distribution to the base module's enabled flag; the class only stores the
// rate and does no turning itself.
UCLASS()
class NIAGARA_API UNiagaraStatelessModule_MeshRotationRate : public UNiagaraStatelessModule
{
	GENERATED_BODY()
	DECLARE_CLASS(UNiagaraStatelessModule_MeshRotationRate, UNiagaraStatelessModule, CLASS_None, CASTCLASS_None, TEXT("/Script/Niagara"), NIAGARA_API)

public:
	UNiagaraStatelessModule_MeshRotationRate() = default;
	explicit UNiagaraStatelessModule_MeshRotationRate(const FObjectInitializer& ObjectInitializer) : UNiagaraStatelessModule(ObjectInitializer) {}

	// Min and Max both start as the zero vector, so a newly added module describes no spin until a
	// rate is set.
	UPROPERTY(EditAnywhere)
	FNiagaraDistributionRangeVector3 RotationRateDistribution = FNiagaraDistributionRangeVector3(FVector3f::ZeroVector);
};
