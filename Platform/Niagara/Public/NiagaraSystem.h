// UNiagaraSystem: an effect asset: its emitters and the user parameters a spawned effect reads.
// Compiling is recorded, not run.
#pragma once

#include "CoreMinimal.h"
#include "NiagaraEmitterHandle.h"
#include "NiagaraUserRedirectionParameterStore.h"
#include "UObject/Object.h"

UCLASS(BlueprintType)
class NIAGARA_API UNiagaraSystem : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UNiagaraSystem, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/Niagara"), NIAGARA_API)

public:
	UNiagaraSystem() = default;
	explicit UNiagaraSystem(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}

	/** The user parameters ("User.SurfaceColour"); setting another one on a component does nothing. */
	FNiagaraUserRedirectionParameterStore& GetExposedParameters() { return ExposedParameters; }
	const FNiagaraUserRedirectionParameterStore& GetExposedParameters() const { return ExposedParameters; }
	TArray<FNiagaraEmitterHandle>& GetEmitterHandles() { return EmitterHandles; }
	const TArray<FNiagaraEmitterHandle>& GetEmitterHandles() const { return EmitterHandles; }

	/** Queues a compile; without bForce, none is queued while one is outstanding. Answers whether one was queued. */
	bool RequestCompile(bool bForce);
	/** Finishes the outstanding compile. */
	void WaitForCompilationComplete(bool bIncludingGPUShaders = false, bool bShowProgress = true);
	bool HasOutstandingCompilationRequests(bool bIncludingGPUShaders = false) const { return bCompilePending; }

	UPROPERTY()
	FNiagaraUserRedirectionParameterStore ExposedParameters;
	UPROPERTY()
	TArray<FNiagaraEmitterHandle> EmitterHandles;

private:
	bool bCompilePending = false;
};
