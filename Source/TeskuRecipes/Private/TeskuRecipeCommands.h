// The helpers of the recipe console commands, shared by the commands and their tests.
#pragma once

#include "CoreMinimal.h"

class AActor;
class ATeskuRecipePawn;
class UWorld;

namespace TeskuRecipeCommands
{
	/** Words starting with a double quote are joined up to the word that ends one, without the quotes. */
	TESKURECIPES_API TArray<FString> JoinQuotedArgs(const TArray<FString>& Args);
	/** The first actor whose label matches (without regard to case), else the first whose object name does. */
	TESKURECIPES_API AActor* FindActorByLabelOrName(UWorld* World, const FString& Text);
	/** Wanted when the pawn sees the target there, else the nearest visible point of a 9 x 9 x 9 grid over the bounds, else Wanted. */
	TESKURECIPES_API FVector FindAimPoint(UWorld* World, ATeskuRecipePawn* Pawn, AActor* Target, const FVector& Wanted, const FVector& BoundsOrigin,
		const FVector& BoundsExtent);
}
