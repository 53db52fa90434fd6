// Placeholder until the demo range lands.
#include "Commands/TeskuRecipeCommands.h"

namespace TeskuRecipes
{
	FTeskuCommandResult HandleRecipesDemo(const TSharedPtr<FJsonObject>& Params)
	{
		return MakeError(FTeskuError::Service(TEXT("The recipes range is not available."), TEXT("no_content")));
	}
}
