/*
 * Registers UEditorSubsystem, the base class of the editor's subsystems.
 */
#include "Subsystems/EditorSubsystem.h"

IMPLEMENT_CLASS(UEditorSubsystem)
