// The recipe content's sounds: waves imported from the source folder, cues, attenuation and concurrency.
#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"

struct FTeskuRecipeBuild;
class USoundConcurrency;
class USoundCue;

namespace TeskuRecipeContent
{
	/** The attenuation "SA_Tesku_Impacts", the three shared concurrency objects and the four cue sets, kept in the build. */
	void MakeSharedSounds(FTeskuRecipeBuild& Build, const FJsonObject& Manifest);
	/** The cue of a row's wave list under Key (neutral pitch and volume, not looping); null for an absent or empty list. */
	USoundCue* MakeRowCue(FTeskuRecipeBuild& Build, const FJsonObject& Row, const TCHAR* Key, const FString& CueName);
	/** The row's concurrency object "SCON_Tesku_Impacts_<RowName>" with that many voices. */
	USoundConcurrency* MakeRowConcurrency(FTeskuRecipeBuild& Build, const FString& RowName, int32 Voices);
	/** "SC_Tesku_Splash" from the manifest's "splash" waves; null when the list is absent or empty. */
	USoundCue* MakeSplashCue(FTeskuRecipeBuild& Build, const FJsonObject& Manifest);
}
