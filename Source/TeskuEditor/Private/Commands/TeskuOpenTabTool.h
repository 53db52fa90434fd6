// The handler of open_tesku_tab.
#pragma once

#include "Commands/TeskuCommand.h"
#include "CoreMinimal.h"

namespace TeskuOpenTabTool
{
	FTeskuCommandResult OpenTeskuTab(const TSharedPtr<FJsonObject>& Params);
}
