// UNiagaraStatelessModule_ScaleColor: scales the particle's colour over its life.
#pragma once

#include "CoreMinimal.h"
#include "Stateless/NiagaraStatelessDistribution.h"
#include "Stateless/NiagaraStatelessModule.h"

// Stores the scale as a colour distribution, which can be a constant, a binding, or an array
// spread over ValuesTimeRange.
UCLASS()
class NIAGARA_API UNiagaraStatelessModule_ScaleColor : public UNiagaraStatelessModule
{
	GENERATED_BODY()
	DECLARE_CLASS(UNiagaraStatelessModule_ScaleColor, UNiagaraStatelessModule, CLASS_None, CASTCLASS_None, TEXT("/Script/Niagara"), NIAGARA_API)

public:
	UNiagaraStatelessModule_ScaleColor() = default;
	explicit UNiagaraStatelessModule_ScaleColor(const FObjectInitializer& ObjectInitializer) : UNiagaraStatelessModule(ObjectInitializer) {}

	// White is 1 in each channel, so as a factor the default leaves a colour as it was.
	UPROPERTY(EditAnywhere)
	FNiagaraDistributionColor ScaleDistribution = FNiagaraDistributionColor(FLinearColor::White);
};
