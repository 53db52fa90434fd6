// FTeskuBlockoutRow: one row of the blockout replacement window: the blockout as read, its
// candidates, which one goes in (or none), whether the user chose that, and what the service's
// search was last asked for it.
#pragma once

#include "CoreMinimal.h"
#include "Place/TeskuBlockoutInfo.h"

class SHorizontalBox;

struct TESKUEDITOR_API FTeskuBlockoutRow : public FTeskuBlockoutInfo
{
	/** Index into Candidates; -1 leaves the blockout as it is. */
	int32 Chosen = -1;
	/** The user chose in this row (a candidate or leaving it). */
	bool bUserPicked = false;
	/** The ask key the row had when the service's search was last asked for it; empty when not asked. */
	FString AskedKey;
	/** The row's toggles; rebuilt when its candidates change. */
	TSharedPtr<SHorizontalBox> ChoicesBox;

	/** The asset path, "|" and the asset id: one candidate across list changes (compared ignoring case). */
	static FString CandidateKey(const FTeskuBlockoutCandidate& Candidate);
	/** The key of the chosen candidate; empty when none is chosen. */
	FString ChosenKey() const;
	/** Chooses again after Candidates changed: the user's pick where it still is, else the first. */
	void Repick(const FString& OldKey);
	/** The words, "|" and the scene words. */
	FString AskKey(const FString& SceneWords) const { return Words + TEXT("|") + SceneWords; }
	/** The actor still stands in the level. */
	bool IsLive() const;
	/** Chosen points at a candidate. */
	bool HasChoice() const { return Candidates.IsValidIndex(Chosen); }
};
