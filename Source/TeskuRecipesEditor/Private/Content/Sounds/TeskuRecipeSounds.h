// The recipe content's sounds: waves imported from the source folder, cues, attenuation and concurrency.
#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Sound/SoundConcurrency.h"

struct FTeskuRecipeBuild;
class USoundAttenuation;
class USoundCue;
class USoundWave;

namespace TeskuRecipeContent
{
	/** The attenuation "SA_Tesku_Impacts", the three shared concurrency objects and the four cue sets, kept in the build. */
	void MakeSharedSounds(FTeskuRecipeBuild& Build, const FJsonObject& Manifest);
	/** The cue of a row's wave list under Key (neutral pitch and volume, not looping); null for an absent or empty list. */
	USoundCue* MakeRowCue(FTeskuRecipeBuild& Build, const FJsonObject& Row, const TCHAR* Key, const FString& CueName);
	/** The footstep cue of a row's "footsteps" (pitch 0.9 to 1.1, volume 0.75 to 0.95); null for an absent or empty list. */
	USoundCue* MakeFootstepCue(FTeskuRecipeBuild& Build, const FJsonObject& Row, const FString& CueName);
	/** The row's concurrency object "SCON_Tesku_Impacts_<RowName>" with that many voices. */
	USoundConcurrency* MakeRowConcurrency(FTeskuRecipeBuild& Build, const FString& RowName, int32 Voices);
	/** "SC_Tesku_Splash" from the manifest's "splash" waves; null when the list is absent or empty. */
	USoundCue* MakeSplashCue(FTeskuRecipeBuild& Build, const FJsonObject& Manifest);

	/**
	 * The wave "SW_Tesku_<base name>" of a source-relative file, imported on its first use in the
	 * build and shared after; null, with a warning, for a file that is not a WAV or cannot be imported.
	 */
	USoundWave* ImportRecipeWave(FTeskuRecipeBuild& Build, const FString& RelativeFile);
	/**
	 * A cue in "Audio": a modulator over a random pick (without replacement) among one player per
	 * wave, in list order, null entries left out. Null for an empty list; looping sets both the
	 * waves' and the players' looping flags.
	 */
	USoundCue* MakeSoundCue(FTeskuRecipeBuild& Build, const FString& CueName, const TArray<USoundWave*>& Waves, float PitchMin, float PitchMax,
		float VolumeMin, float VolumeMax, USoundAttenuation* Attenuation, bool bLooping);
	/** One cue per member of the manifest's object under SetKey, named Prefix and the key (first character upper-cased), by key as written. */
	TMap<FString, USoundCue*> MakeCueSet(FTeskuRecipeBuild& Build, const FJsonObject& Manifest, const TCHAR* SetKey, const TCHAR* Prefix, bool bLooping);
	/** "SA_Tesku_Impacts": natural falloff from 200 cm over 4500 cm, spatialised, with air absorption. */
	USoundAttenuation* MakeImpactAttenuation(FTeskuRecipeBuild& Build);
	/** A concurrency object in "Audio/Concurrency" with at least one voice. */
	USoundConcurrency* MakeConcurrency(FTeskuRecipeBuild& Build, const FString& Name, int32 Voices, EMaxConcurrentResolutionRule::Type Rule);
}
