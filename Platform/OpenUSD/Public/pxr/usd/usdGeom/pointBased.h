#pragma once

// The geometry schema chain lives with UsdGeomMesh.
#include "pxr/usd/usdGeom/mesh.h"
