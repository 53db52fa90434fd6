// UNiagaraStatelessEmitter: a lightweight emitter whose particles follow closed-form modules
// instead of a simulation: its spawns, its modules and its renderers.
#pragma once

#include "CoreMinimal.h"
#include "Stateless/NiagaraStatelessDistribution.h"
#include "UObject/Object.h"

class UNiagaraRendererProperties;
class UNiagaraStatelessModule;

UENUM()
enum class ENiagaraStatelessSpawnInfoType : uint8
{
	/** Amount particles at SpawnTime. */
	Burst,
	/** Rate particles a second. */
	Rate,
};
DECLARE_ENUM(ENiagaraStatelessSpawnInfoType, NIAGARA_API)

/** One spawn of an emitter: a burst of Amount or a rate. */
USTRUCT()
struct NIAGARA_API FNiagaraStatelessSpawnInfo
{
	GENERATED_BODY()
	DECLARE_STRUCT(FNiagaraStatelessSpawnInfo)

	UPROPERTY(EditAnywhere)
	ENiagaraStatelessSpawnInfoType Type = ENiagaraStatelessSpawnInfoType::Burst;
	UPROPERTY(EditAnywhere)
	float SpawnTime = 0.0f;
	UPROPERTY(EditAnywhere)
	FNiagaraDistributionRangeInt Amount = FNiagaraDistributionRangeInt(1);
	UPROPERTY(EditAnywhere)
	FNiagaraDistributionRangeFloat Rate = FNiagaraDistributionRangeFloat(0.0f);
};

UCLASS()
class NIAGARA_API UNiagaraStatelessEmitter : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UNiagaraStatelessEmitter, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/Niagara"), NIAGARA_API)

public:
	UNiagaraStatelessEmitter() = default;
	explicit UNiagaraStatelessEmitter(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}

	const TArray<TObjectPtr<UNiagaraStatelessModule>>& GetModules() const { return Modules; }
	const TArray<TObjectPtr<UNiagaraRendererProperties>>& GetRenderers() const { return RendererProperties; }

	UPROPERTY(EditAnywhere)
	TArray<FNiagaraStatelessSpawnInfo> SpawnInfos;
	/** Applied in order; each module is an object inside the emitter. */
	UPROPERTY(EditAnywhere, Instanced)
	TArray<TObjectPtr<UNiagaraStatelessModule>> Modules;
	UPROPERTY(EditAnywhere, Instanced)
	TArray<TObjectPtr<UNiagaraRendererProperties>> RendererProperties;
};
