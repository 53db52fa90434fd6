// Test seams of the physics data: a mesh that cannot get a body setup, the forces and impulses
// bodies received, and hit reports as the physics engine would send them.
#pragma once

#include "CoreMinimal.h"
#include "Engine/EngineTypes.h"
#include "Engine/HitResult.h"

class UPrimitiveComponent;

namespace UE::Testing
{
	/** How many convex hulls the physics engine has worked out in this process, on any thread. */
	ENGINE_API int64 NumConvexHullsComputed();

	/** While on, UStaticMesh::CreateBodySetup makes nothing. */
	ENGINE_API void SetBodySetupCreationRefused(bool bRefused);

	enum class EBodyForceKind : uint8
	{
		Force,
		ForceAtLocation,
		Torque,
		Impulse,
		ImpulseAtLocation,
		RadialImpulse,
	};

	/** One push a simulating body received. A radial impulse keeps its strength in Value.X. */
	struct FBodyForceRecord
	{
		EBodyForceKind Kind = EBodyForceKind::Force;
		FVector Value = FVector::ZeroVector;
		/** Where it acts: the given point, else the centre of mass at the time; a radial impulse's origin. */
		FVector Location = FVector::ZeroVector;
		float Radius = 0.0f;
		ERadialImpulseFalloff Falloff = RIF_Constant;
		/** Acceleration change for forces and torques, velocity change for impulses. */
		bool bAccelChange = false;
	};

	/** Forces and torques added since the body's world last began a tick, in order. */
	ENGINE_API TArray<FBodyForceRecord> GetBodyForces(const UPrimitiveComponent* Body);
	/** Impulses since the last reset, in order. */
	ENGINE_API TArray<FBodyForceRecord> GetBodyImpulses(const UPrimitiveComponent* Body);
	ENGINE_API void ResetBodyJournals();

	/**
	 * The physics engine's hit report on Body from Other: fires the owner's NotifyHit and Body's
	 * OnComponentHit with the hit's component and actor set to Other's. Only bodies with hit
	 * notifications on get reports (false otherwise).
	 */
	ENGINE_API bool InjectHit(UPrimitiveComponent* Body, UPrimitiveComponent* Other, const FVector& NormalImpulse, const FHitResult& Hit);
}
