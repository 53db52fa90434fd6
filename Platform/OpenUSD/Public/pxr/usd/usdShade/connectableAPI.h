#pragma once

#include "pxr/usd/usd/schemaBase.h"
#include "pxr/usd/usdShade/input.h"

PXR_NAMESPACE_OPEN_SCOPE

/** A prim that shading connections can point at: a shader, a node graph or a material. */
class UsdShadeConnectableAPI : public UsdSchemaBase
{
public:
	using UsdSchemaBase::UsdSchemaBase;

	/**
	 * The first connection of a shading attribute: the connected prim, the source's name without
	 * "inputs:" or "outputs:", and whether it is an input or an output. False when unconnected or
	 * when the connected prim does not exist.
	 */
	USD_API static bool GetConnectedSource(const UsdAttribute& ShadingAttribute, UsdShadeConnectableAPI* OutSource,
		TfToken* OutSourceName, UsdShadeAttributeType* OutSourceType);
	static bool GetConnectedSource(const UsdShadeInput& Input, UsdShadeConnectableAPI* OutSource, TfToken* OutSourceName,
		UsdShadeAttributeType* OutSourceType)
	{
		return GetConnectedSource(Input.GetAttr(), OutSource, OutSourceName, OutSourceType);
	}
	static bool GetConnectedSource(const UsdShadeOutput& Output, UsdShadeConnectableAPI* OutSource, TfToken* OutSourceName,
		UsdShadeAttributeType* OutSourceType)
	{
		return GetConnectedSource(Output.GetAttr(), OutSource, OutSourceName, OutSourceType);
	}
	USD_API static bool HasConnectedSource(const UsdAttribute& ShadingAttribute);

	USD_API UsdShadeInput GetInput(const TfToken& Name) const;
	USD_API UsdShadeOutput GetOutput(const TfToken& Name) const;

protected:
	USD_API bool IsCompatible() const override;
};

PXR_NAMESPACE_CLOSE_SCOPE
