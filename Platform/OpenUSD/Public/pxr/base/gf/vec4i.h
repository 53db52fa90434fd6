#pragma once

// GfVec4i is one instance of the fixed-size vector template.
#include "pxr/base/gf/vec.h"
