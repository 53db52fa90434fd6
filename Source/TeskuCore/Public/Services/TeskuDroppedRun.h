// FTeskuDroppedRun: a queued run whose start failed, kept a while so lists can say why.
#pragma once

#include "CoreMinimal.h"

struct FTeskuDroppedRun
{
	FString Id;
	FString Kind;
	FString Label;
	/** The message of the error its starter answered. */
	FString Reason;
};
