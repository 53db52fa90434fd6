/*
 * Creates decals in the world or on another component and removes them when their life span runs
 * out. Both spawn functions check their input, make the component, place it, register it and only
 * then start the life span timer. When the timer fires, the decal is destroyed, and its owner may
 * go with it, depending on the stored fade settings.
 */
#include "Components/DecalComponent.h"

#include "Engine/World.h"
#include "GameFramework/WorldSettings.h"
#include "Kismet/GameplayStatics.h"
#include "TimerManager.h"
#include "UObject/PropertyTable.h"

IMPLEMENT_CLASS(UDecalComponent,
	Class.Property(TEXT("DecalMaterial"), &ThisClass::DecalMaterial, CPF_Edit);
	Class.Property(TEXT("DecalSize"), &ThisClass::DecalSize, CPF_Edit);
	Class.Property(TEXT("FadeScreenSize"), &ThisClass::FadeScreenSize, CPF_Edit);
)
IMPLEMENT_CLASS(UGameplayStatics)

void UDecalComponent::SetFadeOut(float StartDelay, float Duration, bool bDestroyOwnerAfterFading)
{
	// Nothing is started here. The values are read when the life span ends, so they must be set
	// before then.
	FadeStartDelay = StartDelay;
	FadeDuration = Duration;
	bDestroyOwnerAfterFade = bDestroyOwnerAfterFading;
}

void UDecalComponent::SetLifeSpan(float LifeSpan)
{
	UWorld* World = GetWorld();
	if (!World) { return; }
	if (LifeSpan <= 0.0f)
	{
		// Zero or less means no limit, and also cancels a life span set earlier.
		World->GetTimerManager().ClearTimer(LifeSpanTimer);
		return;
	}
	World->GetTimerManager().SetTimer(LifeSpanTimer, this, &UDecalComponent::LifeSpanCallback, LifeSpan, false);
}

void UDecalComponent::LifeSpanCallback()
{
	// Fetched before the component is destroyed, because it is still needed afterwards.
	AActor* Owner = GetOwner();
	DestroyComponent();
	// The world's settings actor holds every unattached decal and is never the decal's to destroy.
	if (bDestroyOwnerAfterFade && (FadeStartDelay > 0.0f || FadeDuration > 0.0f) && Owner && !Owner->IsA<AWorldSettings>()) { Owner->Destroy(); }
}

void UDecalComponent::OnUnregister()
{
	// A decal taken out of its world must not be called back by a timer still running there.
	if (UWorld* World = GetWorld()) { World->GetTimerManager().ClearTimer(LifeSpanTimer); }
	Super::OnUnregister();
}

namespace
{
	UDecalComponent* MakeDecal(AActor& Owner, UMaterialInterface* Material, const FVector& Size)
	{
		// Transient, so a spawned decal is not saved with its owner. It is not registered yet; the
		// callers do that after placing it.
		UDecalComponent* Decal = NewObject<UDecalComponent>(&Owner, NAME_None, RF_Transient);
		Decal->DecalMaterial = Material;
		Decal->DecalSize = Size;
		return Decal;
	}
}

UDecalComponent* UGameplayStatics::SpawnDecalAtLocation(const UObject* WorldContextObject, UMaterialInterface* DecalMaterial, FVector DecalSize,
	FVector Location, FRotator Rotation, float LifeSpan)
{
	UWorld* World = WorldContextObject ? WorldContextObject->GetWorld() : nullptr;
	// A decal with no component to follow still needs an owning actor, and the world's settings
	// actor fills that role.
	AWorldSettings* Settings = World ? World->GetWorldSettings() : nullptr;
	if (!DecalMaterial || !Settings) { return nullptr; }
	UDecalComponent* Decal = MakeDecal(*Settings, DecalMaterial, DecalSize);
	// The decal has no parent here, so the world values go straight into its relative fields.
	Decal->SetWorldLocationAndRotation(Location, Rotation);
	Decal->RegisterComponentWithWorld(World);
	Decal->SetLifeSpan(LifeSpan);
	return Decal;
}

UDecalComponent* UGameplayStatics::SpawnDecalAttached(UMaterialInterface* DecalMaterial, FVector DecalSize, USceneComponent* AttachToComponent,
	FName AttachPointName, FVector Location, FRotator Rotation, EAttachLocation::Type LocationType, float LifeSpan)
{
	AActor* Owner = AttachToComponent ? AttachToComponent->GetOwner() : nullptr;
	UWorld* World = Owner ? Owner->GetWorld() : nullptr;
	if (!DecalMaterial || !World) { return nullptr; }
	UDecalComponent* Decal = MakeDecal(*Owner, DecalMaterial, DecalSize);
	// Attached before it is placed, since a world location can only be converted once the parent
	// and socket are known.
	Decal->AttachToComponent(AttachToComponent, FAttachmentTransformRules::KeepRelativeTransform, AttachPointName);
	// KeepWorldPosition converts the input through the parent, while KeepRelativeOffset stores it
	// as it is. Any other type ignores Location and Rotation and leaves the decal's own relative
	// transform.
	if (LocationType == EAttachLocation::KeepWorldPosition) { Decal->SetWorldLocationAndRotation(Location, Rotation); }
	else if (LocationType == EAttachLocation::KeepRelativeOffset) { Decal->SetRelativeLocationAndRotation(Location, Rotation); }
	Decal->RegisterComponentWithWorld(World);
	Decal->SetLifeSpan(LifeSpan);
	return Decal;
}
