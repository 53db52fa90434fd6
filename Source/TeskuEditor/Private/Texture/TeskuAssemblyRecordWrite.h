// One write of assemblies.json queued on the game thread: the whole file as it is to be, ready for
// any thread to write it, so its bytes and their sync need not hold the game thread.
#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"

namespace TeskuAssembly
{
	struct FRecordWrite
	{
		/** The file as it is once this write and every one queued before it are done; never changed after queueing. */
		TSharedPtr<FJsonObject> File;
		/** Later writes have higher numbers; one written after a later one is left out. */
		uint64 Number = 0;
	};
}
