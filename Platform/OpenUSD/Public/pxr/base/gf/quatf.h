#pragma once

// GfQuatf is one instance of the quaternion template.
#include "pxr/base/gf/quat.h"
