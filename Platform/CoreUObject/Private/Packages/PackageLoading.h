// While a package loads, its objects' changes are not edits: nothing gets marked dirty.
#pragma once

#include "CoreMinimal.h"

namespace UE::CoreUObject::Private
{
	bool IsLoadingPackage();
	/** Counts the outermost loads begun on this thread: what is kept during one load is known stale after it. */
	uint64 GetOutermostLoadCount();

	struct FPackageLoadScope
	{
		FPackageLoadScope();
		~FPackageLoadScope();
		FPackageLoadScope(const FPackageLoadScope&) = delete;
		FPackageLoadScope& operator=(const FPackageLoadScope&) = delete;
	};
}
