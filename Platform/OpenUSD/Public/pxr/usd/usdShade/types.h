#pragma once

// UsdShadeAttributeType lives with the shading tokens.
#include "pxr/usd/usdShade/tokens.h"
