#pragma once

#include "pxr/usd/sdf/layer.h"

#include <map>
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

	/**
	 * Time samples of an attribute, held in its "timeSamples" field: both writers write them,
	 * though both readers read only the default time and drop them.
	 */
	using FTimeSampleMap = std::map<double, pxr::VtValue>;

	/**
	 * The layer as .usda text that the text reader reads back into the same specs and fields.
	 * Children, properties, variant sets and variants follow the order their parent lists; specs
	 * a parent does not list come after, in path order, and listed names without a spec are
	 * left out (the text form cannot tell either apart). Fields at their fallback that the text
	 * cannot spell (custom = false, varying) are left out too. Empty with a posted error when the
	 * layer holds what the text form cannot say (an asset path holding "@@@", a value unlike its
	 * declared type, a list edit of a field that has no list syntax).
	 */
	std::string WriteText(const pxr::SdfLayer& Layer);

	/** A value as the text layer writes it: (1, 2.5, 3), ["a", "b"]; its type name in <> when it has no text form. */
	std::string ValueText(const pxr::VtValue& Value);

	/** Reads a binary crate layer held in memory; null with the reader's error in *OutError. */
	pxr::SdfLayerRefPtr ReadCrate(const std::string& Bytes, std::string* OutError = nullptr);

	/** The text parsed and written back by the text writer; empty when either step fails. */
	std::string TextToText(const std::string& Text);

	/** A binary layer read and written as text; empty when either step fails. */
	std::string CrateToText(const std::string& Bytes);

	/**
	 * How two layers differ, spec by spec and field by field (values compared exactly, NaN equal
	 * to NaN), one line per difference; empty when they hold the same specs and fields.
	 */
	std::string DiffLayers(const pxr::SdfLayer& Expected, const pxr::SdfLayer& Actual);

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
