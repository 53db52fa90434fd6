// Feeds arbitrary bytes to the binary layer reader; inputs without the magic get it, so the
// fuzzer spends its time past the header check.
#include "Sdf/LayerReaders.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	std::string Bytes(reinterpret_cast<const char*>(Data), Size);
	if (Bytes.compare(0, 8, "PXR-USDC") != 0)
	{
		Bytes = "PXR-USDC" + Bytes;
	}
	pxr::SdfLayerRefPtr Layer = pxr::SdfLayer::CreateAnonymous("fuzz");
	std::string Error;
	pxr::Sdf_ReadCrateLayer(Bytes, *Layer, &Error);
	return 0;
}
