// UNiagaraMeshRendererProperties: particles drawn as static meshes.
#pragma once

#include "CoreMinimal.h"
#include "NiagaraRendererProperties.h"
#include "UObject/Class.h"
#include "UObject/ObjectPtr.h"

class UStaticMesh;

/** One mesh a mesh renderer may draw a particle with. */
USTRUCT()
struct NIAGARA_API FNiagaraMeshRendererMeshProperties
{
	GENERATED_BODY()
	DECLARE_STRUCT(FNiagaraMeshRendererMeshProperties)

	UPROPERTY(EditAnywhere)
	TObjectPtr<UStaticMesh> Mesh = nullptr;
	UPROPERTY(EditAnywhere)
	FVector Scale = FVector::OneVector;
};

UCLASS()
class NIAGARA_API UNiagaraMeshRendererProperties : public UNiagaraRendererProperties
{
	GENERATED_BODY()
	DECLARE_CLASS(UNiagaraMeshRendererProperties, UNiagaraRendererProperties, CLASS_None, CASTCLASS_None, TEXT("/Script/Niagara"), NIAGARA_API)

public:
	/** A new renderer lists one entry without a mesh. */
	UNiagaraMeshRendererProperties();
	explicit UNiagaraMeshRendererProperties(const FObjectInitializer& ObjectInitializer);

	UPROPERTY(EditAnywhere)
	TArray<FNiagaraMeshRendererMeshProperties> Meshes;
};
