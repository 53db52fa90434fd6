// Work spread over a few threads for one call: the calling thread is one of the workers, the
// others run on threads of their own that are joined before the call returns.
#pragma once

#include "CoreMinimal.h"

namespace UE::Tesku
{
	/** Runs Work(0) on the calling thread and Work(1) .. Work(Workers - 1) on threads named
	 *  "<ThreadPrefix>-<n>", all at once, and returns when every one has ended. */
	TESKUCORE_API void RunInParallel(int32 Workers, const TCHAR* ThreadPrefix, TFunction<void(int32 Worker)> Work);
}
