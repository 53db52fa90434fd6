// UMaterialInstance: a material that takes its graph from a parent (a material or another instance)
// and overrides some of its parameters: scalars, colours, textures and static switches, and a few
// of the base material's settings.
#pragma once

#include "CoreMinimal.h"
#include "Materials/Material.h"
#include "Materials/MaterialInterface.h"
#include "StaticParameterSet.h"

class UPhysicalMaterial;
class UTexture;

USTRUCT(BlueprintType)
struct ENGINE_API FScalarParameterValue
{
	GENERATED_BODY()
	DECLARE_STRUCT(FScalarParameterValue)

	FMaterialParameterInfo ParameterInfo;
	float ParameterValue = 0.0f;
	FGuid ExpressionGUID;
};

USTRUCT(BlueprintType)
struct ENGINE_API FVectorParameterValue
{
	GENERATED_BODY()
	DECLARE_STRUCT(FVectorParameterValue)

	FMaterialParameterInfo ParameterInfo;
	FLinearColor ParameterValue = FLinearColor(0.0f, 0.0f, 0.0f, 1.0f);
	FGuid ExpressionGUID;
};

USTRUCT(BlueprintType)
struct ENGINE_API FTextureParameterValue
{
	GENERATED_BODY()
	DECLARE_STRUCT(FTextureParameterValue)

	FMaterialParameterInfo ParameterInfo;
	UTexture* ParameterValue = nullptr;
	FGuid ExpressionGUID;
};

/** The base material's settings an instance may override, each with its flag. */
USTRUCT()
struct ENGINE_API FMaterialInstanceBasePropertyOverrides
{
	GENERATED_BODY()
	DECLARE_STRUCT(FMaterialInstanceBasePropertyOverrides)

	bool bOverride_OpacityMaskClipValue = false;
	bool bOverride_BlendMode = false;
	bool bOverride_ShadingModel = false;
	bool bOverride_TwoSided = false;
	bool bOverride_DisplacementScaling = false;
	float OpacityMaskClipValue = 0.3333f;
	EBlendMode BlendMode = BLEND_Opaque;
	EMaterialShadingModel ShadingModel = MSM_DefaultLit;
	bool TwoSided = false;
	FDisplacementScaling DisplacementScaling;
};

UCLASS(abstract)
class ENGINE_API UMaterialInstance : public UMaterialInterface
{
	GENERATED_BODY()
	DECLARE_CLASS(UMaterialInstance, UMaterialInterface, CLASS_Abstract, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UMaterialInstance() = default;
	explicit UMaterialInstance(const FObjectInitializer& ObjectInitializer) : UMaterialInterface(ObjectInitializer) {}

	/** The base material through the parent chain; null when the chain ends without one (or loops). */
	UMaterial* GetMaterial() override;
	/** Its own PhysMaterial, else the parent's. */
	UPhysicalMaterial* GetPhysicalMaterial() const override;
	using UMaterialInterface::GetMaterial;
	UMaterialInterface* GetParent() const { return Parent; }
	/** True when Candidate is this instance or one of its parents. */
	bool IsChildOf(const UMaterialInterface* Candidate) const;

	bool GetScalarParameterValue(const FHashedMaterialParameterInfo& ParameterInfo, float& OutValue, bool bOveriddenOnly = false) const override;
	bool GetVectorParameterValue(const FHashedMaterialParameterInfo& ParameterInfo, FLinearColor& OutValue, bool bOveriddenOnly = false) const override;
	bool GetTextureParameterValue(const FHashedMaterialParameterInfo& ParameterInfo, UTexture*& OutValue, bool bOveriddenOnly = false) const override;
	bool GetStaticSwitchParameterValue(const FHashedMaterialParameterInfo& ParameterInfo, bool& OutValue, FGuid& OutExpressionGuid,
		bool bOveriddenOnly = false) const override;
	void GetUsedTextures(TArray<UTexture*>& OutTextures) const override;
	EBlendMode GetBlendMode() const override;
	bool IsTwoSided() const override;

	/** The instance's static switch values (its own overrides). */
	const FStaticParameterSet& GetStaticParameters() const { return StaticParameters; }
	/** Stand-in of the shader compile that static switches need: counts the permutation updates. */
	int32 GetPermutationUpdateCount() const { return PermutationUpdateCount; }

	void PostLoad() override;

	UMaterialInterface* Parent = nullptr;
	TArray<FScalarParameterValue> ScalarParameterValues;
	TArray<FVectorParameterValue> VectorParameterValues;
	TArray<FTextureParameterValue> TextureParameterValues;
	FMaterialInstanceBasePropertyOverrides BasePropertyOverrides;
	bool bHasStaticPermutationResource = false;
	/** The surface the instance's faces are made of for physics; null takes the parent's. */
	UPhysicalMaterial* PhysMaterial = nullptr;

protected:
	friend struct FMaterialInstanceTable;
	/** Sets the parent unless it would make the chain loop; false when refused. */
	bool SetParentInternal(UMaterialInterface* NewParent, bool bRecacheShaders);
	void SetScalarParameterValueInternal(const FMaterialParameterInfo& ParameterInfo, float Value);
	void SetVectorParameterValueInternal(const FMaterialParameterInfo& ParameterInfo, const FLinearColor& Value);
	void SetTextureParameterValueInternal(const FMaterialParameterInfo& ParameterInfo, UTexture* Value);
	void SetStaticSwitchParameterValueInternal(const FMaterialParameterInfo& ParameterInfo, bool Value);
	void ClearParameterValuesInternal();
	void UpdateStaticPermutationInternal();

	FStaticParameterSet StaticParameters;
	int32 PermutationUpdateCount = 0;
};
