// UNiagaraEmitter: a fully simulated emitter, kept as a name and its renderers; its scripts are
// not modelled.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

class UNiagaraRendererProperties;

UCLASS()
class NIAGARA_API UNiagaraEmitter : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UNiagaraEmitter, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/Niagara"), NIAGARA_API)

public:
	UNiagaraEmitter() = default;
	explicit UNiagaraEmitter(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}

	UPROPERTY()
	TArray<TObjectPtr<UNiagaraRendererProperties>> RendererProperties;
};
