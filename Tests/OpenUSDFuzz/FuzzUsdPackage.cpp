// Feeds arbitrary bytes to the package reader, then reads every layer entry it accepts.
#include "Ar/Package.h"
#include "Sdf/LayerReaders.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	auto Bytes = std::make_shared<const std::string>(reinterpret_cast<const char*>(Data), Size);
	std::string Error;
	std::shared_ptr<const pxr::Ar_Package> Package = pxr::Ar_Package::FromBytes(Bytes, &Error);
	if (!Package)
	{
		return 0;
	}
	for (const pxr::Ar_Package::Entry& Entry : Package->GetEntries())
	{
		pxr::Sdf_ReadLayerBytes(Package->GetData(Entry), "fuzz.usdz[" + Entry.Name + "]", std::string(), std::string(), Package, &Error);
	}
	return 0;
}
