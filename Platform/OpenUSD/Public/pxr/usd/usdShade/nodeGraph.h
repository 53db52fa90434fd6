#pragma once

// UsdShadeNodeGraph lives with UsdShadeMaterial.
#include "pxr/usd/usdShade/material.h"
