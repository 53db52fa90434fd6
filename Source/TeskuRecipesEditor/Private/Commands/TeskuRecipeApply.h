// ApplyRecipes: gives one actor its recipe components; shared by recipes_apply and recipes_demo.
#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"

class AActor;
class UTeskuImpactProfile;

/** The options of one apply. */
struct FTeskuRecipeApplyOptions
{
	/** Recipe names to add, in order, compared without case and reported as given. */
	TArray<FString> Components;
	/** Choose the recipes per actor (Components is empty). */
	bool bAutoChoose = true;
	/** Switch the root to simulated physics where collision sound or buoyancy needs it. */
	bool bSimulate = true;
	/** The profile put on the components; null leaves a component's own profile. */
	UTeskuImpactProfile* Profile = nullptr;
	/** Voronoi cells of a geometry collection cut now. */
	int32 Pieces = 12;
};

namespace TeskuRecipes
{
	/** Adds the recipes to the actor and answers its entry; what cannot be done becomes a "skipped" text or a warning. */
	TSharedRef<FJsonObject> ApplyRecipes(AActor* Actor, const FTeskuRecipeApplyOptions& Options, TArray<FString>& Warnings);
}
