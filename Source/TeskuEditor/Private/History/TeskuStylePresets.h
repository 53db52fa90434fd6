// The prompt styles of the Style menu: eight built in, then the project's own, and the rewrite
// that gives a prompt exactly one of their phrases. Game thread; no state of their own.
#pragma once

#include "CoreMinimal.h"
#include "Settings/TeskuStylePreset.h"

/** How many presets BuiltInStylePresets gives; they come first in StylePresets. */
constexpr int32 TeskuBuiltInStylePresetCount = 8;

/** The eight built-in presets, in menu order. */
TESKUEDITOR_API TArray<FTeskuStylePreset> BuiltInStylePresets();
/** The built-in presets, then the project's presets whose name and text are not blank, as stored. */
TESKUEDITOR_API TArray<FTeskuStylePreset> StylePresets();
/** The prompt with Phrase as its one style phrase: other presets' phrases that stand as whole
 *  comma-separated parts are taken out, the user's own words stay. */
TESKUEDITOR_API FString ApplyStylePreset(const FString& Prompt, const FString& Phrase);
