// UNiagaraStatelessModule_Drag: slows particles in proportion to their speed.
#pragma once

#include "CoreMinimal.h"
#include "Stateless/NiagaraStatelessDistribution.h"
#include "Stateless/NiagaraStatelessModule.h"

UCLASS()
class NIAGARA_API UNiagaraStatelessModule_Drag : public UNiagaraStatelessModule
{
	GENERATED_BODY()
	DECLARE_CLASS(UNiagaraStatelessModule_Drag, UNiagaraStatelessModule, CLASS_None, CASTCLASS_None, TEXT("/Script/Niagara"), NIAGARA_API)

public:
	UNiagaraStatelessModule_Drag() = default;
	explicit UNiagaraStatelessModule_Drag(const FObjectInitializer& ObjectInitializer) : UNiagaraStatelessModule(ObjectInitializer) {}

	// Starts from the single value 1.0. The directional burst template adds this module switched
	// off and leaves the value alone, so enabling it there applies this default.
	UPROPERTY(EditAnywhere)
	FNiagaraDistributionRangeFloat DragDistribution = FNiagaraDistributionRangeFloat(1.0f);
};
