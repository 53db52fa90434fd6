// Feeds arbitrary bytes to the text layer reader.
#include "Sdf/LayerReaders.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	pxr::SdfLayerRefPtr Layer = pxr::SdfLayer::CreateAnonymous("fuzz");
	std::string Error;
	pxr::Sdf_ReadTextLayer(std::string_view(reinterpret_cast<const char*>(Data), Size), *Layer, &Error);
	return 0;
}
