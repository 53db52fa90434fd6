// The mass a body gets from its collision: the shapes' volume times the material's density, raised to
// the material's power and scaled, or the override; never under a gram.
#pragma once

#include "CoreMinimal.h"

struct FKAggregateGeom;
class UPhysicalMaterial;

namespace UE::PhysicsEngine
{
	/** Nothing weighs less than hydrogen: densities are held at or above this, in g/cm3. */
	inline constexpr float MinDensityGramsPerCubicCm = 0.00009f;
	/** No body weighs less than a gram. */
	inline constexpr float MinBodyMassKg = 0.001f;

	/** Kilograms of the volume (cm3) at the density (g/cm3), before the power and the scale. */
	ENGINE_API float MassOfVolumeKg(float VolumeCubicCm, float DensityGramsPerCubicCm);
	/**
	 * The body's mass as the engine computes it: volume x density (the material's, or the default
	 * material's 1 g/cm3 and power 0.75 when none), raised to RaiseMassToPower (held in 0..1),
	 * times MassScale; with an override, the override. At least MinBodyMassKg either way.
	 */
	ENGINE_API float ComputeBodyMassKg(const FKAggregateGeom& Geom, const FVector& Scale3D, const UPhysicalMaterial* Material, float MassScale = 1.0f,
		bool bOverrideMass = false, float MassInKgOverride = 0.0f);
}
