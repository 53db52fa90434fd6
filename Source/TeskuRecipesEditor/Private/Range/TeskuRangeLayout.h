// Where the demo range puts things, shared by the range population and recipes_demo: the plinth
// row, the outliner folders, and the recipe pawn that a populated range holds.
#pragma once

#include "CoreMinimal.h"

class ATeskuRecipePawn;
class UWorld;

namespace TeskuRecipeRange
{
	/** The plinths stand in a row at this X; their tops are at PlinthTopZ. */
	constexpr double PlinthX = 900.0;
	constexpr double PlinthTopZ = 100.0;
	/** The Y of plinths 1 to 6. */
	constexpr double PlinthY[6] = {-900.0, -600.0, -300.0, 0.0, 300.0, 600.0};

	inline const TCHAR* const FloorsFolder = TEXT("Tesku Range/Floors");
	inline const TCHAR* const TargetsFolder = TEXT("Tesku Range/Targets");
	inline const TCHAR* const PoolFolder = TEXT("Tesku Range/Pool");
	inline const TCHAR* const LightingFolder = TEXT("Tesku Range/Lighting");

	/** The first recipe pawn of the world's actors (the one the range placed); null when there is none. */
	ATeskuRecipePawn* FindRecipePawn(UWorld* World);
}
