// Test seam of the batch store: a call on the writing thread just before a snapshot's text is put
// together, so a test can hold a write there and see what other threads can do meanwhile.
#pragma once

#include "CoreMinimal.h"

namespace TeskuBatchStoreTesting
{
	/** Called with the batch id before each snapshot's text is made; null: nothing is called. */
	TESKUCORE_API void SetBeforeSnapshotText(TFunction<void(const FString& BatchId)> Hook);
}
