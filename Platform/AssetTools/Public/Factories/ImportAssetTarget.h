// Stand-in helper of the importing factories: where each asset an import makes goes. An asset of
// the same name and class that is already there is imported into (so what uses it keeps it);
// a name another kind of asset holds is never taken from it.
#pragma once

#include "CoreMinimal.h"

class UClass;
class UObject;
class UPackage;

namespace UE::AssetTools
{
	struct FImportAssetTarget
	{
		/** The package the asset goes in; null when no place was found (Error says why). */
		UPackage* Package = nullptr;
		/** The asset's name in its package. */
		FString AssetName;
		/** The asset of that name and class already there, to import into; null for a new one. */
		UObject* Existing = nullptr;
		FString Error;
	};

	/**
	 * The place for an asset of Class named Name in the content Folder: the existing asset of that
	 * class when the package holds one, else a new package; when another kind of asset holds the
	 * name, the first free "Name_2", "Name_3", ... Read-only roots and invalid names give no place.
	 */
	ASSETTOOLS_API FImportAssetTarget FindImportAssetTarget(const FString& Folder, const FString& Name, UClass* Class);
}
