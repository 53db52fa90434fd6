/*
 * Reads USDZ archives whole into memory and serves their entries by name. Open compares the file's
 * stamp with the cache and reads the file only on a miss; FromFileBytes then looks again with the
 * stamp of the bytes in hand, has FromBytes parse them and keeps the result. FromBytes works
 * backwards from the zip end record to the central directory, checks each file entry against its
 * local header and checksum, and orders the entries by position. The shared cache sits behind a
 * mutex and holds weak pointers, so callers decide how long a package lives.
 */
#include "Ar/Package.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

PXR_NAMESPACE_OPEN_SCOPE

namespace
{
	constexpr uint32_t LocalHeaderSignature = 0x04034b50u;
	constexpr uint32_t CentralHeaderSignature = 0x02014b50u;
	constexpr uint32_t EndSignature = 0x06054b50u;
	// These are the sizes of the fixed parts only; names, extra fields and comments follow them
	// and are added separately.
	constexpr size_t LocalHeaderSize = 30;
	constexpr size_t CentralHeaderSize = 46;
	constexpr size_t EndSize = 22;

	// Puts the low byte first whatever the host's byte order, and needs no alignment. It checks no
	// bounds: the caller must know that two bytes are there.
	uint16_t Read16(const char* P)
	{
		const auto* U = reinterpret_cast<const unsigned char*>(P);
		return uint16_t(U[0] | (U[1] << 8));
	}

	uint32_t Read32(const char* P)
	{
		const auto* U = reinterpret_cast<const unsigned char*>(P);
		// Each byte is widened to uint32_t before its shift, since a high byte shifted by 24 as an
		// int could reach the sign bit.
		return uint32_t(U[0]) | (uint32_t(U[1]) << 8) | (uint32_t(U[2]) << 16) | (uint32_t(U[3]) << 24);
	}

	// Returns false so that bool functions can fail in one statement; functions returning a
	// pointer ignore the result and return null themselves. OutError may be null.
	bool Fail(std::string* OutError, const std::string& Text)
	{
		if (OutError)
		{
			*OutError = Text;
		}
		return false;
	}

	struct FCachedPackage
	{
		// Weak, so the cache alone never keeps an archive in memory.
		std::weak_ptr<const Ar_Package> Package;
		Ar_FileStamp Stamp;
	};

	/** The packages in memory by file path, each with the stamp of the bytes it was read from. */
	struct FPackageCache
	{
		std::mutex Mutex;
		std::unordered_map<std::string, FCachedPackage> Packages;

		// A hit needs a living package and both stamp fields equal. A miss also sweeps out expired
		// records, which keeps the map from growing with every path ever opened.
		std::shared_ptr<const Ar_Package> Find(const std::string& Path, const Ar_FileStamp& Stamp)
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			const auto Found = Packages.find(Path);
			if (Found != Packages.end())
			{
				if (auto Alive = Found->second.Package.lock();
					Alive && Found->second.Stamp.Size == Stamp.Size && Found->second.Stamp.ModifiedNanoseconds == Stamp.ModifiedNanoseconds)
				{
					return Alive;
				}
			}
			for (auto It = Packages.begin(); It != Packages.end();)
			{
				It = It->second.Package.expired() ? Packages.erase(It) : std::next(It);
			}
			return nullptr;
		}

		void Keep(const std::string& Path, const std::shared_ptr<const Ar_Package>& Package, const Ar_FileStamp& Stamp)
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			// Replaces any older record of the path; callers still holding the older package keep
			// it intact.
			Packages[Path] = FCachedPackage{Package, Stamp};
		}
	};

	FPackageCache& Cache()
	{
		static FPackageCache PackageCache;
		return PackageCache;
	}

	Ar_FileStamp StampOf(const struct stat& Info)
	{
		// Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005.
		return Ar_FileStamp{int64_t(Info.st_size), int64_t(Info.st_mtim.tv_sec) * 1000000000 + Info.st_mtim.tv_nsec};
	}
}

bool Ar_NormalizeRelativePath(const std::string& Path, std::string* OutNormalized)
{
	// The explicit length 4 keeps the NUL in the set of refused characters; without it the string
	// would end before it.
	if (Path.empty() || Path[0] == '/' || Path.find_first_of(std::string("\\[]\0", 4)) != std::string::npos)
	{
		return false;
	}
	// Only a colon before the first slash counts: "C:x" and "a:b/c" are refused, "a/b:c" passes.
	const size_t Colon = Path.find(':');
	const size_t Slash = Path.find('/');
	if (Colon != std::string::npos && (Slash == std::string::npos || Colon < Slash))
	{
		// "C:..." or "scheme:..." names something outside.
		return false;
	}
	std::vector<std::string> Parts;
	size_t Start = 0;
	// The test is <= so that the part after the last slash is handled too; for "a/" that part is
	// empty and gets dropped.
	while (Start <= Path.size())
	{
		size_t End = Path.find('/', Start);
		if (End == std::string::npos)
		{
			End = Path.size();
		}
		const std::string Part = Path.substr(Start, End - Start);
		// "a/../b" becomes "b", while "a/../../b" fails at the second ".." because no part is left
		// to remove.
		if (Part == "..")
		{
			if (Parts.empty())
			{
				return false;
			}
			Parts.pop_back();
		}
		else if (!Part.empty() && Part != ".")
		{
			Parts.push_back(Part);
		}
		Start = End + 1;
	}
	// A path such as "." or "a/.." names the root itself, not a file in it.
	if (Parts.empty())
	{
		return false;
	}
	std::string Out;
	for (const std::string& Part : Parts)
	{
		Out += (Out.empty() ? "" : "/") + Part;
	}
	*OutNormalized = Out;
	return true;
}

bool Ar_ReadRegularFile(const std::string& Path, uint64_t MaxBytes, std::string* OutBytes, std::string* OutError, Ar_FileStamp* OutStamp)
{
	// O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO; the type check
	// below then refuses it.
	const int File = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
	if (File < 0)
	{
		return Fail(OutError, "cannot open " + Path + ": " + std::strerror(errno));
	}
	struct stat Info;
	// Asks the open descriptor, not the path, so type, size and stamp belong to the file being
	// read even if the path is replaced meanwhile.
	if (::fstat(File, &Info) != 0 || !S_ISREG(Info.st_mode))
	{
		::close(File);
		return Fail(OutError, Path + " is not a regular file");
	}
	// Checked before the resize, so an oversized file costs no memory. The message shifts bytes to
	// MiB: 2 GiB shows as 2048.
	if (uint64_t(Info.st_size) > MaxBytes)
	{
		::close(File);
		return Fail(OutError, Path + " is larger than the " + std::to_string(MaxBytes >> 20) + " MiB a USD file may be");
	}
	OutBytes->resize(size_t(Info.st_size));
	size_t Done = 0;
	// One read may return fewer bytes than asked for, so the loop goes on until the size from
	// fstat is filled.
	while (Done < OutBytes->size())
	{
		const ssize_t Got = ::read(File, OutBytes->data() + Done, OutBytes->size() - Done);
		if (Got < 0 && errno == EINTR)
		{
			continue;
		}
		// Zero here means the file became shorter after fstat; that is a failure, not a short
		// result.
		if (Got <= 0)
		{
			::close(File);
			return Fail(OutError, "cannot read " + Path);
		}
		Done += size_t(Got);
	}
	::close(File);
	// This stamp was taken before the reading, so a later write that alters size or time makes the
	// next cache lookup miss.
	if (OutStamp)
	{
		*OutStamp = StampOf(Info);
	}
	return true;
}

// InBytes must not be null. The package shares these bytes instead of copying them, and any failed
// check drops the half-built package.
std::shared_ptr<const Ar_Package> Ar_Package::FromBytes(std::shared_ptr<const std::string> InBytes, std::string* OutError)
{
	const std::string& Data = *InBytes;
	const size_t Size = Data.size();
	if (Size < EndSize)
	{
		Fail(OutError, "the package is too short to be a zip archive");
		return nullptr;
	}
	if (Size > ArMaxPackageBytes)
	{
		Fail(OutError, "the package is larger than the 2 GiB a package may be");
		return nullptr;
	}
	// The end record sits in the last 64 KiB (its comment is at most 65535 bytes).
	size_t EndAt = std::string::npos;
	// For 100000 bytes the search stops at 100000 - 22 - 65535 = 34443; a smaller archive is
	// searched down to 0.
	const size_t Lowest = Size > EndSize + 0xffff ? Size - EndSize - 0xffff : 0;
	// Starts one too high because the test decrements before the body runs. The body so sees Size
	// - EndSize first and Lowest last, without an unsigned wrap at 0.
	for (size_t At = Size - EndSize + 1; At-- > Lowest;)
	{
		// The comment length must also end exactly at the last byte, which rules out most chance
		// matches of the signature.
		if (Read32(Data.data() + At) == EndSignature && At + EndSize + Read16(Data.data() + At + 20) == Size)
		{
			EndAt = At;
			break;
		}
	}
	if (EndAt == std::string::npos)
	{
		Fail(OutError, "the package has no zip end record (truncated or not a zip archive)");
		return nullptr;
	}
	const char* End = Data.data() + EndAt;
	const uint16_t ThisDisk = Read16(End + 4);
	const uint16_t CentralDisk = Read16(End + 6);
	const uint16_t EntriesHere = Read16(End + 8);
	const uint16_t EntryCount = Read16(End + 10);
	const uint32_t CentralSize = Read32(End + 12);
	const uint32_t CentralOffset = Read32(End + 16);
	if (ThisDisk != 0 || CentralDisk != 0 || EntriesHere != EntryCount)
	{
		Fail(OutError, "the package spans several zip volumes");
		return nullptr;
	}
	// All ones in these fields is zip's mark that the real value is in a zip64 record.
	if (EntryCount == 0xffff || CentralSize == 0xffffffffu || CentralOffset == 0xffffffffu)
	{
		Fail(OutError, "the package uses zip64 records, which are not supported");
		return nullptr;
	}
	// Added in 64 bits, as two 32-bit values could wrap and pass.
	if (uint64_t(CentralOffset) + CentralSize > EndAt)
	{
		Fail(OutError, "the package's central directory lies past the end of the archive");
		return nullptr;
	}
	if (EntryCount > ArMaxPackageEntries)
	{
		Fail(OutError, "the package has more than " + std::to_string(ArMaxPackageEntries) + " entries");
		return nullptr;
	}

	auto Package = std::shared_ptr<Ar_Package>(new Ar_Package());
	Package->Bytes = InBytes;
	size_t At = CentralOffset;
	const size_t CentralEnd = size_t(CentralOffset) + CentralSize;
	std::vector<std::pair<uint64_t, Entry>> Found;
	for (uint32_t Index = 0; Index < EntryCount; ++Index)
	{
		// The bounds test comes first, so the signature is read only when a whole header fits.
		if (At + CentralHeaderSize > CentralEnd || Read32(Data.data() + At) != CentralHeaderSignature)
		{
			Fail(OutError, "the package's central directory is damaged at entry " + std::to_string(Index));
			return nullptr;
		}
		const char* H = Data.data() + At;
		const uint16_t Flags = Read16(H + 8);
		const uint16_t Method = Read16(H + 10);
		const uint32_t Crc = Read32(H + 16);
		const uint32_t CompressedSize = Read32(H + 20);
		const uint32_t PlainSize = Read32(H + 24);
		const uint16_t NameLength = Read16(H + 28);
		const uint16_t ExtraLength = Read16(H + 30);
		const uint16_t CommentLength = Read16(H + 32);
		const uint32_t LocalOffset = Read32(H + 42);
		if (At + CentralHeaderSize + NameLength + ExtraLength + CommentLength > CentralEnd)
		{
			Fail(OutError, "the package's central directory is damaged at entry " + std::to_string(Index));
			return nullptr;
		}
		const std::string RawName(H + CentralHeaderSize, NameLength);
		// Moves on before the checks below, so that skipping a folder entry still reaches the next
		// header.
		At += CentralHeaderSize + NameLength + ExtraLength + CommentLength;
		if (NameLength > ArMaxEntryNameBytes)
		{
			Fail(OutError, "a package entry name is longer than " + std::to_string(ArMaxEntryNameBytes) + " bytes");
			return nullptr;
		}
		if (!RawName.empty() && RawName.back() == '/')
		{
			continue; // a folder entry
		}
		std::string Name;
		// The name must already be in normalised form, because Find compares exact text: "a/./b"
		// is refused, not rewritten.
		if (!Ar_NormalizeRelativePath(RawName, &Name) || Name != RawName)
		{
			Fail(OutError, "the package entry name '" + RawName + "' is not a plain relative path");
			return nullptr;
		}
		if (Flags & 1u)
		{
			Fail(OutError, "the package entry '" + Name + "' is encrypted");
			return nullptr;
		}
		if (Method != 0)
		{
			Fail(OutError, "the package entry '" + Name + "' is compressed; package entries must be stored");
			return nullptr;
		}
		if (CompressedSize != PlainSize || CompressedSize == 0xffffffffu || LocalOffset == 0xffffffffu)
		{
			Fail(OutError, "the package entry '" + Name + "' has inconsistent sizes");
			return nullptr;
		}
		if (uint64_t(LocalOffset) + LocalHeaderSize > CentralOffset ||
			Read32(Data.data() + LocalOffset) != LocalHeaderSignature)
		{
			Fail(OutError, "the package entry '" + Name + "' has no local header where the directory says");
			return nullptr;
		}
		const char* L = Data.data() + LocalOffset;
		// The name comparison stays inside the buffer: the directory behind CentralOffset has
		// already been shown to hold a header and a name of this length.
		if (Read16(L + 8) != 0 || Read16(L + 26) != NameLength || std::memcmp(L + LocalHeaderSize, RawName.data(), NameLength) != 0)
		{
			Fail(OutError, "the package entry '" + Name + "' has a local header that disagrees with the directory");
			return nullptr;
		}
		// Uses the local header's own extra length, which may differ from the directory's. At
		// offset 0, an 8-byte name and 26 extra bytes put the data at 30 + 8 + 26 = 64.
		const uint64_t DataOffset = uint64_t(LocalOffset) + LocalHeaderSize + NameLength + Read16(L + 28);
		if (DataOffset + PlainSize > CentralOffset)
		{
			Fail(OutError, "the package entry '" + Name + "' runs past the end of the archive");
			return nullptr;
		}
		const uLong Computed = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(Data.data() + DataOffset), PlainSize);
		if (uint32_t(Computed) != Crc)
		{
			Fail(OutError, "the package entry '" + Name + "' is damaged (checksum mismatch)");
			return nullptr;
		}
		Entry Item;
		Item.Name = Name;
		Item.Offset = DataOffset;
		Item.Size = PlainSize;
		// Misalignment is recorded, not refused.
		Item.bAligned = DataOffset % 64 == 0;
		Found.emplace_back(LocalOffset, std::move(Item));
	}
	// The root layer is the first entry stored in the archive.
	std::stable_sort(Found.begin(), Found.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
	for (size_t Index = 0; Index < Found.size(); ++Index)
	{
		// After the sort, equal offsets are neighbours, so comparing with the previous entry finds
		// every shared header.
		if (Index > 0 && Found[Index].first == Found[Index - 1].first)
		{
			Fail(OutError, "two package entries share one local header");
			return nullptr;
		}
		// Entries.size() is the index the push_back below will fill; emplace inserts nothing when
		// the name is already there.
		if (!Package->ByName.emplace(Found[Index].second.Name, Package->Entries.size()).second)
		{
			Fail(OutError, "the package has two entries named '" + Found[Index].second.Name + "'");
			return nullptr;
		}
		Package->Entries.push_back(std::move(Found[Index].second));
	}
	return Package;
}

std::shared_ptr<const Ar_Package> Ar_Package::Open(const std::string& Path, std::string* OutError)
{
	struct stat Info;
	if (::stat(Path.c_str(), &Info) != 0 || !S_ISREG(Info.st_mode))
	{
		Fail(OutError, "cannot open the package " + Path);
		return nullptr;
	}
	// A hit here costs one stat and no reading.
	if (std::shared_ptr<const Ar_Package> Held = Cache().Find(Path, StampOf(Info)))
	{
		return Held;
	}
	auto Bytes = std::make_shared<std::string>();
	Ar_FileStamp Stamp;
	if (!Ar_ReadRegularFile(Path, ArMaxPackageBytes, Bytes.get(), OutError, &Stamp))
	{
		return nullptr;
	}
	// Passes the stamp of the read, not that of the earlier stat, since the file may have changed
	// between them.
	return FromFileBytes(Path, std::move(Bytes), Stamp, OutError);
}

std::shared_ptr<const Ar_Package> Ar_Package::FromFileBytes(const std::string& Path, std::shared_ptr<const std::string> Bytes,
	const Ar_FileStamp& Stamp, std::string* OutError)
{
	if (std::shared_ptr<const Ar_Package> Held = Cache().Find(Path, Stamp))
	{
		return Held;
	}
	// Collected locally so that the path can be put before the parser's text.
	std::string Error;
	std::shared_ptr<const Ar_Package> Package = FromBytes(std::move(Bytes), &Error);
	if (!Package)
	{
		Fail(OutError, Path + ": " + Error);
		return nullptr;
	}
	// Only packages that parsed are kept, so a bad file is parsed again at the next call.
	Cache().Keep(Path, Package, Stamp);
	return Package;
}

// The pointer leads into Entries and is valid only while the package lives.
const Ar_Package::Entry* Ar_Package::Find(const std::string& Name) const
{
	const auto Found = ByName.find(Name);
	return Found == ByName.end() ? nullptr : &Entries[Found->second];
}

std::shared_ptr<const char> Ar_Package::GetBuffer(const Entry& In) const
{
	// Shares ownership of the archive's bytes but points at the entry's first one. The entry must
	// come from this package, as its offset is not checked again.
	return std::shared_ptr<const char>(Bytes, Bytes->data() + In.Offset);
}

PXR_NAMESPACE_CLOSE_SCOPE
