// Knob of the editor's subsystems for tests: a subsystem class the editor answers none for, as
// in an editor that does not have it.
#pragma once

#include "CoreMinimal.h"

class UClass;

namespace UE::Testing
{
	/** While set, GEditor->GetEditorSubsystem of that class (or a subclass) gives null. */
	UNREALED_API void SetEditorSubsystemUnavailable(UClass* SubsystemClass, bool bUnavailable);
	/** Every subsystem available again. */
	UNREALED_API void ResetEditorSubsystemAvailability();
}
