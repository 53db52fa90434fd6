/*
 * Gives typed access to a prim used as a shading node: its id, its inputs and its outputs. The
 * object converts to a connectable view and back by passing the prim alone, so no other state is
 * carried across.
 */
#pragma once

#include "pxr/usd/usd/schemaBase.h"
#include "pxr/usd/usdShade/connectableAPI.h"
#include "pxr/usd/usdShade/input.h"

#include <vector>

PXR_NAMESPACE_OPEN_SCOPE

/** A shading node, identified by its "info:id" ("UsdPreviewSurface", "UsdUVTexture"). */
class UsdShadeShader : public UsdTyped
{
public:
	using UsdTyped::UsdTyped;
	USD_TYPED_SCHEMA(UsdShadeShader, "Shader")
	explicit UsdShadeShader(const UsdShadeConnectableAPI& Connectable) : UsdTyped(Connectable.GetPrim()) {}

	/* Gives the attribute itself, where GetShaderId gives the token stored for it. */
	UsdAttribute GetIdAttr() const { return Attr("info:id"); }
	UsdAttribute GetImplementationSourceAttr() const { return Attr("info:implementationSource"); }
	/** The shader's id; false when none is authored. */
	USD_API bool GetShaderId(TfToken* OutId) const;
	USD_API UsdShadeInput GetInput(const TfToken& Name) const;
	USD_API std::vector<UsdShadeInput> GetInputs() const;
	USD_API UsdShadeOutput GetOutput(const TfToken& Name) const;
	USD_API std::vector<UsdShadeOutput> GetOutputs() const;
	UsdShadeConnectableAPI ConnectableAPI() const { return UsdShadeConnectableAPI(Prim); }
};

PXR_NAMESPACE_CLOSE_SCOPE
