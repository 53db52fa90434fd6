#pragma once

#include "pxr/base/vt/value.h"
#include "pxr/usd/usd/stage.h"

#include <string>

/** A value as readable text ("(1, 2, 3)", "[a, b]", "{k: v}"), for comparing stages. */
std::string UsdValueText(const pxr::VtValue& Value);

/** Every prim of a stage with its flags, metadata and properties, one line each. */
std::string UsdStageDump(const pxr::UsdStageRefPtr& Stage);
