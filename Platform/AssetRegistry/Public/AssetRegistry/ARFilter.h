// FARFilter: which assets a registry query answers. Every part that is set must hold; within a
// part, any entry may (any of the classes, any of the tags).
#pragma once

#include "CoreMinimal.h"
#include "Misc/Optional.h"
#include "UObject/SoftObjectPath.h"
#include "UObject/TopLevelAssetPath.h"

struct FARFilter
{
	TArray<FName> PackageNames;
	/** Folders ("/Game/Props"); with bRecursivePaths their sub-folders too. */
	TArray<FName> PackagePaths;
	TArray<FSoftObjectPath> SoftObjectPaths;
	/** With bRecursiveClasses, classes derived from these too (less RecursiveClassPathsExclusionSet). */
	TArray<FTopLevelAssetPath> ClassPaths;
	/** A tag with a value (compared ignoring case), or without one for any value. */
	TMultiMap<FName, TOptional<FString>> TagsAndValues;
	TSet<FTopLevelAssetPath> RecursiveClassPathsExclusionSet;
	bool bRecursivePaths = false;
	bool bRecursiveClasses = false;
	bool bIncludeOnlyOnDiskAssets = false;

	bool IsEmpty() const
	{
		return PackageNames.Num() == 0 && PackagePaths.Num() == 0 && SoftObjectPaths.Num() == 0 && ClassPaths.Num() == 0 && TagsAndValues.Num() == 0;
	}
	void Clear() { *this = FARFilter(); }
};
