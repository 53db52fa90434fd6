// Stand-in: packages of the in-memory roots. /Engine's content (basic shapes, default materials,
// the level templates) is made by code the first time each package is loaded.
#pragma once

#include "CoreMinimal.h"
#include "Templates/Function.h"

class UPackage;

namespace UE::CoreUObject
{
	/** Registers a built-in package: Build fills the new, empty package with its objects when it is first loaded. */
	COREUOBJECT_API void RegisterBuiltInPackage(const FString& PackageName, TFunction<void(UPackage& Package)> Build);
	/** Mounts a read-only in-memory root ("/Niagara/") for a module's built-in packages, as /Engine is. */
	COREUOBJECT_API void RegisterBuiltInRoot(const FString& RootPath);
	/** Every built-in package and every package saved to an in-memory root (/Temp). */
	COREUOBJECT_API TArray<FString> GetInMemoryPackageNames();
}
