// SPanel: a widget that lays out any number of slots (boxes, grids, overlays).
#pragma once

#include "CoreMinimal.h"
#include "Widgets/SWidget.h"

class SLATECORE_API SPanel : public SWidget
{
};
