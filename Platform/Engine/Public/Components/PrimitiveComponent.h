// UPrimitiveComponent: a scene component with a shape: it has bounds, collision (a body
// instance with its preset), materials and hit events.
#pragma once

#include "Components/SceneComponent.h"
#include "CoreMinimal.h"
#include "Delegates/DelegateCombinations.h"
#include "Engine/EngineTypes.h"
#include "Engine/HitResult.h"
#include "PhysicsEngine/BodyInstance.h"

class FPrimitiveSceneProxy;
class UBodySetup;
class UMaterialInterface;
class UMaterialInstanceDynamic;
class UPhysicalMaterial;
class UPrimitiveComponent;

DECLARE_DYNAMIC_MULTICAST_DELEGATE_FiveParams(FComponentHitSignature, UPrimitiveComponent*, HitComponent, AActor*, OtherActor, UPrimitiveComponent*, OtherComp,
	FVector, NormalImpulse, const FHitResult&, Hit);

UCLASS(abstract)
class ENGINE_API UPrimitiveComponent : public USceneComponent
{
	GENERATED_BODY()
	DECLARE_CLASS(UPrimitiveComponent, USceneComponent, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UPrimitiveComponent() = default;
	explicit UPrimitiveComponent(const FObjectInitializer& ObjectInitializer);

	// Collision
	void SetCollisionProfileName(FName InCollisionProfileName, bool bUpdateOverlaps = true);
	FName GetCollisionProfileName() const { return BodyInstance.GetCollisionProfileName(); }
	void SetCollisionEnabled(ECollisionEnabled::Type NewType) { BodyInstance.SetCollisionEnabled(NewType); }
	ECollisionEnabled::Type GetCollisionEnabled() const { return BodyInstance.GetCollisionEnabled(); }
	bool IsCollisionEnabled() const { return GetCollisionEnabled() != ECollisionEnabled::NoCollision; }
	bool IsQueryCollisionEnabled() const { return CollisionEnabledHasQuery(GetCollisionEnabled()); }
	void SetCollisionObjectType(ECollisionChannel Channel) { BodyInstance.SetObjectType(Channel); }
	ECollisionChannel GetCollisionObjectType() const { return BodyInstance.GetObjectType(); }
	void SetCollisionResponseToChannel(ECollisionChannel Channel, ECollisionResponse NewResponse) { BodyInstance.SetResponseToChannel(Channel, NewResponse); }
	void SetCollisionResponseToAllChannels(ECollisionResponse NewResponse) { BodyInstance.SetResponseToAllChannels(NewResponse); }
	ECollisionResponse GetCollisionResponseToChannel(ECollisionChannel Channel) const { return BodyInstance.GetResponseToChannel(Channel); }
	void SetGenerateOverlapEvents(bool bInGenerateOverlapEvents) { bGenerateOverlapEvents = bInGenerateOverlapEvents; }
	bool GetGenerateOverlapEvents() const { return bGenerateOverlapEvents; }
	void SetNotifyRigidBodyCollision(bool bNewNotifyRigidBodyCollision) { BodyInstance.bNotifyRigidBodyCollision = bNewNotifyRigidBodyCollision; }
	bool IsSimulatingPhysics(FName BoneName = NAME_None) const { return BodyInstance.bSimulatePhysics; }
	void SetSimulatePhysics(bool bSimulate) { BodyInstance.bSimulatePhysics = bSimulate; }
	void SetEnableGravity(bool bGravityEnabled) { BodyInstance.SetEnableGravity(bGravityEnabled); }
	void SetPhysMaterialOverride(UPhysicalMaterial* NewPhysMaterial) { BodyInstance.SetPhysMaterialOverride(NewPhysMaterial); }
	void SetMassOverrideInKg(FName BoneName = NAME_None, float MassInKg = 1.0f, bool bOverrideMass = true) { BodyInstance.SetMassOverride(MassInKg, bOverrideMass); }
	void SetLinearDamping(float InDamping) { BodyInstance.SetLinearDamping(InDamping); }
	void SetAngularDamping(float InDamping) { BodyInstance.SetAngularDamping(InDamping); }
	FBodyInstance* GetBodyInstance(FName BoneName = NAME_None, bool bGetWelded = true, int32 Index = INDEX_NONE) { return &BodyInstance; }
	/** The collision the component's body is made from; none for a bare primitive. */
	virtual UBodySetup* GetBodySetup() { return nullptr; }
	/** The mass in kg as the engine computes it for the body (0 without collision). */
	float GetMass();
	/** The world location of the body's centre of mass: the simple collision's centre, else the component's origin. */
	FVector GetCenterOfMass(FName BoneName = NAME_None) const;

	// Rigid body motion. Nothing integrates here: velocities stay as set, impulses change them at
	// once, and forces and torques are kept for the current world tick (Testing/PhysicsTesting.h).
	void SetPhysicsLinearVelocity(FVector NewVel, bool bAddToCurrent = false, FName BoneName = NAME_None);
	FVector GetPhysicsLinearVelocity(FName BoneName = NAME_None) const { return PhysicsLinearVelocity; }
	/** The body's velocity at a world point: linear plus angular about the centre of mass. */
	FVector GetPhysicsLinearVelocityAtPoint(FVector Point, FName BoneName = NAME_None) const;
	void SetPhysicsAngularVelocityInRadians(FVector NewAngVel, bool bAddToCurrent = false, FName BoneName = NAME_None);
	FVector GetPhysicsAngularVelocityInRadians(FName BoneName = NAME_None) const { return PhysicsAngularVelocity; }
	virtual void AddForce(FVector Force, FName BoneName = NAME_None, bool bAccelChange = false);
	virtual void AddForceAtLocation(FVector Force, FVector Location, FName BoneName = NAME_None);
	virtual void AddTorqueInRadians(FVector Torque, FName BoneName = NAME_None, bool bAccelChange = false);
	/** Changes the linear velocity by Impulse / mass (or by Impulse itself as a velocity change). */
	virtual void AddImpulse(FVector Impulse, FName BoneName = NAME_None, bool bVelChange = false);
	virtual void AddImpulseAtLocation(FVector Impulse, FVector Location, FName BoneName = NAME_None);
	/** An impulse away from Origin on a body whose centre of mass lies within Radius. */
	virtual void AddRadialImpulse(FVector Origin, float Radius, float Strength, ERadialImpulseFalloff Falloff, bool bVelChange = false);
	void WakeAllRigidBodies() { bRigidBodyAwake = true; }
	void WakeRigidBody(FName BoneName = NAME_None) { bRigidBodyAwake = true; }
	void PutRigidBodyToSleep(FName BoneName = NAME_None) { bRigidBodyAwake = false; }
	bool RigidBodyIsAwake(FName BoneName = NAME_None) const { return bRigidBodyAwake; }

	/** Calls OnComponentHit's bindings; the world's hit reports go through here. */
	void DispatchBlockingHit(AActor& Owner, const FHitResult& BlockingHit);

	// Materials
	virtual int32 GetNumMaterials() const { return 0; }
	virtual UMaterialInterface* GetMaterial(int32 ElementIndex) const { return nullptr; }
	virtual void SetMaterial(int32 ElementIndex, UMaterialInterface* Material) {}
	virtual void SetMaterialByName(FName MaterialSlotName, UMaterialInterface* Material);
	virtual int32 GetMaterialIndex(FName MaterialSlotName) const { return INDEX_NONE; }
	virtual TArray<FName> GetMaterialSlotNames() const { return {}; }
	/** The material of a face that a complex trace reported, with its section; null when unknown. */
	virtual UMaterialInterface* GetMaterialFromCollisionFaceIndex(int32 FaceIndex, int32& SectionIndex) const
	{
		SectionIndex = INDEX_NONE;
		return nullptr;
	}
	void GetUsedMaterials(TArray<UMaterialInterface*>& OutMaterials) const;
	/**
	 * A dynamic instance of the slot's material (or SourceMaterial), made inside this component and
	 * set on the slot; the slot's material itself when it already is a dynamic instance. Null for
	 * a slot without a material.
	 */
	UMaterialInstanceDynamic* CreateDynamicMaterialInstance(int32 ElementIndex, UMaterialInterface* SourceMaterial = nullptr, FName OptionalName = NAME_None);

	// Rendering
	/** What the renderer draws of the component this frame; null for a component it draws nothing of. */
	virtual TUniquePtr<FPrimitiveSceneProxy> CreateSceneProxy() const;

	FBodyInstance BodyInstance;
	bool bGenerateOverlapEvents = true;
	bool CastShadow = true;
	bool bCastDynamicShadow = true;
	bool bReceivesDecals = true;
	bool bSelectable = true;
	/** Hidden from the scene but still colliding. */
	bool bVisibleInRayTracing = true;

	UPROPERTY(BlueprintAssignable)
	FComponentHitSignature OnComponentHit;

private:
	FVector PhysicsLinearVelocity = FVector::ZeroVector;
	FVector PhysicsAngularVelocity = FVector::ZeroVector;
	bool bRigidBodyAwake = true;
};
