/*
 * Holds the collision shapes and default body settings of an asset and answers for their material,
 * trace flag and mass. CalculateMass picks the settings and leaves the arithmetic to
 * ComputeBodyMassKg. Invalidating and creating physics meshes are counted, and creation also
 * refreshes data derived from the shapes and from the owning static mesh.
 */
#include "PhysicsEngine/BodySetup.h"

#include "Engine/StaticMesh.h"
#include "StaticMesh/StaticMeshBuild.h"
#include "Templates/Casts.h"

#include "Components/PrimitiveComponent.h"
#include "PhysicalMaterials/PhysicalMaterial.h"
#include "PhysicsEngine/BodyMass.h"
#include "UObject/PropertyTable.h"

IMPLEMENT_CLASS(UBodySetup,
	Class.Property(TEXT("AggGeom"), &ThisClass::AggGeom, CPF_Edit);
	Class.Property(TEXT("CollisionTraceFlag"), &ThisClass::CollisionTraceFlag, CPF_Edit);
	Class.Property(TEXT("PhysMaterial"), &ThisClass::PhysMaterial, CPF_Edit);
	Class.Property(TEXT("DefaultInstance"), &ThisClass::DefaultInstance, CPF_Edit);
	Class.Property(TEXT("bDoubleSidedGeometry"), &ThisClass::bDoubleSidedGeometry, CPF_Edit);
	Class.Property(TEXT("bGenerateMirroredCollision"), &ThisClass::bGenerateMirroredCollision);
	Class.Property(TEXT("bSupportUVsAndFaceRemap"), &ThisClass::bSupportUVsAndFaceRemap, CPF_Edit);
)

UBodySetup::UBodySetup(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer)
{
	// Applies the whole profile, so the default body gets its channel and responses as well as the
	// name, provided the profile is known.
	DefaultInstance.SetCollisionProfileName(TEXT("BlockAll"));
}

void UBodySetup::RemoveSimpleCollision()
{
	AggGeom.EmptyElements();
	InvalidatePhysicsData();
}

// Appends to the shapes already present and does not look for duplicates, so adding the same
// geometry twice doubles its shapes.
void UBodySetup::AddCollisionFrom(const FKAggregateGeom& FromAggGeom)
{
	AggGeom.SphereElems.Append(FromAggGeom.SphereElems);
	AggGeom.BoxElems.Append(FromAggGeom.BoxElems);
	AggGeom.SphylElems.Append(FromAggGeom.SphylElems);
	AggGeom.ConvexElems.Append(FromAggGeom.ConvexElems);
}

UPhysicalMaterial* UBodySetup::GetPhysMaterial() const
{
	if (PhysMaterial) { return PhysMaterial; }
	return LoadObject<UPhysicalMaterial>(nullptr, TEXT("/Engine/EngineMaterials/DefaultPhysicalMaterial.DefaultPhysicalMaterial"));
}

ECollisionTraceFlag UBodySetup::GetCollisionTraceFlag() const
{
	return CollisionTraceFlag;
}

// With a component, its own body settings and world scale count; without one, the default instance
// is measured at scale 1. The material is the body's override first, then this setup's, then the
// engine default.
float UBodySetup::CalculateMass(const UPrimitiveComponent* Component) const
{
	const FBodyInstance& Body = Component ? Component->BodyInstance : DefaultInstance;
	const FVector Scale = Component ? Component->GetComponentTransform().GetScale3D() : FVector::OneVector;
	const UPhysicalMaterial* Material = Body.PhysMaterialOverride ? Body.PhysMaterialOverride : GetPhysMaterial();
	return UE::PhysicsEngine::ComputeBodyMassKg(AggGeom, Scale, Material, Body.MassScale, Body.bOverrideMass, Body.MassInKgOverride);
}

void UBodySetup::InvalidatePhysicsData()
{
	++InvalidateCount;
}

// The UV step runs only if the outer static mesh still uses this setup, so a setup the mesh has
// replaced does not refill the mesh's collision UVs.
void UBodySetup::CreatePhysicsMeshes()
{
	++CreatePhysicsMeshesCount;
	// Each convex element's box is brought up to date here, so edits to the hulls need this call
	// before their boxes are relied on.
	for (FKConvexElem& Convex : AggGeom.ConvexElems) { Convex.UpdateElemBox(); }
	// Cooking the complex collision is when its UVs for hits are kept.
	if (UStaticMesh* Mesh = Cast<UStaticMesh>(GetOuter()); Mesh && Mesh->GetBodySetup() == this) { UE::Engine::Private::FillCollisionUVInfo(*Mesh); }
}
