#pragma once

// The stage mass unit lives with the physics tokens.
#include "pxr/usd/usdPhysics/tokens.h"
