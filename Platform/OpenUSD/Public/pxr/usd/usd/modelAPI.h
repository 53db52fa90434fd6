#pragma once

#include "pxr/usd/usd/schemaBase.h"

PXR_NAMESPACE_OPEN_SCOPE

/** A prim's model kind ("component", "assembly", ...), kept in its "kind" metadata. */
class UsdModelAPI : public UsdSchemaBase
{
public:
	using UsdSchemaBase::UsdSchemaBase;

	/** The authored kind; false when none is authored. */
	USD_API bool GetKind(TfToken* OutKind) const;
	/** Writes the kind into the stage's edit target. */
	USD_API bool SetKind(const TfToken& Kind) const;
	USD_API bool IsModel() const;
	USD_API bool IsGroup() const;
};

PXR_NAMESPACE_CLOSE_SCOPE
