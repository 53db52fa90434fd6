// UNiagaraSpriteRendererProperties: particles drawn as camera-facing sprites.
#pragma once

#include "CoreMinimal.h"
#include "NiagaraRendererProperties.h"

// Only a pointer to the material is held, so a forward declaration is enough here.
class UMaterialInterface;

// Adds just a material to the base class; whether it draws is decided by the inherited bIsEnabled,
// which starts true.
UCLASS()
class NIAGARA_API UNiagaraSpriteRendererProperties : public UNiagaraRendererProperties
{
	GENERATED_BODY()
	DECLARE_CLASS(UNiagaraSpriteRendererProperties, UNiagaraRendererProperties, CLASS_None, CASTCLASS_None, TEXT("/Script/Niagara"), NIAGARA_API)

public:
	UNiagaraSpriteRendererProperties() = default;
	explicit UNiagaraSpriteRendererProperties(const FObjectInitializer& ObjectInitializer) : UNiagaraRendererProperties(ObjectInitializer) {}

	/** Null draws with the default sprite material. */
	UPROPERTY(EditAnywhere)
	TObjectPtr<UMaterialInterface> Material = nullptr;
};
