// Stand-in: the stored references between live objects, read and re-pointed through the property
// tables. Deleting, renaming and duplicating assets use these so that no object is left holding
// a deleted object, and so references follow a moved one.
#pragma once

#include "CoreMinimal.h"
#include "UObject/SoftObjectPath.h"

class UObject;
class UPackage;

namespace UE::CoreUObject
{
	/**
	 * Points every stored hard reference to a key at its value (null clears it), in every live
	 * object, or only in the given objects when InObjects is not null. Changed objects' packages
	 * are marked dirty when bMarkDirty. Answers the objects that changed.
	 */
	COREUOBJECT_API TArray<UObject*> ReplaceObjectReferences(const TMap<UObject*, UObject*>& Replacements, bool bMarkDirty = true,
		const TArray<UObject*>* InObjects = nullptr);
	/** Re-points soft references (soft pointers and soft paths) from the keys' paths to the values'. */
	COREUOBJECT_API TArray<UObject*> ReplaceSoftObjectPaths(const TMap<FSoftObjectPath, FSoftObjectPath>& Replacements, bool bMarkDirty = true);
	/** The live objects outside Target whose stored hard references (and, with bIncludeSoft, soft ones) name Target or an object inside it. */
	COREUOBJECT_API TArray<UObject*> FindReferencers(const UObject* Target, bool bIncludeSoft = false);
	/** The other packages the package's objects refer to: by hard references and by soft ones (a package in both counts as hard). */
	COREUOBJECT_API void GetPackageDependencies(const UPackage* Package, TArray<FName>& OutHard, TArray<FName>& OutSoft);
}
