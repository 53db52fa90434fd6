#include "Commands/TeskuRecipeCommands.h"
#include "Modules/ModuleInterface.h"
#include "Modules/ModuleManager.h"

/** The recipes editor module: puts the recipe commands into the command registry at start-up and
 *  holds no state; the commands stay registered for the rest of the process. */
class FTeskuRecipesEditorModule : public IModuleInterface
{
public:
	~FTeskuRecipesEditorModule() override = default;

	void StartupModule() override
	{
		TeskuRecipes::RegisterRecipeCommands();
	}

	void ShutdownModule() override
	{
	}
};

IMPLEMENT_MODULE(FTeskuRecipesEditorModule, TeskuRecipesEditor)
