// Several packages saved in one call, their large files written side by side while the engine loop
// runs, each package otherwise saved as UPackage::Save saves it.
#pragma once

#include "CoreMinimal.h"
#include "Containers/ArrayView.h"
#include "UObject/SavePackage.h"

class UObject;
class UPackage;

/** A package to save, its asset, and the file to write (empty: the package's own file). */
struct FPackageSaveInfo
{
	UPackage* Package = nullptr;
	UObject* Asset = nullptr;
	FString Filename;
};

namespace UE::CoreUObject
{
	/**
	 * Saves the packages as UPackage::Save saves each, one result per package in their order: each
	 * state is taken in turn, then the large files are written side by side, the largest first, while
	 * the engine loop runs, and the packages are finished (their saved events raised) in their order.
	 * A package refused leaves the others to save. Success only when every package was saved.
	 */
	COREUOBJECT_API ESavePackageResult SavePackagesConcurrently(TArrayView<const FPackageSaveInfo> Packages, const FSavePackageArgs& SaveArgs,
		TArray<FSavePackageResultStruct>& OutResults);
}
