/*
 * Declares the stage types ahead of their definitions; all three stage pointer aliases, the weak
 * one included, are owning shared pointers.
 */
#pragma once

#include "pxr/pxr.h"

#include <memory>

PXR_NAMESPACE_OPEN_SCOPE

class UsdStage;
using UsdStageRefPtr = std::shared_ptr<UsdStage>;
using UsdStagePtr = std::shared_ptr<UsdStage>;
using UsdStageWeakPtr = std::shared_ptr<UsdStage>;

struct Usd_StageCore;
struct Usd_PrimData;

PXR_NAMESPACE_CLOSE_SCOPE
