#pragma once

// UsdGeomXform lives with UsdGeomXformable.
#include "pxr/usd/usdGeom/xformable.h"
