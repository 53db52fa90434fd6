// UNiagaraComponent: one spawned effect: its system, user parameter values and activation.
#pragma once

#include "Components/SceneComponent.h"
#include "CoreMinimal.h"

class UNiagaraSystem;

UCLASS()
class NIAGARA_API UNiagaraComponent : public USceneComponent
{
	GENERATED_BODY()
	DECLARE_CLASS(UNiagaraComponent, USceneComponent, CLASS_None, CASTCLASS_None, TEXT("/Script/Niagara"), NIAGARA_API)

public:
	UNiagaraComponent() = default;
	explicit UNiagaraComponent(const FObjectInitializer& ObjectInitializer) : USceneComponent(ObjectInitializer) {}

	void SetAsset(UNiagaraSystem* InAsset) { Asset = InAsset; }
	UNiagaraSystem* GetAsset() const { return Asset; }
	/** Sets a user parameter the system exposes; others are ignored. */
	void SetVariableLinearColor(FName InVariableName, const FLinearColor& InValue);
	/** The value a user parameter was set to; false when it was not set. */
	bool GetVariableLinearColor(FName InVariableName, FLinearColor& OutValue) const;
	void SetAutoDestroy(bool bInAutoDestroy) { bAutoDestroy = bInAutoDestroy; }
	bool bAutoDestroy = false;

private:
	UNiagaraSystem* Asset = nullptr;
	TMap<FName, FLinearColor> ColourParameters;
};
