// Placeholder until the recipes land.
#include "Commands/TeskuRecipeApply.h"

namespace TeskuRecipes
{
	TSharedRef<FJsonObject> ApplyRecipes(AActor* Actor, const FTeskuRecipeApplyOptions& Options, TArray<FString>& Warnings)
	{
		return MakeShared<FJsonObject>();
	}
}
