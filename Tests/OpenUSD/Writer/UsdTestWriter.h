#pragma once

#include "pxr/usd/sdf/layer.h"

#include <string>
#include <utility>
#include <vector>

// Writes layers and packages for tests, fuzz seeds and the benchmark; never part of the reader.
namespace UsdTestWriter
{
	struct FCrateOptions
	{
		// Integer and float arrays of 16 or more elements are stored compressed.
		bool bCompressArrays = true;
	};

	/** The layer as a binary crate layer (version 0.8.0). */
	std::string WriteCrate(const pxr::SdfLayer& Layer, const FCrateOptions& Options = FCrateOptions());

	/** Parses .usda text into a layer; null with the parse error in *OutError. */
	pxr::SdfLayerRefPtr ParseText(const std::string& Text, std::string* OutError = nullptr);

	/** The same scene as binary: the text parsed, then written as a crate layer. */
	std::string TextToCrate(const std::string& Text);

	struct FZipEntry
	{
		std::string Name;
		std::string Data;
	};

	struct FZipOptions
	{
		// Pads each entry's data to a 64-byte boundary, as packages require.
		bool bAlign = true;
		// Marks every entry as deflated (the data stays as given), to test refusal.
		bool bMarkCompressed = false;
	};

	/** A zip archive of stored entries, in the given order (the first is a package's root layer). */
	std::string WriteZip(const std::vector<FZipEntry>& Entries, const FZipOptions& Options = FZipOptions());

	/** Encodes integers with the binary layer's integer coding (before LZ4). */
	std::string EncodeInts32(const std::vector<int32_t>& Values);
	/** Wraps bytes in the binary layer's LZ4 framing (one chunk). */
	std::string Compress(const std::string& Bytes);

	bool WriteFile(const std::string& Path, const std::string& Bytes);
}
