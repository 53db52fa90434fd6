// UMaterialExpressionTextureCoordinate: the mesh's UV channel CoordinateIndex, tiled.
#pragma once

#include "CoreMinimal.h"
#include "Materials/MaterialExpression.h"

// Describes which UV channel to read and how to scale it, using plain fields only; with no inputs,
// the node is a leaf of the graph.
UCLASS()
class ENGINE_API UMaterialExpressionTextureCoordinate : public UMaterialExpression
{
	GENERATED_BODY()
	DECLARE_CLASS(UMaterialExpressionTextureCoordinate, UMaterialExpression, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UMaterialExpressionTextureCoordinate() = default;
	explicit UMaterialExpressionTextureCoordinate(const FObjectInitializer& ObjectInitializer) : UMaterialExpression(ObjectInitializer) {}

	int32 CoordinateIndex = 0;
	// Tiling of 1 keeps the UVs as they are; UTiling 2 with VTiling 1 repeats a wrapping texture
	// twice along U.
	float UTiling = 1.0f;
	float VTiling = 1.0f;
	bool UnMirrorU = false;
	bool UnMirrorV = false;
};
