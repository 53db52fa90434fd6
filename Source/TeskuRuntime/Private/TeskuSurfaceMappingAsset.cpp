#include "TeskuSurfaceMappingAsset.h"

IMPLEMENT_CLASS(UTeskuSurfaceMappingAsset,
	Class.Meta(TEXT("ToolTip"), TEXT("Maps the service's material classes to this project's physical surface types or shared physical materials."));
)
