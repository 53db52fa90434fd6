// A package's document as the loader checked it: its object entries, with their records parsed
// (and, for a load on a worker, read ahead), its metadata and its summary.
#pragma once

#include "CoreMinimal.h"
#include "Packages/PackageFileFormat.h"
#include "UObject/PackageSummary.h"
#include "UObject/PreparedRecord.h"

class FJsonObject;

namespace UE::CoreUObject::Private
{
	/** One object entry of a document, checked. */
	struct FObjectEntry
	{
		FString Name;
		FString ClassPath;
		FString Outer;
		/** Its path inside the package (GetPathName(Package) of what it is loaded into). */
		FString Path;
		EObjectFlags Flags = RF_NoFlags;
		TSharedPtr<FJsonObject> Properties;
		/** Its record read ahead into typed values, for the class it was prepared for (a load on a worker). */
		TSharedPtr<FPreparedRecord> Prepared;
	};

	struct FDocument
	{
		bool bMap = false;
		/** The sections the records name (kept alive while they are read). */
		TSharedPtr<const FPackageBytes> Bytes;
		TArray<FObjectEntry> Objects;
		TMap<FString, TMap<FName, FString>> MetaData;
		FPackageSummary Summary;
	};
}
