// UNiagaraSystem: an effect asset. It names the user parameters a spawned effect reads.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

UCLASS(BlueprintType)
class NIAGARA_API UNiagaraSystem : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UNiagaraSystem, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/Niagara"), NIAGARA_API)

public:
	UNiagaraSystem() = default;
	explicit UNiagaraSystem(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}

	/** The user parameters the effect exposes ("SurfaceColour"); setting another one on a component does nothing. */
	TArray<FName> UserParameters;
};
