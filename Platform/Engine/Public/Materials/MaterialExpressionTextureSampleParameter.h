// UMaterialExpressionTextureSampleParameter: a texture sample whose texture instances can override by name.
#pragma once

#include "CoreMinimal.h"
#include "Materials/MaterialExpressionTextureSample.h"

// Gives a texture sample a parameter identity by overriding the inherited name hooks so that they
// read and write one stored field. The class is abstract, so graphs hold instances of its concrete
// subclasses.
UCLASS(abstract)
class ENGINE_API UMaterialExpressionTextureSampleParameter : public UMaterialExpressionTextureSample
{
	GENERATED_BODY()
	DECLARE_CLASS(UMaterialExpressionTextureSampleParameter, UMaterialExpressionTextureSample, CLASS_Abstract, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UMaterialExpressionTextureSampleParameter() = default;
	explicit UMaterialExpressionTextureSampleParameter(const FObjectInitializer& ObjectInitializer) : UMaterialExpressionTextureSample(ObjectInitializer) {}

	// True even while ParameterName is still None, so a true result does not mean that a name has
	// been set.
	bool HasAParameterName() const override { return true; }
	FName GetParameterName() const override { return ParameterName; }
	void SetParameterName(const FName& Name) override { ParameterName = Name; }

	FName ParameterName;
	FName Group;
	int32 SortPriority = 32;
};
