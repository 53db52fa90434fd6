/*
 * Tells whether retexture work is running or waiting, formats elapsed time and asks for the
 * credits again.
 */
#include "Texture/TeskuTextureJobs.h"

#include "Commands/TeskuCommandRegistry.h"
#include "Dom/JsonObject.h"
#include "Jobs/TeskuJobManager.h"
#include "Services/TeskuRunQueue.h"

bool TeskuTexture::IsRetextureBusy()
{
	const FName Key(RetextureBusyKey());
	// Waiting runs count too, so the gap between two jobs does not read as idle.
	return FTeskuJobManager::Get().IsBusy(Key) || FTeskuRunQueue::Get().CountFor(Key) > 0;
}

FString TeskuTexture::DurationText(double Seconds)
{
	// A job's elapsed time: far inside 32 bits, and truncated toward zero.
	const int32 Whole = (int32)FMath::Clamp(Seconds, -2147483647.0, 2147483647.0);
	// 59.9 gives "59s" and 65 gives "1m 05s".
	if (Whole < 60) { return FString::Printf(TEXT("%ds"), Whole); }
	return FString::Printf(TEXT("%dm %02ds"), Whole / 60, Whole % 60);
}

void TeskuTexture::RefreshCredits()
{
	FTeskuCommandRegistry::Get().Execute(FName(TEXT("refresh_credits")), MakeShared<FJsonObject>(), ETeskuScope::Local, 120.0);
}
