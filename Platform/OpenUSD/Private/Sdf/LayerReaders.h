#pragma once

#include "pxr/usd/sdf/layer.h"

#include <string>
#include <string_view>

PXR_NAMESPACE_OPEN_SCOPE

// A layer larger than this is refused before it is parsed.
constexpr uint64_t SdfMaxLayerBytes = 1ull << 30;
// A layer declaring more prims than this is refused as soon as the reader meets the one past it,
// before the rest is read: each prim costs memory, and a package of the service holds a few.
constexpr size_t SdfMaxLayerPrims = 1u << 18;

USD_API bool Sdf_IsTextLayer(std::string_view Bytes);
USD_API bool Sdf_IsCrateLayer(std::string_view Bytes);
USD_API bool Sdf_IsZipArchive(std::string_view Bytes);

/** Parses .usda text into an empty layer; false with an error text naming the line. */
USD_API bool Sdf_ReadTextLayer(std::string_view Text, SdfLayer& Layer, std::string* OutError);
/** Reads a binary crate layer into an empty layer; false with an error text. */
USD_API bool Sdf_ReadCrateLayer(std::string_view Bytes, SdfLayer& Layer, std::string* OutError);

/** Reads a layer of either format, told by its first bytes; null with an error text. */
USD_API SdfLayerRefPtr Sdf_ReadLayerBytes(std::string_view Bytes, const std::string& Identifier,
	const std::string& RealPath, const std::string& AnchorPath, std::shared_ptr<const Ar_Package> Package,
	std::string* OutError);

PXR_NAMESPACE_CLOSE_SCOPE
