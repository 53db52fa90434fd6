// UNiagaraStatelessModule_InitialMeshOrientation: the orientation a mesh particle starts with.
#pragma once

#include "CoreMinimal.h"
#include "Stateless/NiagaraStatelessDistribution.h"
#include "Stateless/NiagaraStatelessModule.h"

/** How a mesh particle is turned at spawn. */
UENUM()
enum class ENiagaraStatelessMeshOrientation : uint8
{
	/** As the mesh was modelled. */
	Default,
	/** A random turn per particle. */
	Random,
};
DECLARE_ENUM(ENiagaraStatelessMeshOrientation, NIAGARA_API)

UCLASS()
class NIAGARA_API UNiagaraStatelessModule_InitialMeshOrientation : public UNiagaraStatelessModule
{
	GENERATED_BODY()
	DECLARE_CLASS(UNiagaraStatelessModule_InitialMeshOrientation, UNiagaraStatelessModule, CLASS_None, CASTCLASS_None, TEXT("/Script/Niagara"), NIAGARA_API)

public:
	UNiagaraStatelessModule_InitialMeshOrientation() = default;
	explicit UNiagaraStatelessModule_InitialMeshOrientation(const FObjectInitializer& ObjectInitializer) : UNiagaraStatelessModule(ObjectInitializer) {}

	UPROPERTY(EditAnywhere)
	ENiagaraStatelessMeshOrientation MeshOrientationMode = ENiagaraStatelessMeshOrientation::Default;
};
