#pragma once

// GfQuatd is one instance of the quaternion template.
#include "pxr/base/gf/quat.h"
