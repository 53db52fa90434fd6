// The mixes playback builds besides ComputeMix: from a 0..1 intensity and for a break, and the
// row's random draws. Draws use the process-wide 15-bit generator, so a seed repeats them.
#pragma once

#include "CoreMinimal.h"
#include "TeskuImpactTypes.h"

namespace TeskuImpactMixes
{
	/** A finite value, else 0: no NaN reaches a voice, an effect, a decal or an AI report. */
	inline float Finite(float Value) { return FMath::IsFinite(Value) ? Value : 0.0f; }

	/** A uniform 15-bit draw in 0..1 (both ends included). */
	TESKURECIPES_API double UnitDraw();
	/** Uniform between the ends, in either order. */
	TESKURECIPES_API float Draw(const FVector2D& Range);
	/** Loudness and volume follow the intensity, brightness its square root; the size only for bullets and collisions. */
	TESKURECIPES_API FTeskuImpactMix IntensityMix(const FTeskuImpactEffect& Row, ETeskuImpactKind Kind, float Intensity, float SizeCm);

	struct FBreakMix
	{
		FTeskuImpactMix Mix;
		/** The pieces factor times the mass factor: the debris patter plays at 0.55 of it. */
		float PiecesTimesMass = 0.0f;
	};
	/** Louder with more pieces and more mass; its volume and pitch already carry the row's jitter. */
	TESKURECIPES_API FBreakMix BreakMix(const FTeskuImpactEffect& Row, int32 Pieces, float MassKg, float SizeCm);
}
