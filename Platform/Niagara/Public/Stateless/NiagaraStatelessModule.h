// UNiagaraStatelessModule: one step of a lightweight emitter; a disabled module has no effect.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

UCLASS(Abstract)
class NIAGARA_API UNiagaraStatelessModule : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UNiagaraStatelessModule, UObject, CLASS_Abstract, CASTCLASS_None, TEXT("/Script/Niagara"), NIAGARA_API)

public:
	UNiagaraStatelessModule() = default;
	explicit UNiagaraStatelessModule(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}

	bool IsModuleEnabled() const { return bModuleEnabled; }
	void SetIsModuleEnabled(bool bInEnabled) { bModuleEnabled = bInEnabled; }

	UPROPERTY(EditAnywhere)
	bool bModuleEnabled = true;
};
