#pragma once

// GfMatrix2d is one instance of the square matrix template.
#include "pxr/base/gf/matrix.h"
