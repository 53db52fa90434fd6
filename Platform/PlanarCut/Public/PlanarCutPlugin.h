// The planar cut module.
#pragma once

#include "CoreMinimal.h"
#include "Modules/ModuleInterface.h"

class PLANARCUT_API IPlanarCut : public IModuleInterface
{
};
