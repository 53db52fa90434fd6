/*
 * Reads a Static Mesh's simple collision for its volume and mass. A null mesh or one without
 * shapes weighs 0, even with a mass override.
 */
#include "Mesh/TeskuMeshMass.h"

#include "Engine/StaticMesh.h"
#include "PhysicalMaterials/PhysicalMaterial.h"
#include "PhysicsEngine/BodySetup.h"

bool TeskuMeshMass::HasSimpleCollision(const UStaticMesh* Mesh)
{
	const UBodySetup* Body = Mesh ? Mesh->GetBodySetup() : nullptr;
	return Body && Body->AggGeom.GetElementCount() > 0;
}

float TeskuMeshMass::CollisionVolumeCm3(const UStaticMesh* Mesh)
{
	const UBodySetup* Body = Mesh ? Mesh->GetBodySetup() : nullptr;
	const float Volume = Body ? Body->AggGeom.GetVolume(FVector::OneVector) : 0.0f;
	// FMath::Max alone would not reliably stop a NaN.
	return FMath::IsFinite(Volume) ? FMath::Max(Volume, 0.0f) : 0.0f;
}

float TeskuMeshMass::MassKg(const UStaticMesh* Mesh)
{
	if (!HasSimpleCollision(Mesh))
	{
		return 0.0f;
	}
	const UBodySetup* Body = Mesh->GetBodySetup();
	if (Body->DefaultInstance.bOverrideMass)
	{
		return Body->DefaultInstance.GetMassOverride();
	}
	const UPhysicalMaterial* Material = Body->GetPhysMaterial();
	// Density is in g/cm^3, hence the 0.001: 2000 cm^3 at density 1 weigh 2 kg.
	return CollisionVolumeCm3(Mesh) * (Material ? Material->Density : 1.0f) * 0.001f;
}
