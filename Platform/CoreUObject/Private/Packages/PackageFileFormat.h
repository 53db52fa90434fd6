// The bytes of a package as stored: a small UTF-8 JSON document of records, then the binary sections
// its bulk members name, each written once straight from its array. A file starts with a header of
// fixed size: the magic, the form's version, the number of sections, the document's size and each
// section's size. Files of earlier builds are the bare document and still read.
#pragma once

#include "CoreMinimal.h"
#include "UObject/PropertyRecord.h"

class FArchive;

namespace UE::CoreUObject::Private
{
	struct FPackageBytes
	{
		TArray<uint8> Document;
		FRecordBulkSections Bulk;

		/** The size of the file these bytes make. */
		int64 GetFileBytes() const;
	};

	/** Writes the header, the document and the sections. */
	bool WritePackageFile(FArchive& Ar, const FPackageBytes& Bytes);

	/**
	 * Reads a package file of either form, refusing one over the size limit unread; with bSections
	 * false only its document is read.
	 */
	bool ReadPackageFile(const FString& Filename, bool bSections, FPackageBytes& OutBytes, FString& OutError);
}
