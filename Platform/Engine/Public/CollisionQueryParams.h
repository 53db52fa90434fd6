// The parameters of a collision query: its tag, whether it traces triangles, what it ignores,
// and how it answers each channel.
#pragma once

#include "CoreMinimal.h"
#include "PhysicsEngine/BodyInstance.h"

class AActor;
class UPrimitiveComponent;

struct ENGINE_API FCollisionQueryParams
{
	FCollisionQueryParams() = default;
	explicit FCollisionQueryParams(FName InTraceTag, bool bInTraceComplex = false, const AActor* InIgnoreActor = nullptr);

	void AddIgnoredActor(const AActor* InIgnoreActor);
	void AddIgnoredActors(const TArray<AActor*>& InIgnoreActors);
	void AddIgnoredComponent(const UPrimitiveComponent* InIgnoreComponent);
	bool IsIgnored(const AActor* Actor) const;
	bool IsIgnored(const UPrimitiveComponent* Component) const;
	const TArray<const AActor*>& GetIgnoredActors() const { return IgnoreActors; }
	void ClearIgnoredActors() { IgnoreActors.Reset(); }

	FName TraceTag;
	FName OwnerTag;
	/** Trace against triangles where a mesh has them, rather than its simple shapes. */
	bool bTraceComplex = false;
	bool bFindInitialOverlaps = true;
	bool bReturnFaceIndex = false;
	bool bReturnPhysicalMaterial = false;
	bool bIgnoreBlocks = false;
	bool bIgnoreTouches = false;

	static const FCollisionQueryParams DefaultQueryParam;

private:
	TArray<const AActor*> IgnoreActors;
	TArray<const UPrimitiveComponent*> IgnoreComponents;
};

struct ENGINE_API FCollisionResponseParams
{
	FCollisionResponseParams() = default;
	explicit FCollisionResponseParams(ECollisionResponse DefaultResponse) : CollisionResponse(DefaultResponse) {}
	explicit FCollisionResponseParams(const FCollisionResponseContainer& ResponseContainer) : CollisionResponse(ResponseContainer) {}

	FCollisionResponseContainer CollisionResponse;

	static const FCollisionResponseParams DefaultResponseParam;
};
