// FNiagaraEmitterHandle: one emitter of a system, simulated fully or lightweight (stateless).
#pragma once

#include "CoreMinimal.h"
#include "UObject/Class.h"
#include "UObject/ObjectPtr.h"

class UNiagaraEmitter;
class UNiagaraStatelessEmitter;

// Tells which of the handle's two pointers is meant: Instance for Standard, StatelessEmitter for
// Stateless.
UENUM()
enum class ENiagaraEmitterMode : uint8
{
	Standard,
	Stateless,
};
DECLARE_ENUM(ENiagaraEmitterMode, NIAGARA_API)

USTRUCT()
struct NIAGARA_API FNiagaraEmitterHandle
{
	GENERATED_BODY()
	DECLARE_STRUCT(FNiagaraEmitterHandle)

	FName GetName() const { return Name; }
	bool GetIsEnabled() const { return bIsEnabled; }
	ENiagaraEmitterMode GetEmitterMode() const { return EmitterMode; }
	UNiagaraEmitter* GetInstance() const { return Instance; }
	UNiagaraStatelessEmitter* GetStatelessEmitter() const { return StatelessEmitter; }

	UPROPERTY()
	FName Name;
	// Handles start enabled, and the helpers that add emitters leave this as it is.
	UPROPERTY()
	bool bIsEnabled = true;
	UPROPERTY()
	ENiagaraEmitterMode EmitterMode = ENiagaraEmitterMode::Standard;
	// Null by default, even though the default mode is Standard, so a fresh handle has no emitter
	// until one is assigned.
	UPROPERTY()
	TObjectPtr<UNiagaraEmitter> Instance = nullptr;
	UPROPERTY()
	TObjectPtr<UNiagaraStatelessEmitter> StatelessEmitter = nullptr;
};
