// UNiagaraFunctionLibrary: spawning effects into a world.
#pragma once

#include "CoreMinimal.h"
#include "Kismet/BlueprintFunctionLibrary.h"

class UNiagaraComponent;
class UNiagaraSystem;

/** Whether a spawned effect's component comes from the world's pool. */
enum class ENCPoolMethod : uint8
{
	None,
	AutoRelease,
	ManualRelease,
	ManualRelease_OnComplete,
	FreeInPool,
};

UCLASS()
class NIAGARA_API UNiagaraFunctionLibrary : public UBlueprintFunctionLibrary
{
	GENERATED_BODY()
	DECLARE_CLASS(UNiagaraFunctionLibrary, UBlueprintFunctionLibrary, CLASS_None, CASTCLASS_None, TEXT("/Script/Niagara"), NIAGARA_API)

public:
	UNiagaraFunctionLibrary() = default;
	explicit UNiagaraFunctionLibrary(const FObjectInitializer& ObjectInitializer) : UBlueprintFunctionLibrary(ObjectInitializer) {}

	/** An effect placed in the context object's world (owned by its settings actor); null without a system or world. */
	static UNiagaraComponent* SpawnSystemAtLocation(const UObject* WorldContextObject, UNiagaraSystem* SystemTemplate, FVector Location,
		FRotator Rotation = FRotator::ZeroRotator, FVector Scale = FVector(1.0), bool bAutoDestroy = true, bool bAutoActivate = true,
		ENCPoolMethod PoolingMethod = ENCPoolMethod::None, bool bPreCullCheck = true);
};
