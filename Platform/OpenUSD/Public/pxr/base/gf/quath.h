#pragma once

// GfQuath is one instance of the quaternion template.
#include "pxr/base/gf/quat.h"
