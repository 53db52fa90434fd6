// FTeskuRecipeMeshRow: one recipe mesh (floor tile, target block, glass pane, ball): the basic shape
// it copies, what it is made of and the instance its slot shows.
#pragma once

#include "Containers/ArrayView.h"
#include "CoreMinimal.h"

struct FTeskuRecipeMeshRow
{
	/** The mesh is "SM_Tesku_<Name>". */
	const TCHAR* Name = TEXT("");
	/** A basic shape of /Engine/BasicShapes. */
	const TCHAR* Shape = TEXT("");
	const TCHAR* MaterialClass = TEXT("");
	const TCHAR* Substrate = TEXT("");
	float DensityKgM3 = 0.0f;
	bool bHollow = false;
	/** The build's material instance of this key shows in slot 0. */
	const TCHAR* MaterialKey = TEXT("");
	FVector BuildScale = FVector::OneVector;
};

namespace TeskuRecipeContent
{
	/** The nine recipe meshes, in the order they are made. */
	TConstArrayView<FTeskuRecipeMeshRow> RecipeMeshRows();
}
