// Placeholder until the sound builders land.
#include "Content/Sounds/TeskuRecipeSounds.h"

#include "Content/TeskuRecipeBuild.h"

namespace TeskuRecipeContent
{
	void MakeSharedSounds(FTeskuRecipeBuild& Build, const FJsonObject& Manifest) {}
	USoundCue* MakeRowCue(FTeskuRecipeBuild& Build, const FJsonObject& Row, const TCHAR* Key, const FString& CueName) { return nullptr; }
	USoundConcurrency* MakeRowConcurrency(FTeskuRecipeBuild& Build, const FString& RowName, int32 Voices) { return nullptr; }
	USoundCue* MakeSplashCue(FTeskuRecipeBuild& Build, const FJsonObject& Manifest) { return nullptr; }
}
