// Synthetic bullet-hole decals for the recipe content: a colour image whose alpha is the hole's
// coverage, and the matching tangent-space normal map of its crater, both PNG.
#pragma once

#include "CoreMinimal.h"

namespace RecipeSources
{
	/** How a surface takes a hit: the hole's tint, the rim's, and how much it cracks or splinters. */
	struct FDecalLook
	{
		FLinearColor Hole = FLinearColor(0.03f, 0.03f, 0.03f, 1.0f);
		FLinearColor Rim = FLinearColor(0.35f, 0.33f, 0.30f, 1.0f);
		/** Radial cracks (glass, ceramic), 0 for none. */
		int32 Cracks = 0;
		/** How far the rim spreads, as a share of the image's half width. */
		double RimRadius = 0.55;
		/** Streaks along one direction (wood grain). */
		bool bGrain = false;
	};

	constexpr int32 DecalSize = 64;

	/** The decal's colour image with coverage in alpha. */
	TArray<uint8> DecalColourPng(const FDecalLook& Look, uint32 Seed);
	/** The crater's normal map. */
	TArray<uint8> DecalNormalPng(const FDecalLook& Look, uint32 Seed);
}
