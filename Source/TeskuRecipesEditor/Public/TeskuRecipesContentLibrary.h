// UTeskuRecipesContentLibrary: the recipes' template content under /Tesku/Recipes: its root, the
// range map, the content build from a source folder, the range population and the recipe meshes.
#pragma once

#include "CoreMinimal.h"
#include "Kismet/BlueprintFunctionLibrary.h"

class UStaticMesh;
class UWorld;

UCLASS(meta = (ToolTip = "Builds the recipes' template content in Root from the source files that the build script synthesises."))
class TESKURECIPESEDITOR_API UTeskuRecipesContentLibrary : public UBlueprintFunctionLibrary
{
	GENERATED_BODY()
	DECLARE_CLASS(UTeskuRecipesContentLibrary, UBlueprintFunctionLibrary, CLASS_None, CASTCLASS_None, TEXT("/Script/TeskuRecipesEditor"),
		TESKURECIPESEDITOR_API)

public:
	UTeskuRecipesContentLibrary() = default;
	explicit UTeskuRecipesContentLibrary(const FObjectInitializer& ObjectInitializer) : UBlueprintFunctionLibrary(ObjectInitializer) {}

	/** The content root of every recipe asset. */
	static constexpr const TCHAR* Root = TEXT("/Tesku/Recipes");
	/** The package of the range map. */
	static constexpr const TCHAR* RangeMap = TEXT("/Tesku/Recipes/Maps/Tesku_Range");

	/** Builds everything from SourceDir (manifest.json, sounds/, decals/) and answers the JSON report {map, ok, assets, warnings}. */
	UFUNCTION(BlueprintCallable, Category = "Tesku|Recipes")
	static FString BuildRecipeContent(const FString& SourceDir);

	/** Fills World with the demo range; problems are appended to Warnings. Nothing happens for a null world. */
	static void PopulateRange(UWorld* World, TArray<FString>& Warnings, bool bPluginBlocks);

	/** The recipe mesh "SM_Tesku_<Name>" under Root/Meshes, loaded quietly; null when the content was never built. */
	static UStaticMesh* LoadRecipeMesh(const TCHAR* Name);
};
