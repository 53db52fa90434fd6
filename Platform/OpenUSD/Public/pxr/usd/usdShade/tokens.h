/*
 * Holds the shading names as ready-made tokens in one constant struct. UsdShadeTokens is a macro
 * for a function call, so each use, default arguments included, asks for the pointer again.
 */
#pragma once

#include "pxr/base/tf/token.h"

PXR_NAMESPACE_OPEN_SCOPE

struct UsdShadeTokens_Type
{
	const TfToken allPurpose{""};
	const TfToken preview{"preview"};
	const TfToken full{"full"};
	const TfToken universalRenderContext{""};
	const TfToken surface{"surface"};
	const TfToken displacement{"displacement"};
	const TfToken volume{"volume"};
	const TfToken materialBinding{"material:binding"};
	const TfToken bindMaterialAs{"bindMaterialAs"};
	const TfToken strongerThanDescendants{"strongerThanDescendants"};
	const TfToken weakerThanDescendants{"weakerThanDescendants"};
	const TfToken infoId{"info:id"};
	const TfToken infoImplementationSource{"info:implementationSource"};
	/* These two end in a colon because they are prefixes: outputs followed by surface gives
	   "outputs:surface". */
	const TfToken inputs{"inputs:"};
	const TfToken outputs{"outputs:"};
};

USD_API const UsdShadeTokens_Type* UsdShade_GetTokens();

/** Whether a shading attribute is an input or an output. */
enum class UsdShadeAttributeType
{
	/* Comes first, so a value-initialised type is Invalid rather than Input. */
	Invalid,
	Input,
	Output
};

PXR_NAMESPACE_CLOSE_SCOPE

#define UsdShadeTokens ::pxr::UsdShade_GetTokens()
