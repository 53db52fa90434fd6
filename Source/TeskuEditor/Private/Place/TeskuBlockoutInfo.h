// FTeskuBlockoutInfo: one blockout as read: its label, search words, box and candidates.
#pragma once

#include "CoreMinimal.h"
#include "Place/TeskuBlockoutBox.h"
#include "Place/TeskuBlockoutCandidate.h"
#include "UObject/WeakObjectPtrTemplates.h"

class AActor;
class FJsonObject;

struct TESKUEDITOR_API FTeskuBlockoutInfo
{
	/** Held weakly: a blockout deleted after reading reads as gone. */
	TWeakObjectPtr<AActor> Actor;
	/** The label when read. */
	FString Label;
	/** Search words joined by one blank; empty when the text says nothing. */
	FString Words;
	/** Words is empty: someone has to say what it is before it can be matched. */
	bool bNeedsWords = true;
	FTeskuBlockoutBox Box;
	/** Best first; empty after reading. */
	TArray<FTeskuBlockoutCandidate> Candidates;

	/** {"actor", "actor_path" (while the actor lives), "words", "needs_words", "size_m", "base_m", "yaw_deg", "candidates"}. */
	TSharedPtr<FJsonObject> ToJson() const;
};
