// The command groups whose tools are not (all) in this build yet: start-up calls them in their place
// in the order, so a group that gains its tools later needs no change to the module.
#include "TeskuEditorCommands.h"

#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuLibraryTools.h"

void FTeskuEditorCommands::RegisterLibrary()
{
	// A second registration adds nothing.
	if (FTeskuCommandRegistry::Get().Contains(FName(TEXT("list_tesku_assets")))) { return; }
	TeskuLibraryTools::RegisterImportedAssets();
}
void FTeskuEditorCommands::RegisterSimInfo() {}
void FTeskuEditorCommands::RegisterTexture() {}
void FTeskuEditorCommands::RegisterSimReadyPolish() {}
void FTeskuEditorCommands::RegisterBlockouts() {}
void FTeskuEditorCommands::RegisterParentMaterial() {}
void FTeskuEditorCommands::RegisterBatches() {}
void FTeskuEditorCommands::RegisterSearch() {}
void FTeskuEditorCommands::RegisterLooks() {}
