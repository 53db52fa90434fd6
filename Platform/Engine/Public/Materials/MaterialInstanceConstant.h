// UMaterialInstanceConstant: a material instance asset, edited in the editor and saved.
#pragma once

#include "CoreMinimal.h"
#include "Materials/MaterialInstance.h"

UCLASS()
class ENGINE_API UMaterialInstanceConstant : public UMaterialInstance
{
	GENERATED_BODY()
	DECLARE_CLASS(UMaterialInstanceConstant, UMaterialInstance, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UMaterialInstanceConstant() = default;
	explicit UMaterialInstanceConstant(const FObjectInitializer& ObjectInitializer) : UMaterialInstance(ObjectInitializer) {}

	/** Refused (nothing changes) when the new parent is this instance or one of its children. */
	void SetParentEditorOnly(UMaterialInterface* NewParent, bool RecacheShader = true);
	void SetScalarParameterValueEditorOnly(const FMaterialParameterInfo& ParameterInfo, float Value);
	void SetVectorParameterValueEditorOnly(const FMaterialParameterInfo& ParameterInfo, FLinearColor Value);
	void SetTextureParameterValueEditorOnly(const FMaterialParameterInfo& ParameterInfo, UTexture* Value);
	void SetStaticSwitchParameterValueEditorOnly(const FMaterialParameterInfo& ParameterInfo, bool Value);
	/** Removes every override: scalars, colours, textures and static switches. */
	void ClearParameterValuesEditorOnly();
	/** Applies the static switches (a shader compile in the engine). */
	void UpdateStaticPermutation() { UpdateStaticPermutationInternal(); }

	float K2_GetScalarParameterValue(FName ParameterName) const;
	FLinearColor K2_GetVectorParameterValue(FName ParameterName) const;
	UTexture* K2_GetTextureParameterValue(FName ParameterName) const;
};
