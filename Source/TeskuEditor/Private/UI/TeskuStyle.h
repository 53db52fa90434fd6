// FTeskuStyle: the plug-in's style set "TeskuStyle" (tab and toolbar icons, the action icons and the
// status and accent colours), registered with the Slate style registry for the module's life.
#pragma once

#include "CoreMinimal.h"

class ISlateStyle;

class TESKUEDITOR_API FTeskuStyle
{
public:
	/** Builds and registers the set when it does not exist yet. */
	static void Create();
	/** Unregisters and drops the set when it exists. */
	static void Shutdown();
	/** The registered set; asserts that Create ran. */
	static const ISlateStyle& Get();
	static bool IsCreated();
	static FName GetStyleSetName();
};
