// UNiagaraRendererProperties: how an emitter draws its particles; a disabled renderer stays on
// the emitter and draws nothing.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

UCLASS(Abstract)
class NIAGARA_API UNiagaraRendererProperties : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UNiagaraRendererProperties, UObject, CLASS_Abstract, CASTCLASS_None, TEXT("/Script/Niagara"), NIAGARA_API)

public:
	UNiagaraRendererProperties() = default;
	explicit UNiagaraRendererProperties(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}

	bool GetIsEnabled() const { return bIsEnabled; }
	void SetIsEnabled(bool bInIsEnabled) { bIsEnabled = bInIsEnabled; }

	UPROPERTY(EditAnywhere)
	bool bIsEnabled = true;
};
