/*
 * Gives components with a body and materials their common behaviour: collision profile, mass, hit
 * notices and material slots. The material helpers work through GetMaterial, SetMaterial,
 * GetNumMaterials and GetMaterialIndex, so they follow whatever slots a subclass provides.
 */
#include "Components/PrimitiveComponent.h"

#include "Engine/CollisionProfile.h"
#include "GameFramework/Actor.h"
#include "Materials/MaterialInstanceDynamic.h"
#include "Materials/MaterialInterface.h"
#include "Templates/Casts.h"
#include "PhysicsEngine/BodySetup.h"
#include "PrimitiveSceneProxy.h"
#include "UObject/PropertyTable.h"

IMPLEMENT_CLASS(UPrimitiveComponent,
	Class.Property(TEXT("BodyInstance"), &ThisClass::BodyInstance, CPF_Edit);
	Class.Property(TEXT("bGenerateOverlapEvents"), &ThisClass::bGenerateOverlapEvents, CPF_Edit);
	Class.Property(TEXT("CastShadow"), &ThisClass::CastShadow, CPF_Edit);
	Class.Property(TEXT("bCastDynamicShadow"), &ThisClass::bCastDynamicShadow, CPF_Edit);
	Class.Property(TEXT("bReceivesDecals"), &ThisClass::bReceivesDecals, CPF_Edit);
	Class.Property(TEXT("bSelectable"), &ThisClass::bSelectable, CPF_Edit);
	Class.Property(TEXT("bVisibleInRayTracing"), &ThisClass::bVisibleInRayTracing, CPF_Edit);
)

UPrimitiveComponent::UPrimitiveComponent(const FObjectInitializer& ObjectInitializer) : USceneComponent(ObjectInitializer)
{
	// A new component starts with the BlockAllDynamic profile until another one is set.
	BodyInstance.SetCollisionProfileName(UCollisionProfile::BlockAllDynamic_ProfileName);
}

void UPrimitiveComponent::SetCollisionProfileName(FName InCollisionProfileName, bool)
{
	BodyInstance.SetCollisionProfileName(InCollisionProfileName);
}

float UPrimitiveComponent::GetMass()
{
	UBodySetup* Setup = GetBodySetup();
	// Zero stands for no body or collision switched off, so test the result before dividing by it.
	if (!Setup || !IsCollisionEnabled()) { return 0.0f; }
	return Setup->CalculateMass(this);
}

void UPrimitiveComponent::DispatchBlockingHit(AActor& Owner, const FHitResult& BlockingHit)
{
	UPrimitiveComponent* OtherComponent = BlockingHit.GetComponent();
	// The owner hears of the hit before the component's listeners do. Both get a zero impulse, as
	// this notice carries only the blocking hit and no force.
	Owner.NotifyHit(this, BlockingHit.GetActor(), OtherComponent, true, BlockingHit.Location, BlockingHit.Normal, FVector::ZeroVector, BlockingHit);
	OnComponentHit.Broadcast(this, BlockingHit.GetActor(), OtherComponent, FVector::ZeroVector, BlockingHit);
}

void UPrimitiveComponent::SetMaterialByName(FName MaterialSlotName, UMaterialInterface* Material)
{
	const int32 Index = GetMaterialIndex(MaterialSlotName);
	// A slot name that is not found changes nothing.
	if (Index != INDEX_NONE) { SetMaterial(Index, Material); }
}

UMaterialInstanceDynamic* UPrimitiveComponent::CreateDynamicMaterialInstance(int32 ElementIndex, UMaterialInterface* SourceMaterial, FName OptionalName)
{
	UMaterialInterface* Material = SourceMaterial ? SourceMaterial : GetMaterial(ElementIndex);
	// Without a source material, a dynamic instance already in the slot is returned, so repeated
	// calls keep its parameter values. With a source, a new instance is asked for even if the
	// source is itself dynamic.
	if (UMaterialInstanceDynamic* Existing = Cast<UMaterialInstanceDynamic>(Material); Existing && !SourceMaterial)
	{
		return Existing;
	}
	UMaterialInstanceDynamic* Instance = UMaterialInstanceDynamic::Create(Material, this, OptionalName);
	// The slot keeps its old material if no instance could be made, and the caller gets null.
	if (Instance) { SetMaterial(ElementIndex, Instance); }
	return Instance;
}

void UPrimitiveComponent::GetUsedMaterials(TArray<UMaterialInterface*>& OutMaterials) const
{
	for (int32 Index = 0; Index < GetNumMaterials(); ++Index)
	{
		// Empty slots are skipped and a material used in several slots is listed once. Entries
		// already in the array stay, as it is not cleared.
		if (UMaterialInterface* Material = GetMaterial(Index)) { OutMaterials.AddUnique(Material); }
	}
}

TUniquePtr<FPrimitiveSceneProxy> UPrimitiveComponent::CreateSceneProxy() const
{
	// The base class has nothing to draw; a subclass that does must override this.
	return nullptr;
}
