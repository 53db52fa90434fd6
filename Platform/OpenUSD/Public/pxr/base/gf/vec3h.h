#pragma once

// GfVec3h is one instance of the fixed-size vector template.
#include "pxr/base/gf/vec.h"
