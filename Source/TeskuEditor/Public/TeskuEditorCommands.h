// FTeskuEditorCommands: the registrars of the editor module's command groups, called once from the
// module's start-up.
#pragma once

#include "CoreMinimal.h"

struct TESKUEDITOR_API FTeskuEditorCommands
{
	/** The agent control tools (actors and levels, assets, materials, viewport, lighting, modelling,
	 *  the interface locate tools) and open_tesku_tab. A second call registers nothing. */
	static void RegisterControl();
};
