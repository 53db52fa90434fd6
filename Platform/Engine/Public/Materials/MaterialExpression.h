// UMaterialExpression: one node of a material's graph: its place in the editor, its inputs (links to
// other nodes' outputs) and its outputs. Nodes live inside their material and are saved with it.
#pragma once

#include "CoreMinimal.h"
#include "Misc/Guid.h"
#include "Materials/MaterialExpressionIO.h"
#include "UObject/Object.h"

class UMaterial;
class UTexture;

UCLASS(abstract)
class ENGINE_API UMaterialExpression : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UMaterialExpression, UObject, CLASS_Abstract, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UMaterialExpression();
	explicit UMaterialExpression(const FObjectInitializer& ObjectInitializer);

	/** The node's inputs, in the order the editor shows them. */
	virtual TArray<FExpressionInput*> GetInputs() { return {}; }
	TArray<const FExpressionInput*> GetInputs() const;
	FExpressionInput* GetInput(int32 InputIndex);
	/** The input's name as links address it ("A", "Coordinates", "True"). */
	virtual FName GetInputName(int32 InputIndex) const { return NAME_None; }
	TArray<FExpressionOutput>& GetOutputs() { return Outputs; }
	const TArray<FExpressionOutput>& GetOutputs() const { return Outputs; }

	/** True for parameter nodes, which have a name instances can override. */
	virtual bool HasAParameterName() const { return false; }
	virtual FName GetParameterName() const { return NAME_None; }
	virtual void SetParameterName(const FName& Name) {}
	/** The texture the node samples or hands on; null for other nodes. */
	virtual UTexture* GetReferencedTexture() const { return nullptr; }

	int32 MaterialExpressionEditorX = 0;
	int32 MaterialExpressionEditorY = 0;
	/** The material the node belongs to. */
	UMaterial* Material = nullptr;
	FString Desc;
	/** The node's identity; parameters report it with their names. */
	FGuid MaterialExpressionGuid;

protected:
	TArray<FExpressionOutput> Outputs;
};
