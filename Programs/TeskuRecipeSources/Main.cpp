// TeskuRecipeSources DIR: writes the recipe content's source folder (sounds/, decals/,
// manifest.json) into DIR; `UnrealEditor-Cmd -run=TeskuBuildRecipeContent source=DIR` then builds
// the plug-in's /Tesku/Recipes content from it.
#include "CoreMinimal.h"

#include "HAL/FileManager.h"
#include "Misc/Paths.h"
#include "RecipeSourceFolder.h"

int main(int ArgC, char** ArgV)
{
	if (ArgC != 2)
	{
		UE_LOG(LogCore, Error, TEXT("Usage: TeskuRecipeSources DIR"));
		return 2;
	}
	const FString Folder = FPaths::ConvertRelativePathToFull(FString(UTF8_TO_TCHAR(ArgV[1])));
	// Only what this program writes is cleared, so a file left from an earlier run cannot reach the content.
	IFileManager::Get().DeleteDirectory(*(Folder / TEXT("sounds")), false, true);
	IFileManager::Get().DeleteDirectory(*(Folder / TEXT("decals")), false, true);
	IFileManager::Get().Delete(*(Folder / TEXT("manifest.json")));
	if (!IFileManager::Get().MakeDirectory(*Folder, true))
	{
		UE_LOG(LogCore, Error, TEXT("Could not make %s"), *Folder);
		return 1;
	}
	if (!RecipeSources::WriteSourceFolder(Folder)) { return 1; }
	UE_LOG(LogCore, Display, TEXT("Wrote the recipe sources to %s"), *Folder);
	return 0;
}
