/*
 * Identifies a row's candidates by key and restores the choice after the list changes: Chosen is
 * only an index, so the key has to be taken before the change and given to Repick afterwards.
 */
#include "UI/Windows/TeskuBlockoutRow.h"

#include "GameFramework/Actor.h"

FString FTeskuBlockoutRow::CandidateKey(const FTeskuBlockoutCandidate& Candidate)
{
	return Candidate.AssetPath + TEXT("|") + Candidate.AssetId;
}

FString FTeskuBlockoutRow::ChosenKey() const
{
	return HasChoice() ? CandidateKey(Candidates[Chosen]) : FString();
}

void FTeskuBlockoutRow::Repick(const FString& OldKey)
{
	Chosen = -1;
	if (bUserPicked)
	{
		// Leave it holds until the words change.
		if (OldKey.IsEmpty()) { return; }
		for (int32 Index = 0; Index < Candidates.Num(); ++Index)
		{
			if (CandidateKey(Candidates[Index]).Equals(OldKey, ESearchCase::IgnoreCase))
			{
				Chosen = Index;
				return;
			}
		}
		// The picked candidate is gone, so the row returns to taking the first one by itself.
		bUserPicked = false;
	}
	Chosen = Candidates.IsEmpty() ? -1 : 0;
}

bool FTeskuBlockoutRow::IsLive() const
{
	const AActor* Live = Actor.Get();
	return Live != nullptr && IsValid(Live);
}
