// FTeskuLibraryOpenResult: the answer of opening a library project or view.
#pragma once

#include "CoreMinimal.h"
#include "Jobs/TeskuJob.h"

struct TESKUCORE_API FTeskuLibraryOpenResult
{
	/** Text for the user. */
	FString Message;
	/** The job the open started; null when it started none. */
	TSharedPtr<FTeskuJob> Job;
};
