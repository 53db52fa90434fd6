// Placeholder until the content build lands.
#include "TeskuRecipesContentLibrary.h"

FString UTeskuRecipesContentLibrary::BuildRecipeContent(const FString& SourceDir)
{
	return TEXT("{\"ok\":false,\"assets\":[],\"warnings\":[]}");
}
