/*
 * Ties a component to a static mesh and answers questions about materials, sockets, bounds and
 * collision from that mesh. Materials are looked up in the component's overrides first and in the
 * mesh's slots second, with a null override meaning that the mesh decides. Most queries accept a
 * missing mesh and return an empty or null result. The bounds are a stored copy derived from the
 * mesh, so SetStaticMesh refreshes them, and RefreshComponentsShowing does so for components in
 * use when the mesh itself has changed.
 */
#include "Components/StaticMeshComponent.h"

#include "Engine/CollisionProfile.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshSocket.h"
#include "Engine/World.h"
#include "Materials/MaterialInterface.h"
#include "StaticMesh/StaticMeshBuild.h"
#include "StaticMeshResources.h"
#include "UObject/PropertyTable.h"
#include "UObject/UObjectIterator.h"

struct FStaticMeshComponentTable
{
	static void Fill(UE::CoreUObject::TClassBuilder<UStaticMeshComponent>& Class)
	{
		Class.Property(TEXT("StaticMesh"), &UStaticMeshComponent::StaticMesh, CPF_Edit);
	}
};

IMPLEMENT_CLASS(UStaticMeshComponent,
	FStaticMeshComponentTable::Fill(Class);
	Class.Property(TEXT("OverrideMaterials"), &ThisClass::OverrideMaterials, CPF_Edit);
	Class.Property(TEXT("bUseDefaultCollision"), &ThisClass::bUseDefaultCollision);
	Class.Property(TEXT("ForcedLodModel"), &ThisClass::ForcedLodModel, CPF_Edit);
	Class.Property(TEXT("MinLOD"), &ThisClass::MinLOD, CPF_Edit);
	Class.Property(TEXT("bOverrideLightMapRes"), &ThisClass::bOverrideLightMapRes, CPF_Edit);
	Class.Property(TEXT("OverriddenLightMapRes"), &ThisClass::OverriddenLightMapRes, CPF_Edit);
)

UStaticMeshComponent::UStaticMeshComponent(const FObjectInitializer& ObjectInitializer) : UPrimitiveComponent(ObjectInitializer)
{
	// A mesh blocks by default, unlike the shapes, which overlap.
	BodyInstance.SetCollisionProfileName(UCollisionProfile::BlockAllDynamic_ProfileName);
}

bool UStaticMeshComponent::SetStaticMesh(UStaticMesh* NewMesh)
{
	if (NewMesh == StaticMesh) { return false; }
	// A static component of a game that is playing keeps its mesh, as the engine's does.
	const UWorld* World = GetWorld();
	// All the conditions must hold for a refusal, so a component that is unregistered, movable or
	// outside a game in play can still change its mesh. False means that nothing changed, as it
	// does for the same mesh.
	if (IsRegistered() && Mobility == EComponentMobility::Static && World && World->IsGameWorld() && World->HasBegunPlay()) { return false; }
	StaticMesh = NewMesh;
	UpdateBounds();
	return true;
}

int32 UStaticMeshComponent::GetNumMaterials() const
{
	const int32 MeshSlots = StaticMesh ? StaticMesh->GetStaticMaterials().Num() : 0;
	// Overrides may reach past the mesh's slots: two slots and four overrides count as four.
	return FMath::Max(MeshSlots, OverrideMaterials.Num());
}

UMaterialInterface* UStaticMeshComponent::GetMaterial(int32 ElementIndex) const
{
	// A null entry is only a gap in the overrides and falls through to the mesh's own material.
	if (OverrideMaterials.IsValidIndex(ElementIndex) && OverrideMaterials[ElementIndex]) { return OverrideMaterials[ElementIndex]; }
	return StaticMesh ? StaticMesh->GetMaterial(ElementIndex) : nullptr;
}

void UStaticMeshComponent::SetMaterial(int32 ElementIndex, UMaterialInterface* Material)
{
	if (ElementIndex < 0) { return; }
	if (OverrideMaterials.IsValidIndex(ElementIndex) && OverrideMaterials[ElementIndex] == Material) { return; }
	// Grows just far enough. Setting index 3 on an empty list makes four entries, and 0 to 2 stay
	// null, so they still show the mesh's materials.
	if (OverrideMaterials.Num() <= ElementIndex) { OverrideMaterials.SetNum(ElementIndex + 1); }
	OverrideMaterials[ElementIndex] = Material;
}

int32 UStaticMeshComponent::GetMaterialIndex(FName MaterialSlotName) const
{
	return StaticMesh ? StaticMesh->GetMaterialIndex(MaterialSlotName) : INDEX_NONE;
}

TArray<FName> UStaticMeshComponent::GetMaterialSlotNames() const
{
	TArray<FName> Names;
	if (!StaticMesh) { return Names; }
	// Names come from the mesh's slots alone, in slot order; overrides beyond them have no name
	// here.
	for (const FStaticMaterial& Material : StaticMesh->GetStaticMaterials()) { Names.Add(Material.MaterialSlotName); }
	return Names;
}

UBodySetup* UStaticMeshComponent::GetBodySetup()
{
	return StaticMesh ? StaticMesh->GetBodySetup() : nullptr;
}

FBoxSphereBounds UStaticMeshComponent::CalcBounds(const FTransform& LocalToWorld) const
{
	// A mesh without a valid box has nothing to measure, so the bounds become a point at the
	// component.
	if (!StaticMesh || !StaticMesh->GetBounds().GetBox().IsValid) { return Super::CalcBounds(LocalToWorld); }
	return FBoxSphereBounds(StaticMesh->GetBoundingBox().TransformBy(LocalToWorld));
}

FTransform UStaticMeshComponent::GetSocketTransform(FName InSocketName) const
{
	FTransform Transform;
	// A socket that is found but cannot give its transform is treated like a missing one: both end
	// at the component's own transform.
	if (const UStaticMeshSocket* Socket = StaticMesh ? StaticMesh->FindSocket(InSocketName) : nullptr; Socket && Socket->GetSocketTransform(Transform, this))
	{
		return Transform;
	}
	return Super::GetSocketTransform(InSocketName);
}

bool UStaticMeshComponent::DoesSocketExist(FName InSocketName) const
{
	return StaticMesh && StaticMesh->FindSocket(InSocketName);
}

UMaterialInterface* UStaticMeshComponent::GetMaterialFromCollisionFaceIndex(int32 FaceIndex, int32& SectionIndex) const
{
	SectionIndex = INDEX_NONE;
	// A negative face index is ruled out here, because it would pass the comparison below and
	// match the first colliding section.
	const FStaticMeshLODResources* Resources = StaticMesh && FaceIndex >= 0 ? UE::Engine::Private::CollisionLODResources(*StaticMesh) : nullptr;
	if (!Resources) { return nullptr; }
	int64 Faces = 0;
	for (int32 Index = 0; Index < Resources->Sections.Num(); ++Index)
	{
		const FStaticMeshSection& Section = Resources->Sections[Index];
		if (!Section.bEnableCollision) { continue; }
		// Collision faces are numbered across the colliding sections only. With sections of 10
		// triangles, 5 without collision and 20, face 12 is past the first 10 but below 30, so it
		// belongs to section 2.
		Faces += Section.NumTriangles;
		if (FaceIndex < Faces)
		{
			SectionIndex = Index;
			return GetMaterial(Section.MaterialIndex);
		}
	}
	return nullptr;
}

void UStaticMeshComponent::RecreatePhysicsState()
{
	// The body is made from the mesh's body setup where it is queried; what it is placed by are the bounds.
	UpdateBounds();
}

void UE::Engine::Private::RefreshComponentsShowing(UStaticMesh& Mesh)
{
	// Class default objects are passed over, as they are templates and show nothing.
	for (TObjectIterator<UStaticMeshComponent> It(RF_ClassDefaultObject | RF_MirroredGarbage); It; ++It)
	{
		if (It->GetStaticMesh() != &Mesh) { continue; }
		// The mesh pointer is unchanged, so SetStaticMesh would return early; the derived state is
		// refreshed directly instead.
		It->UpdateBounds();
		It->RecreatePhysicsState();
		It->MarkRenderStateDirty();
	}
}
