// The three recipe commands of the registry and their handlers.
#pragma once

#include "CoreMinimal.h"
#include "Commands/TeskuCommand.h"

namespace TeskuRecipes
{
	/** Registers recipes_apply, make_breakable and recipes_demo, once per process. */
	void RegisterRecipeCommands();

	/** "collision_sound", "buoyancy", "footstep", "breakable": the recipe names, in that order. */
	const TArray<FString>& RecipeComponentNames();

	FTeskuCommandResult HandleRecipesApply(const TSharedPtr<FJsonObject>& Params);
	FTeskuCommandResult HandleMakeBreakable(const TSharedPtr<FJsonObject>& Params);
	FTeskuCommandResult HandleRecipesDemo(const TSharedPtr<FJsonObject>& Params);
}
