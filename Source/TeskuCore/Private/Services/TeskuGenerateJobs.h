// What the generate service's job bodies share: a run's status as people read it and the
// request options of downloads, and where a row's nodes sit in the graph.
#pragma once

#include "CoreMinimal.h"
#include "Api/TeskuStudioApi.h"
#include "Http/TeskuRequestOptions.h"

namespace UE::Tesku::Generate
{
	/** "IN_PROGRESS" reads "In progress": lower case, blanks for "_", a capital first letter. */
	inline FString ReadableStatus(const FString& Status)
	{
		FString Text = Status.ToLower().Replace(TEXT("_"), TEXT(" "));
		if (!Text.IsEmpty() && Text[0] >= TEXT('a') && Text[0] <= TEXT('z'))
		{
			Text[0] = Text[0] - TEXT('a') + TEXT('A');
		}
		return Text;
	}

	/** The height in the graph of the nodes of a request's row. */
	inline double NodeY(int32 Row)
	{
		return Row * FTeskuStudioApi::NodeSpacingY;
	}

	/** Retries on, 120 s, the job's cancel flag, and a body cap when given. */
	inline FTeskuRequestOptions DownloadOptions(const std::atomic<bool>* CancelFlag, int64 MaxBodyBytes = 0)
	{
		FTeskuRequestOptions Options;
		Options.bRetry = true;
		Options.TimeoutSeconds = 120.0f;
		Options.Cancel = CancelFlag;
		Options.MaxBodyBytes = MaxBodyBytes;
		return Options;
	}
}
