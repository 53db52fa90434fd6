#pragma once

// GfVec2f is one instance of the fixed-size vector template.
#include "pxr/base/gf/vec.h"
