#pragma once

#include "pxr/usd/usd/schemaBase.h"
#include "pxr/usd/usdShade/input.h"
#include "pxr/usd/usdShade/shader.h"
#include "pxr/usd/usdShade/tokens.h"

PXR_NAMESPACE_OPEN_SCOPE

/** A group of shaders with outputs of its own. */
class UsdShadeNodeGraph : public UsdTyped
{
public:
	using UsdTyped::UsdTyped;
	USD_TYPED_SCHEMA(UsdShadeNodeGraph, "NodeGraph")
	USD_API UsdShadeOutput GetOutput(const TfToken& Name) const;
	USD_API UsdShadeInput GetInput(const TfToken& Name) const;
};

/** A material: its "outputs:surface" (or "outputs:<context>:surface") leads to the surface shader. */
class UsdShadeMaterial : public UsdShadeNodeGraph
{
public:
	using UsdShadeNodeGraph::UsdShadeNodeGraph;
	USD_TYPED_SCHEMA(UsdShadeMaterial, "Material")

	USD_API UsdShadeOutput GetSurfaceOutput(const TfToken& RenderContext = UsdShadeTokens->universalRenderContext) const;
	/**
	 * The shader behind the surface output of the first render context that has one (the
	 * universal one is tried last), following connections through node graphs.
	 */
	USD_API UsdShadeShader ComputeSurfaceSource(const TfTokenVector& ContextVector = {UsdShadeTokens->universalRenderContext},
		TfToken* OutSourceName = nullptr, UsdShadeAttributeType* OutSourceType = nullptr) const;
	UsdShadeShader ComputeSurfaceSource(const TfToken& RenderContext, TfToken* OutSourceName = nullptr,
		UsdShadeAttributeType* OutSourceType = nullptr) const
	{
		return ComputeSurfaceSource(TfTokenVector{RenderContext}, OutSourceName, OutSourceType);
	}
};

PXR_NAMESPACE_CLOSE_SCOPE
