// The mount table behind FPackageName: each root ("/Game/") and where its packages live.
#pragma once

#include "CoreMinimal.h"

struct FPackageMount
{
	/** "/Game/". */
	FString Root;
	/** The folder, with a trailing "/"; empty for an in-memory root. For /Game it follows the project. */
	FString ContentPath;
	bool bReadOnly = false;
	bool bInMemory = false;
	bool bProjectContent = false;

	/** The folder now (the project's Content/ for /Game). */
	FString GetContentPath() const;
};

namespace UE::CoreUObject::Private
{
	/** The mount whose root starts the name ("/Game/A" and "/Game" both find /Game/); false when none. */
	bool FindMount(const FString& PackageNameOrPath, FPackageMount& OutMount);
	/** The mount whose folder holds the file; false when none. */
	bool FindMountForFile(const FString& FullFilename, FPackageMount& OutMount);
	/** FindMountForFile of a path already made full, normalised and collapsed. */
	bool FindMountForFullPath(const FString& Full, FPackageMount& OutMount);
	TArray<FPackageMount> GetMounts();
	/** True when Path (made absolute and collapsed) lies inside Folder. */
	bool IsFileInsideFolder(const FString& Path, const FString& Folder);
	/** True when Path lies inside Folder once the links of both are resolved. */
	bool IsFileReallyInsideFolder(const FString& Path, const FString& Folder);
	/** DoesPackageExist's file, taking ListedFilename (a file a directory listing just named) as
	 *  there when it is the first file the lookup tries; false when no file is there, and for a
	 *  package of an in-memory root. */
	bool FindListedPackageFile(const FString& LongPackageName, const FString& ListedFilename, FString& OutFilename);
}
