// Placeholder until the material builders land.
#include "Content/Materials/TeskuRecipeMaterials.h"

#include "Content/TeskuRecipeBuild.h"

namespace TeskuRecipeContent
{
	void MakeDebrisContent(FTeskuRecipeBuild& Build) {}
	void MakeRangeMaterials(FTeskuRecipeBuild& Build) {}
	void MakeRecipeMeshes(FTeskuRecipeBuild& Build) {}
	UMaterial* MakeDefaultDecalMaterial(FTeskuRecipeBuild& Build, const FJsonObject& DefaultRow) { return nullptr; }
	UMaterialInstanceConstant* MakeRowDecal(FTeskuRecipeBuild& Build, const FJsonObject& Row, const FString& RowName) { return nullptr; }
}
