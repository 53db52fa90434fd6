// Small facts of the recipe components' bodies that several components need.
#pragma once

#include "Components/PrimitiveComponent.h"
#include "CoreMinimal.h"
#include "GameFramework/Actor.h"
#include "PhysicsEngine/BodySetup.h"
#include "Templates/Casts.h"

class UPhysicalMaterial;

/** The body's own simple physical material: its override, else its body setup's; null without either. */
inline UPhysicalMaterial* TeskuSimplePhysicalMaterial(UPrimitiveComponent* Body)
{
	if (!Body) { return nullptr; }
	if (FBodyInstance* Instance = Body->GetBodyInstance(); Instance && Instance->PhysMaterialOverride) { return Instance->PhysMaterialOverride; }
	const UBodySetup* Setup = Body->GetBodySetup();
	return Setup ? Setup->GetPhysMaterial() : nullptr;
}

/** The owner's root when it is a primitive component, else null. */
inline UPrimitiveComponent* TeskuRootPrimitive(const AActor* Owner)
{
	return Owner ? Cast<UPrimitiveComponent>(Owner->GetRootComponent()) : nullptr;
}
