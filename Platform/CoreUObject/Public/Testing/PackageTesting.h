// Test seams of package files: folders that cannot be written, built-in packages that are not
// there, and the loads asked for.
#pragma once

#include "CoreMinimal.h"

namespace UE::Testing
{
	/** While on, saving a package under the root ("/Tesku/") fails as a folder that cannot be written does. */
	COREUOBJECT_API void SetSavesRefusedUnder(const FString& MountRoot, bool bRefused);
	/** While on, the built-in package is not there: it neither exists nor loads. */
	COREUOBJECT_API void SetBuiltInPackageMissing(const FString& PackageName, bool bMissing);
	/** How many loads of the package were asked for (package and object loads) since the process started. */
	COREUOBJECT_API int32 GetPackageLoadAttempts(const FString& PackageName);
}
