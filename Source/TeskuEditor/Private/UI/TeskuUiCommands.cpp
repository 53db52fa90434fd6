// The keyboard commands are not in this build yet: the set stays unregistered and binds nothing.
#include "UI/TeskuUiCommands.h"

void FTeskuUiCommands::Register() {}
void FTeskuUiCommands::Unregister() {}
bool FTeskuUiCommands::IsRegistered() { return false; }
void BindLevelEditorCommands() {}
void UnbindLevelEditorCommands() {}
