// The command groups whose tools are not (all) in this build yet: start-up calls them in their place
// in the order, so a group that gains its tools later needs no change to the module.
#include "TeskuEditorCommands.h"

