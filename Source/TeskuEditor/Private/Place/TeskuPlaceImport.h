// The placement step of a library import that names a placeholder: the asset lands where the
// placeholder stands, takes its blockout's place, or is not placed when the placeholder is gone.
#pragma once

#include "CoreMinimal.h"

class AActor;
struct FTeskuImportResult;

namespace TeskuPlace
{
	/** What the placement did. */
	struct FPlaceImportOutcome
	{
		/** The placeholder was gone: the asset is in the project, not in the level. */
		bool bPlaceholderGone = false;
		/** It took a blockout's place (or failed to: Warning says why). */
		bool bReplacedBlockout = false;
		/** The new actors, selected. */
		TArray<AActor*> Actors;
		/** "It is in the project but could not take the blockout's place: %s". */
		FString Warning;
	};

	/** The actor the import's "placeholder" path names; null when gone or garbage. */
	TESKUEDITOR_API AActor* FindPlaceholderActor(const FString& PlaceholderPath);
	/** Puts the imported mesh in the placeholder's place (set on the ground under it), or in its blockout's. */
	TESKUEDITOR_API FPlaceImportOutcome PlaceAtPlaceholder(const FString& PlaceholderPath, const FTeskuImportResult& Result, bool bSetGround);
}
