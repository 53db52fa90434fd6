// Test support of the demo range: recipe meshes where the content build puts them, made from the
// engine's basic shapes, and lookups of what a populated world holds.
#pragma once

#include "CoreMinimal.h"
#include "Math/Vector.h"

class AActor;
class UStaticMesh;
class UWorld;

namespace RecipeRangeTesting
{
	/** The short names of every recipe mesh the range uses. */
	const TArray<FString>& RecipeMeshNames();

	/** A built box mesh of the size with its corner at Min and box collision; its package dirty, not saved. */
	UStaticMesh* NewBoxMesh(const FString& PackageName, const FVector3f& Min, const FVector3f& Size);

	/**
	 * "SM_Tesku_<Name>" under /Tesku/Recipes/Meshes for each name not in Skip: a 100 cm box centred
	 * on its origin like the engine's basic shapes, saved to disk when bSave so a reloaded map finds them.
	 */
	void MakeRecipeMeshes(bool bSave, const TArray<FString>& Skip = {});

	/**
	 * What the content build gives the range: records on the recipe blocks (glass; wood, metal and
	 * rubber with their densities), the default impact profile (glass breaks at 250 cm/s, ceramic
	 * at 500, stone at 900, metal never) and the pane's geometry collection of nine pieces.
	 */
	void MakeRecipeExtras();

	/** The live actors of the world other than its world settings, in iteration order. */
	TArray<AActor*> PlacedActors(UWorld* World);

	/** The one actor with the label; null when none or several carry it. */
	AActor* FindByLabel(UWorld* World, const FString& Label);
}
