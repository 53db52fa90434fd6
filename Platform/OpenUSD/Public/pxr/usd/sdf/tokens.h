/*
 * Gathers the names of spec fields into one struct of constant tokens, so that code refers to a
 * member instead of repeating a string. Access goes through the pointer that Sdf_GetFieldKeys
 * returns, and the SdfFieldKeys macro wraps that call to read like a global object.
 */
#pragma once

#include "pxr/base/tf/token.h"

PXR_NAMESPACE_OPEN_SCOPE

/** The names of the fields that specs carry, as both layer formats store them. */
struct SdfFieldKeys_Type
{
	// The quoted strings are the stored names. Changing one would make lookups miss fields already
	// saved under the old spelling.
	const TfToken Active{"active"};
	const TfToken ApiSchemas{"apiSchemas"};
	const TfToken AssetInfo{"assetInfo"};
	const TfToken ConnectionPaths{"connectionPaths"};
	const TfToken Custom{"custom"};
	const TfToken CustomData{"customData"};
	const TfToken CustomLayerData{"customLayerData"};
	const TfToken Default{"default"};
	const TfToken DefaultPrim{"defaultPrim"};
	const TfToken Documentation{"documentation"};
	const TfToken Comment{"comment"};
	const TfToken Hidden{"hidden"};
	const TfToken InheritPaths{"inheritPaths"};
	const TfToken Instanceable{"instanceable"};
	const TfToken Kind{"kind"};
	const TfToken Payload{"payload"};
	const TfToken PrimChildren{"primChildren"};
	const TfToken PrimOrder{"primOrder"};
	const TfToken Properties{"properties"};
	const TfToken PropertyOrder{"propertyOrder"};
	const TfToken References{"references"};
	const TfToken Relocates{"relocates"};
	const TfToken Specializes{"specializes"};
	const TfToken Specifier{"specifier"};
	const TfToken SubLayers{"subLayers"};
	const TfToken SubLayerOffsets{"subLayerOffsets"};
	const TfToken TargetPaths{"targetPaths"};
	const TfToken TimeSamples{"timeSamples"};
	const TfToken TypeName{"typeName"};
	const TfToken VariantChildren{"variantChildren"};
	const TfToken VariantSelection{"variantSelection"};
	const TfToken VariantSetChildren{"variantSetChildren"};
	const TfToken VariantSetNames{"variantSetNames"};
	const TfToken Variability{"variability"};
};

// The macro below calls this at each use and spells the namespace from the global scope, so it
// also works in code outside pxr.
USD_API const SdfFieldKeys_Type* Sdf_GetFieldKeys();

PXR_NAMESPACE_CLOSE_SCOPE

// Used as OpenUSD spells it: SdfFieldKeys->Default.
#define SdfFieldKeys ::pxr::Sdf_GetFieldKeys()
