/*
 * Builds the lists of actors and components that a collision query ignores, and reads or resets a
 * hit result. Nulls and duplicates are dropped as entries are added, so callers can pass optional
 * pointers directly.
 */
#include "CollisionQueryParams.h"

#include "Components/PrimitiveComponent.h"
#include "Engine/HitResult.h"
#include "GameFramework/Actor.h"

const FCollisionQueryParams FCollisionQueryParams::DefaultQueryParam;
const FCollisionResponseParams FCollisionResponseParams::DefaultResponseParam;

FCollisionQueryParams::FCollisionQueryParams(FName InTraceTag, bool bInTraceComplex, const AActor* InIgnoreActor)
	: TraceTag(InTraceTag), bTraceComplex(bInTraceComplex)
{
	AddIgnoredActor(InIgnoreActor);
}

void FCollisionQueryParams::AddIgnoredActor(const AActor* InIgnoreActor)
{
	if (InIgnoreActor) { IgnoreActors.AddUnique(InIgnoreActor); }
}

void FCollisionQueryParams::AddIgnoredActors(const TArray<AActor*>& InIgnoreActors)
{
	for (const AActor* Actor : InIgnoreActors) { AddIgnoredActor(Actor); }
}

void FCollisionQueryParams::AddIgnoredComponent(const UPrimitiveComponent* InIgnoreComponent)
{
	if (InIgnoreComponent) { IgnoreComponents.AddUnique(InIgnoreComponent); }
}

bool FCollisionQueryParams::IsIgnored(const AActor* Actor) const
{
	return Actor && IgnoreActors.Contains(Actor);
}

bool FCollisionQueryParams::IsIgnored(const UPrimitiveComponent* Component) const
{
	// Ignoring an actor also covers the components it owns, without listing them. A component with
	// no owner is ignored only if listed itself.
	return Component && (IgnoreComponents.Contains(Component) || IsIgnored(Component->GetOwner()));
}

AActor* FHitResult::GetActor() const
{
	// Falls back to the owner of the hit component when the stored actor yields null.
	if (AActor* Actor = HitActor.Get()) { return Actor; }
	const UPrimitiveComponent* Hit = Component.Get();
	return Hit ? Hit->GetOwner() : nullptr;
}

UPrimitiveComponent* FHitResult::GetComponent() const
{
	return Component.Get();
}

void FHitResult::Reset(float InTime, bool bPreserveTraceData)
{
	// Saved first because the assignment below returns the whole struct to its defaults, trace
	// ends included.
	const FVector SavedStart = TraceStart;
	const FVector SavedEnd = TraceEnd;
	*this = FHitResult();
	Time = InTime;
	if (bPreserveTraceData)
	{
		TraceStart = SavedStart;
		TraceEnd = SavedEnd;
	}
}
