#pragma once

// UsdGeomScope lives with UsdGeomXformable.
#include "pxr/usd/usdGeom/xformable.h"
