#pragma once

// UsdShadeOutput lives with UsdShadeInput.
#include "pxr/usd/usdShade/input.h"
