// Placeholder until the range lands.
#include "TeskuRecipesContentLibrary.h"

void UTeskuRecipesContentLibrary::PopulateRange(UWorld* World, TArray<FString>& Warnings, bool bPluginBlocks)
{
}
