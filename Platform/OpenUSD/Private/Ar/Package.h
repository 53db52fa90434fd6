#pragma once

#include "pxr/pxr.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

PXR_NAMESPACE_OPEN_SCOPE

// A package larger than this is refused before it is read.
constexpr uint64_t ArMaxPackageBytes = 2ull << 30;
// A plain file opened as an asset (a layer beside another, a texture) larger than this is refused.
constexpr uint64_t ArMaxAssetBytes = 2ull << 30;
constexpr size_t ArMaxPackageEntries = 16384;
constexpr size_t ArMaxEntryNameBytes = 1024;

/** What tells a file's bytes from its bytes after a change: its size and when it was last written. */
struct Ar_FileStamp
{
	int64_t Size = 0;
	int64_t ModifiedNanoseconds = 0;
};

/**
 * A USDZ package read whole into memory: a zip archive whose entries are stored (not compressed).
 * Entry offsets and sizes are checked against the archive when it is read, so an entry's bytes
 * can be used without further checks.
 */
class Ar_Package
{
public:
	struct Entry
	{
		std::string Name;
		uint64_t Offset = 0;
		uint64_t Size = 0;
		bool bAligned = true;
	};

	/** Reads an archive from its bytes; null with an error text when it is not a readable package. */
	USD_API static std::shared_ptr<const Ar_Package> FromBytes(std::shared_ptr<const std::string> Bytes, std::string* OutError);
	/** Reads a package file, or returns the copy already in memory when the file has not changed. */
	USD_API static std::shared_ptr<const Ar_Package> Open(const std::string& Path, std::string* OutError);
	/**
	 * The package of a file whose bytes the caller has read already (with the stamp they were read
	 * at): the copy in memory when it is of the same bytes, else one read from these, not from the file.
	 */
	USD_API static std::shared_ptr<const Ar_Package> FromFileBytes(const std::string& Path, std::shared_ptr<const std::string> Bytes,
		const Ar_FileStamp& Stamp, std::string* OutError);

	const std::vector<Entry>& GetEntries() const { return Entries; }
	/** The entry of a normalised name, or null. */
	USD_API const Entry* Find(const std::string& Name) const;
	/** The first entry of the archive: the package's root layer. */
	const Entry* GetFirstEntry() const { return Entries.empty() ? nullptr : &Entries.front(); }
	std::string_view GetData(const Entry& In) const { return std::string_view(Bytes->data() + In.Offset, size_t(In.Size)); }
	/** The entry's bytes as a buffer that keeps the whole archive alive. */
	USD_API std::shared_ptr<const char> GetBuffer(const Entry& In) const;

private:
	std::shared_ptr<const std::string> Bytes;
	std::vector<Entry> Entries;
	std::unordered_map<std::string, size_t> ByName;
};

/** Reads a whole regular file with a size cap, and its stamp when asked; false with an error text. */
USD_API bool Ar_ReadRegularFile(const std::string& Path, uint64_t MaxBytes, std::string* OutBytes, std::string* OutError,
	Ar_FileStamp* OutStamp = nullptr);

/**
 * Normalises a relative path inside a package or folder: "." steps dropped, ".." steps applied.
 * False when the path is absolute, empty, climbs above its root, or has characters that could
 * name something else (backslashes, drive letters, NUL, brackets).
 */
USD_API bool Ar_NormalizeRelativePath(const std::string& Path, std::string* OutNormalized);

PXR_NAMESPACE_CLOSE_SCOPE
