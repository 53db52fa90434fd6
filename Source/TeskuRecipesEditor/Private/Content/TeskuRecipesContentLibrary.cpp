/*
 * Registers the content library class with its tooltip and loads recipe meshes by their short
 * name.
 */
#include "TeskuRecipesContentLibrary.h"

#include "Engine/StaticMesh.h"
#include "UObject/UObjectGlobals.h"

IMPLEMENT_CLASS(UTeskuRecipesContentLibrary,
	Class.Meta(TEXT("ToolTip"), TEXT("Builds the recipes' template content in Root from the source files that the build script synthesises: sound waves "
		"and sound cues (random variation and pitch), bullet-hole decal textures and materials, Niagara effects from the engine's lightweight "
		"templates, water and range materials, floor tiles and material blocks tagged with material classes, the default impact profile and the "
		"range map."));
)

UStaticMesh* UTeskuRecipesContentLibrary::LoadRecipeMesh(const TCHAR* Name)
{
	const FString Path = FString::Printf(TEXT("%s/Meshes/SM_Tesku_%s.SM_Tesku_%s"), Root, Name, Name);
	// The quiet flags keep a missing mesh out of the log, so the caller must handle null;
	// "Block_Glass" looks for SM_Tesku_Block_Glass.
	return LoadObject<UStaticMesh>(nullptr, *Path, nullptr, LOAD_NoWarn | LOAD_Quiet);
}
