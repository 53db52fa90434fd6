// FTeskuColourSample: what one material gives the atlas bake: its base-colour texels with a tint,
// or one flat colour when it has no readable base-colour texture.
#pragma once

#include "CoreMinimal.h"

struct FTeskuColourSample
{
	/** Mip 0 of the base-colour texture as 8-bit sRGB colours, row after row; empty when there is none. */
	TArray<FColor> Pixels;
	int32 Width = 0;
	int32 Height = 0;
	/** Linear; multiplies the texels unless it is white. */
	FLinearColor Tint = FLinearColor::White;
	/** Used when Pixels is empty. */
	FColor FlatColour = FColor(153, 153, 153, 255);
};
