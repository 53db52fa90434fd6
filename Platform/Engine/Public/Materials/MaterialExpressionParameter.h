// UMaterialExpressionParameter: the base of named scalar and vector parameters.
#pragma once

#include "CoreMinimal.h"
#include "Materials/MaterialExpression.h"

// Gives a node a name that graph searches can match, by overriding the three name methods of
// UMaterialExpression; derived classes add the default value.
UCLASS(abstract)
class ENGINE_API UMaterialExpressionParameter : public UMaterialExpression
{
	GENERATED_BODY()
	DECLARE_CLASS(UMaterialExpressionParameter, UMaterialExpression, CLASS_Abstract, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UMaterialExpressionParameter() = default;
	explicit UMaterialExpressionParameter(const FObjectInitializer& ObjectInitializer) : UMaterialExpression(ObjectInitializer) {}

	// The base answers false and NAME_None and its setter does nothing, so these three overrides
	// belong together.
	bool HasAParameterName() const override { return true; }
	FName GetParameterName() const override { return ParameterName; }
	void SetParameterName(const FName& Name) override { ParameterName = Name; }

	// Nodes left unrenamed share this name, and a lookup by name returns the first match.
	FName ParameterName = FName(TEXT("Param"));
	FName Group;
	int32 SortPriority = 32;
};
