// How the plug-in's recipe content is made, for the messages that find it missing.
#pragma once

#include "CoreMinimal.h"

namespace TeskuRecipeContent
{
	/** The commandlet that builds the content, and the script that runs it (the build runs that script too). */
	inline const TCHAR* BuildCommand() { return TEXT("the TeskuBuildRecipeContent commandlet (Scripts/recipe-content.sh)"); }
}
