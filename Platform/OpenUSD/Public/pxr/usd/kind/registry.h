#pragma once

#include "pxr/base/tf/token.h"

PXR_NAMESPACE_OPEN_SCOPE

/** The model kinds. */
struct KindTokens_Type
{
	const TfToken model{"model"};
	const TfToken component{"component"};
	const TfToken group{"group"};
	const TfToken assembly{"assembly"};
	const TfToken subcomponent{"subcomponent"};
};

USD_API const KindTokens_Type* Kind_GetTokens();

/** The kind hierarchy: assembly is a group is a model; component is a model. */
class KindRegistry
{
public:
	USD_API static bool IsA(const TfToken& Kind, const TfToken& BaseKind);
	USD_API static bool HasKind(const TfToken& Kind);
};

PXR_NAMESPACE_CLOSE_SCOPE

#define KindTokens ::pxr::Kind_GetTokens()
