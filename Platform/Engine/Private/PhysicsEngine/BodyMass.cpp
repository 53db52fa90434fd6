/*
 * Works out a body's mass in kilograms from its scaled collision volume and material density, or
 * takes the override mass instead; both paths apply the MinBodyMassKg floor.
 */
#include "PhysicsEngine/BodyMass.h"

#include "PhysicalMaterials/PhysicalMaterial.h"
#include "PhysicsEngine/AggregateGeom.h"

namespace UE::PhysicsEngine
{
	float MassOfVolumeKg(float VolumeCubicCm, float DensityGramsPerCubicCm)
	{
		// The factor turns grams into kilograms: 1,000,000 cubic cm at an effective density of 1
		// gives 1000 kg.
		return VolumeCubicCm * FMath::Max(MinDensityGramsPerCubicCm, DensityGramsPerCubicCm) * 0.001f;
	}

	float ComputeBodyMassKg(const FKAggregateGeom& Geom, const FVector& Scale3D, const UPhysicalMaterial* Material, float MassScale, bool bOverrideMass, float MassInKgOverride)
	{
		if (bOverrideMass) { return FMath::Max(MassInKgOverride, MinBodyMassKg); }
		const UPhysicalMaterial* Used = Material ? Material : GetDefault<UPhysicalMaterial>();
		const float BaseMass = MassOfVolumeKg(Geom.GetScaledVolume(Scale3D), Used->Density);
		// Powers below 1 flatten large masses: 1000 kg raised to 0.75 is about 178 kg, before
		// MassScale.
		const float Power = FMath::Clamp(Used->RaiseMassToPower, UE_KINDA_SMALL_NUMBER, 1.0f);
		return FMath::Max(MassScale * FMath::Pow(BaseMass, Power), MinBodyMassKg);
	}
}
