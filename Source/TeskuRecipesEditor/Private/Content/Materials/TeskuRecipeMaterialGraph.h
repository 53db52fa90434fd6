// The small steps the recipe materials' graphs are made of: parameter nodes feeding an input, and
// the compile, notification and registration that finish a material.
#pragma once

#include "CoreMinimal.h"
#include "Materials/MaterialEnums.h"

struct FTeskuRecipeBuild;
class UMaterial;
class UMaterialExpression;

namespace TeskuRecipeContent
{
	/** A scalar parameter node at the editor position feeding the material's input; null when the node could not be made. */
	UMaterialExpression* AddScalarParameter(UMaterial* Material, const TCHAR* Name, float Value, int32 X, int32 Y, EMaterialProperty Property);
	/** A vector parameter node at the editor position feeding the material's input; null when the node could not be made. */
	UMaterialExpression* AddVectorParameter(UMaterial* Material, const TCHAR* Name, const FLinearColor& Value, int32 X, int32 Y, EMaterialProperty Property);
	/** Recompiles the material, notifies it of the edit and registers it with the build. */
	void FinishMaterial(UMaterial* Material, FTeskuRecipeBuild& Build);
}
