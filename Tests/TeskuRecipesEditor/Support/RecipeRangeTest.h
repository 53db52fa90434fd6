// The fixture of the demo range suites: the recipe command fixture with the recipe meshes where the
// content build puts them and what it makes beside them, and lookups of what a level holds.
#pragma once

#include "RecipeCommandsTest.h"

class AActor;
class UWorld;

class FRecipeRangeTest : public FRecipeCommandsTest
{
protected:
	/** The short names of every recipe mesh the range uses. */
	static const TArray<FString>& RecipeMeshNames();

	/**
	 * "SM_Tesku_<Name>" under /Tesku/Recipes/Meshes for each name not in Skip: a 100 cm box centred
	 * on its origin like the engine's basic shapes, saved to disk when bSave so a reloaded map finds them.
	 */
	static void MakeRecipeMeshes(bool bSave, const TArray<FString>& Skip = {});

	/**
	 * What the content build gives the range besides: records on the recipe blocks (glass; wood,
	 * metal and rubber with their densities), the default impact profile and the pane cut into nine
	 * pieces.
	 */
	static void MakeRecipeExtras();

	/** The live actors of the world other than its world settings, in iteration order. */
	static TArray<AActor*> PlacedActors(UWorld* World);

	/** The one actor with the label; null when none or several carry it. */
	static AActor* FindByLabel(UWorld* World, const FString& Label);
};
