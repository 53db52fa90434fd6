// The default impact profile's rows, built from the manifest's row objects: the row's own assets
// (cues, concurrency, decal instance) made under the row's name, the rest looked up in the build.
#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "TeskuImpactTypes.h"

struct FTeskuRecipeBuild;

namespace TeskuRecipeContent
{
	/** The object sizes every row is tuned for: small, medium and large (cm), and the bands between them. */
	struct FRecipeSizes
	{
		FVector ReferenceCm = FVector(6.0, 20.0, 70.0);
		FVector2D BandsCm = FVector2D(11.0, 38.0);
	};

	/** "sizes_cm" (exactly three numbers) and "size_bands_cm" (the first two of at least two); defaults otherwise. */
	FRecipeSizes ReadRecipeSizes(const FJsonObject& Manifest);

	/** One profile row from a row object; the assets it names are made now and listed in the build. */
	FTeskuImpactEffect BuildProfileRow(FTeskuRecipeBuild& Build, const FJsonObject& Row, const FRecipeSizes& Sizes);
}
