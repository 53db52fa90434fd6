// The sizes a package may have: the loader refuses anything larger unread, so the saver refuses it
// first, before anything on disk is replaced. One set of numbers serves both sides.
#pragma once

#include "CoreMinimal.h"

namespace UE::CoreUObject::Private
{
	/**
	 * The largest package, file or in-memory document. Room for a 1,000,000-triangle mesh with
	 * normals, tangents, two UV sets and colours, and for a level of 100,000 actors.
	 */
	constexpr int64 MaxPackageFileBytes = 2047ll * 1024 * 1024;

	/** The limit in force: MaxPackageFileBytes, or the lower one a test set. */
	int64 GetMaxPackageFileBytes();
}
