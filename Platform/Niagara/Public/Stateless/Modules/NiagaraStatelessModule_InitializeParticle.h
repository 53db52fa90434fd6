// UNiagaraStatelessModule_InitializeParticle: a new particle's colour, lifetime, sprite size and mesh scale.
#pragma once

#include "CoreMinimal.h"
#include "Stateless/NiagaraStatelessDistribution.h"
#include "Stateless/NiagaraStatelessModule.h"

// Holds distributions as editable data only; nothing here draws a value. Each one starts as a
// constant, so the module describes no range or array until an edit or a setter changes a
// distribution's mode.
UCLASS()
class NIAGARA_API UNiagaraStatelessModule_InitializeParticle : public UNiagaraStatelessModule
{
	GENERATED_BODY()
	DECLARE_CLASS(UNiagaraStatelessModule_InitializeParticle, UNiagaraStatelessModule, CLASS_None, CASTCLASS_None, TEXT("/Script/Niagara"), NIAGARA_API)

public:
	UNiagaraStatelessModule_InitializeParticle() = default;
	explicit UNiagaraStatelessModule_InitializeParticle(const FObjectInitializer& ObjectInitializer) : UNiagaraStatelessModule(ObjectInitializer) {}

	UPROPERTY(EditAnywhere)
	FNiagaraDistributionColor ColorDistribution = FNiagaraDistributionColor(FLinearColor::White);
	// Built through SetConstant, so Min and Max both start at 1.0 in UniformConstant mode. Raising
	// Max alone leaves it a constant; SetRange changes the mode too.
	UPROPERTY(EditAnywhere)
	FNiagaraDistributionRangeFloat LifetimeDistribution = FNiagaraDistributionRangeFloat(1.0f);
	// The vector types start as NonUniformConstant, unlike the float ones.
	UPROPERTY(EditAnywhere)
	FNiagaraDistributionRangeVector2 SpriteSizeDistribution = FNiagaraDistributionRangeVector2(FVector2f(10.0f, 10.0f));
	UPROPERTY(EditAnywhere)
	FNiagaraDistributionRangeVector3 MeshScaleDistribution = FNiagaraDistributionRangeVector3(FVector3f(1.0f, 1.0f, 1.0f));
	UPROPERTY(EditAnywhere)
	FNiagaraDistributionRangeFloat MassDistribution = FNiagaraDistributionRangeFloat(1.0f);
};
