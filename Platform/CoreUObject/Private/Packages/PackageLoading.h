// While a package loads, its objects' changes are not edits: nothing gets marked dirty.
#pragma once

#include "CoreMinimal.h"

namespace UE::CoreUObject::Private
{
	bool IsLoadingPackage();

	struct FPackageLoadScope
	{
		FPackageLoadScope();
		~FPackageLoadScope();
		FPackageLoadScope(const FPackageLoadScope&) = delete;
		FPackageLoadScope& operator=(const FPackageLoadScope&) = delete;
	};
}
