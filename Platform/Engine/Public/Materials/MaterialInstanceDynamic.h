// UMaterialInstanceDynamic: an instance made at run time (usually for one component), whose
// parameters can be changed while the game runs. Saved with its outer when that is saved.
#pragma once

#include "CoreMinimal.h"
#include "Materials/MaterialInstance.h"

UCLASS()
class ENGINE_API UMaterialInstanceDynamic : public UMaterialInstance
{
	GENERATED_BODY()
	DECLARE_CLASS(UMaterialInstanceDynamic, UMaterialInstance, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UMaterialInstanceDynamic() = default;
	explicit UMaterialInstanceDynamic(const FObjectInitializer& ObjectInitializer) : UMaterialInstance(ObjectInitializer) {}

	/** A new instance of the parent inside InOuter (the transient package when null); null without a parent. */
	static UMaterialInstanceDynamic* Create(UMaterialInterface* ParentMaterial, UObject* InOuter, FName Name = NAME_None);

	void SetScalarParameterValue(FName ParameterName, float Value);
	void SetVectorParameterValue(FName ParameterName, const FLinearColor& Value);
	void SetTextureParameterValue(FName ParameterName, UTexture* Value);
	void SetScalarParameterValueByInfo(const FMaterialParameterInfo& ParameterInfo, float Value) { SetScalarParameterValueInternal(ParameterInfo, Value); }
	void SetVectorParameterValueByInfo(const FMaterialParameterInfo& ParameterInfo, const FLinearColor& Value) { SetVectorParameterValueInternal(ParameterInfo, Value); }
	void SetTextureParameterValueByInfo(const FMaterialParameterInfo& ParameterInfo, UTexture* Value) { SetTextureParameterValueInternal(ParameterInfo, Value); }
	float K2_GetScalarParameterValue(FName ParameterName) const;
	FLinearColor K2_GetVectorParameterValue(FName ParameterName) const;
	UTexture* K2_GetTextureParameterValue(FName ParameterName) const;
	/** Removes every scalar, colour and texture override. */
	void ClearParameterValues();
	/** Takes the overrides of another instance (and its parent's chain stays this one's). */
	void CopyParameterOverrides(UMaterialInstance* MaterialInstance);
};
