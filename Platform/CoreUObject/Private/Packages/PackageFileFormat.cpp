/*
 * Turns a package's document and bulk sections into one file and back. The writer puts down the
 * fixed header, the table of section sizes, the document and then the sections; the reader takes
 * them in that same order, so a change to one side needs the same change in the other. The reader
 * checks the sizes against the file's real length before it allocates room for the document or a
 * section, and takes a file without the magic as a bare document.
 */
#include "Packages/PackageFileFormat.h"

#include <cstring>
#include "Containers/StringConv.h"
#include "GenericPlatform/GenericPlatformFile.h"
#include "HAL/PlatformFileManager.h"
#include "Packages/PackageLimits.h"
#include "Serialization/BulkData.h"
#include "Serialization/Archive.h"
#include "Templates/UniquePtr.h"
#include "Testing/PackageTesting.h"

namespace
{
	constexpr uint8 Magic[8] = {'T', 'E', 'S', 'K', 'U', 'P', 'K', 'G'};
	// The version of the binary layout, separate from the version inside the JSON document. The
	// reader accepts this number alone, so raising it makes files already written with the magic
	// unreadable unless the reader learns both.
	constexpr uint32 FormVersion = 2;
	/** Magic, version, section count and document size. */
	constexpr int64 FixedHeaderBytes = 8 + 4 + 4 + 8;
	/** Far more sections than any package has, few enough that a damaged count is refused before it costs memory. */
	constexpr uint32 MaxSections = 1 << 20;
}

namespace UE::CoreUObject::Private
{
	// Relies on each section's Size being final. A 10-byte document with sections of 100 and 50
	// bytes makes 24 + 16 + 10 + 150 = 200.
	int64 FPackageBytes::GetFileBytes() const
	{
		int64 Total = FixedHeaderBytes + 8 * (int64)Bulk.Sections.Num() + Document.Num();
		for (const FRecordBulkSection& Section : Bulk.Sections) { Total += Section.Size; }
		return Total;
	}

	// False may come after part of the file is already in the archive, so the caller must discard
	// what was written.
	bool WritePackageFile(FArchive& Ar, const FPackageBytes& Bytes)
	{
		Ar.Serialize(const_cast<uint8*>(Magic), sizeof(Magic));
		uint32 Version = FormVersion;
		uint32 Count = (uint32)Bytes.Bulk.Sections.Num();
		uint64 DocumentBytes = (uint64)Bytes.Document.Num();
		Ar << Version << Count << DocumentBytes;
		for (const FRecordBulkSection& Section : Bytes.Bulk.Sections)
		{
			uint64 Size = (uint64)Section.Size;
			Ar << Size;
		}
		if (Bytes.Document.Num() > 0) { Ar.Serialize(const_cast<uint8*>(Bytes.Document.GetData()), Bytes.Document.Num()); }
		for (const FRecordBulkSection& Section : Bytes.Bulk.Sections)
		{
			// A pending section is written straight from its data; it must come to the size the header gave it.
			const int64 Start = Ar.Tell();
			// A section has one source, tried in this order: pending data, a snapshot, owned
			// bytes, borrowed bytes. One with no source writes nothing and passes the check below
			// only if its size is 0.
			if (Section.Pending) { if (!Section.Pending->WriteTo(Ar)) { return false; } }
			else if (Section.Snapshot) { if (!Section.Snapshot(Ar) || Ar.IsError()) { return false; } }
			else if (Section.Bytes.IsValid() && Section.Bytes->Num() > 0) { Ar.Serialize(const_cast<uint8*>(Section.Bytes->GetData()), Section.Bytes->Num()); }
			else if (Section.Borrowed.Num() > 0) { Ar.Serialize(const_cast<uint8*>(Section.Borrowed.GetData()), Section.Borrowed.Num()); }
			if (Ar.IsError() || Ar.Tell() - Start != Section.Size) { return false; }
		}
		return !Ar.IsError();
	}

	// On failure OutBytes may already be partly filled, so it is of use only when this returns
	// true.
	bool ReadPackageFile(const FString& Filename, bool bSections, FPackageBytes& OutBytes, FString& OutError)
	{
		const int64 Limit = GetMaxPackageFileBytes();
		// Read straight into the arrays the bytes end in: no buffer between, and only what is asked for.
		TUniquePtr<IFileHandle> Handle(FPlatformFileManager::Get().GetPlatformFile().OpenRead(*Filename));
		if (!Handle)
		{
			OutError = TEXT("the file cannot be read");
			return false;
		}
		const int64 Size = Handle->Size();
		if (Size > Limit)
		{
			OutError = FString::Printf(TEXT("the file is larger than %lld bytes"), (long long)Limit);
			return false;
		}
		// Nothing to read counts as success, so an empty document or section never reaches the
		// handle.
		auto ReadInto = [&Handle](void* Destination, int64 Bytes) { return Bytes <= 0 || Handle->Read(static_cast<uint8*>(Destination), Bytes); };
		// The fixed header in one read: magic, version, section count and document size.
		uint8 Start[FixedHeaderBytes] = {};
		const bool bHeaderRead = Size >= FixedHeaderBytes && ReadInto(Start, FixedHeaderBytes);
		const bool bCurrentForm = bHeaderRead && std::memcmp(Start, Magic, sizeof(Magic)) == 0;
		// A file shorter than the fixed header also lands here. The header read may have moved the
		// handle, hence the seek back to the start.
		if (!bCurrentForm)
		{
			// The earlier form: the file is the document, UTF-8, perhaps after a byte-order mark.
			OutBytes.Document.SetNumUninitialized((int32)FMath::Max<int64>(Size, 0));
			if (!Handle->Seek(0) || !ReadInto(OutBytes.Document.GetData(), Size))
			{
				OutError = TEXT("the file cannot be read");
				return false;
			}
			if (Size >= 3 && OutBytes.Document[0] == 0xEF && OutBytes.Document[1] == 0xBB && OutBytes.Document[2] == 0xBF) { OutBytes.Document.RemoveAt(0, 3); }
			return true;
		}
		uint32 Version = 0;
		uint32 Count = 0;
		uint64 DocumentBytes = 0;
		// The fields lie at offsets 8, 12 and 16 of the header, in the order the writer streams
		// them.
		std::memcpy(&Version, Start + sizeof(Magic), sizeof(Version));
		std::memcpy(&Count, Start + sizeof(Magic) + sizeof(Version), sizeof(Count));
		std::memcpy(&DocumentBytes, Start + sizeof(Magic) + sizeof(Version) + sizeof(Count), sizeof(DocumentBytes));
		if (Version != FormVersion)
		{
			OutError = FString::Printf(TEXT("its form is version %u, not %u"), Version, FormVersion);
			return false;
		}
		// Checked before the tables are allocated: a count of 10 needs a file of at least 24 + 80
		// = 104 bytes.
		if (Count > MaxSections || FixedHeaderBytes + 8 * (int64)Count > Size)
		{
			OutError = TEXT("its header is damaged");
			return false;
		}
		TArray<uint64> Sizes;
		Sizes.SetNum((int32)Count);
		const bool bSizesRead = ReadInto(Sizes.GetData(), 8 * (int64)Count);
		TArray<int64> SectionBytes;
		SectionBytes.SetNum((int32)Count);
		// Each stored size is capped at the file's size before it is added, so a damaged huge
		// value cannot wrap the sum round to a match. A capped size still fails: in a 200-byte
		// file with one section, 24 + 8 + 200 is already 232.
		int64 Total = FixedHeaderBytes + 8 * (int64)Count + (int64)FMath::Min<uint64>(DocumentBytes, (uint64)Size);
		for (int32 Index = 0; Index < (int32)Count; ++Index)
		{
			SectionBytes[Index] = (int64)FMath::Min<uint64>(Sizes[Index], (uint64)Size);
			Total += SectionBytes[Index];
		}
		// The sizes must add up to the file exactly: a torn or padded file is refused whole.
		if (!bSizesRead || DocumentBytes > (uint64)Size || Total != Size)
		{
			OutError = TEXT("its sizes do not add up to the file: it is damaged or incomplete");
			return false;
		}
		OutBytes.Document.SetNumUninitialized((int32)DocumentBytes);
		bool bRead = ReadInto(OutBytes.Document.GetData(), (int64)DocumentBytes);
		// Without sections the size checks above have still run, so a truncated file is refused
		// even when just its document is wanted.
		if (bSections)
		{
			OutBytes.Bulk.Sections.Reserve((int32)Count);
			for (const int64 Bytes : SectionBytes)
			{
				TSharedPtr<TArray<uint8>> Section = MakeShared<TArray<uint8>>();
				Section->SetNumUninitialized((int32)Bytes);
				// Sections follow the document without gaps, so they are read in table order with
				// no seeks. After one failed read the rest are skipped and the whole file is
				// refused below.
				bRead = bRead && ReadInto(Section->GetData(), Bytes);
				FRecordBulkSection& Read = OutBytes.Bulk.Sections.AddDefaulted_GetRef();
				Read.Size = Bytes;
				Read.Bytes = Section;
			}
		}
		if (!bRead)
		{
			OutError = TEXT("the file cannot be read");
			return false;
		}
		return true;
	}
}

// Gives the document's text as stored, without parsing it; OutText is left alone on failure. The
// length is passed to the conversion because the byte array has no terminator.
bool UE::Testing::ReadPackageDocument(const FString& Filename, FString& OutText)
{
	UE::CoreUObject::Private::FPackageBytes Bytes;
	FString Error;
	if (!UE::CoreUObject::Private::ReadPackageFile(Filename, false, Bytes, Error)) { return false; }
	OutText = FString(FUTF8ToTCHAR(reinterpret_cast<const ANSICHAR*>(Bytes.Document.GetData()), Bytes.Document.Num()).Get());
	return true;
}
