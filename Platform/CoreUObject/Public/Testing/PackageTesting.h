// Test seams of package files: folders that cannot be written, built-in packages that are not
// there, the size limit, the stages of a file write, and the loads asked for.
#pragma once

#include "CoreMinimal.h"
#include "Templates/Function.h"

namespace UE::Testing
{
	/** Where an atomic file write is: its temporary complete but not yet in place, or just put in place. */
	enum class EAtomicWriteStage : uint8
	{
		TemporaryWritten,
		Replaced,
	};
	/** Called at each stage of every atomic file write (package files, config files); null to stop. */
	COREUOBJECT_API void SetAtomicWriteHook(TFunction<void(EAtomicWriteStage Stage)> Hook);

	/** While on, saving a package under the root ("/Tesku/") fails as a folder that cannot be written does. */
	COREUOBJECT_API void SetSavesRefusedUnder(const FString& MountRoot, bool bRefused);
	/** While on, the built-in package is not there: it neither exists nor loads. */
	COREUOBJECT_API void SetBuiltInPackageMissing(const FString& PackageName, bool bMissing);
	/** While above 0, the size limit of every package, for saves and loads alike; 0 puts the real one back. */
	COREUOBJECT_API void SetPackageByteLimit(int64 Bytes);
	/** While above 0, the size from which a package file is read or written on a worker while the engine loop runs; 0 puts the real one back. */
	COREUOBJECT_API void SetPackageBackgroundBytes(int64 Bytes);
	/**
	 * While off, a package read on a worker has its records read on the game thread from the document's
	 * tree, as a load in place does, rather than read ahead on the worker (benchmarks measure both). On by default.
	 */
	COREUOBJECT_API void SetPackageRecordsReadAhead(bool bReadAhead);
	/**
	 * While above 0, how long a large package's objects are made or captured on the game thread before
	 * the engine loop runs a pass; 0 puts the real one back.
	 */
	COREUOBJECT_API void SetPackageStepSeconds(double Seconds);
	/** How many package files were read or written on a worker since the process started. */
	COREUOBJECT_API int32 GetPackageBackgroundFileCount();
	/**
	 * The document of a package file of either form, as text (what tests look into and, written back
	 * alone, a file of the earlier form); false when the file cannot be read.
	 */
	COREUOBJECT_API bool ReadPackageDocument(const FString& Filename, FString& OutText);
	/** How many loads of the package were asked for (package and object loads) since the process started. */
	COREUOBJECT_API int32 GetPackageLoadAttempts(const FString& PackageName);
}
