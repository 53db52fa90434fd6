#pragma once

#include "pxr/usd/usd/editTarget.h"
#include "pxr/usd/usd/stage.h"

PXR_NAMESPACE_OPEN_SCOPE

/** Sets a stage's edit target for its own lifetime, then puts the previous one back. */
class UsdEditContext
{
public:
	USD_API UsdEditContext(const UsdStagePtr& InStage, const UsdEditTarget& Target);
	USD_API ~UsdEditContext();
	UsdEditContext(const UsdEditContext&) = delete;
	UsdEditContext& operator=(const UsdEditContext&) = delete;

private:
	UsdStagePtr Stage;
	UsdEditTarget Previous;
};

PXR_NAMESPACE_CLOSE_SCOPE
