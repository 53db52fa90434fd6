// USceneComponent: a component with a transform relative to its attach parent (the world when
// it has none), and attachment: every component's world transform goes up the chain.
#pragma once

#include <cstring>

#include "Components/ActorComponent.h"
#include "CoreMinimal.h"
#include "Engine/AttachmentRules.h"

struct FHitResult;

enum class ETeleportType : uint8
{
	None,
	TeleportPhysics,
	ResetPhysics,
};

UCLASS()
class ENGINE_API USceneComponent : public UActorComponent
{
	GENERATED_BODY()
	DECLARE_CLASS(USceneComponent, UActorComponent, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	USceneComponent() = default;
	explicit USceneComponent(const FObjectInitializer& ObjectInitializer) : UActorComponent(ObjectInitializer) {}

	// Relative transform
	FVector GetRelativeLocation() const { return RelativeLocation; }
	FRotator GetRelativeRotation() const { return RelativeRotation; }
	FVector GetRelativeScale3D() const { return RelativeScale3D; }
	FTransform GetRelativeTransform() const { return FTransform(GetRelativeQuat(), RelativeLocation, RelativeScale3D); }
	void SetRelativeLocation(const FVector& NewLocation, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr, ETeleportType Teleport = ETeleportType::None);
	void SetRelativeRotation(const FRotator& NewRotation, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr, ETeleportType Teleport = ETeleportType::None);
	void SetRelativeScale3D(const FVector& NewScale3D);
	void SetRelativeTransform(const FTransform& NewTransform, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr, ETeleportType Teleport = ETeleportType::None);
	void SetRelativeLocationAndRotation(const FVector& NewLocation, const FRotator& NewRotation, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr,
		ETeleportType Teleport = ETeleportType::None);
	void AddRelativeLocation(const FVector& DeltaLocation);
	void AddRelativeRotation(const FRotator& DeltaRotation);
	/** Location, rotation and scale held in world space whatever the parent does. */
	void SetAbsolute(bool bNewAbsoluteLocation = false, bool bNewAbsoluteRotation = false, bool bNewAbsoluteScale = false);
	bool IsUsingAbsoluteLocation() const { return bAbsoluteLocation; }
	bool IsUsingAbsoluteRotation() const { return bAbsoluteRotation; }
	bool IsUsingAbsoluteScale() const { return bAbsoluteScale; }

	// World transform
	/** The transform in world space, through the attachment chain. */
	FTransform GetComponentTransform() const;
	FTransform GetComponentToWorld() const { return GetComponentTransform(); }
	FVector GetComponentLocation() const { return GetComponentTransform().GetLocation(); }
	FRotator GetComponentRotation() const { return GetComponentTransform().Rotator(); }
	FQuat GetComponentQuat() const { return GetComponentTransform().GetRotation(); }
	FVector GetComponentScale() const { return GetComponentTransform().GetScale3D(); }
	FVector GetForwardVector() const { return GetComponentTransform().GetUnitAxis(EAxis::X); }
	FVector GetRightVector() const { return GetComponentTransform().GetUnitAxis(EAxis::Y); }
	FVector GetUpVector() const { return GetComponentTransform().GetUnitAxis(EAxis::Z); }
	void SetWorldLocation(const FVector& NewLocation, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr, ETeleportType Teleport = ETeleportType::None);
	void SetWorldRotation(const FRotator& NewRotation, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr, ETeleportType Teleport = ETeleportType::None);
	void SetWorldRotation(const FQuat& NewRotation, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr, ETeleportType Teleport = ETeleportType::None);
	void SetWorldScale3D(const FVector& NewScale);
	void SetWorldTransform(const FTransform& NewTransform, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr, ETeleportType Teleport = ETeleportType::None);
	void SetWorldLocationAndRotation(const FVector& NewLocation, const FRotator& NewRotation, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr,
		ETeleportType Teleport = ETeleportType::None);
	void AddWorldOffset(const FVector& DeltaLocation, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr, ETeleportType Teleport = ETeleportType::None);
	void AddWorldRotation(const FRotator& DeltaRotation, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr, ETeleportType Teleport = ETeleportType::None);
	/** The transform of a socket in world space; the component's own for a socket it does not have. */
	virtual FTransform GetSocketTransform(FName InSocketName) const;
	FVector GetSocketLocation(FName InSocketName) const { return GetSocketTransform(InSocketName).GetLocation(); }
	virtual bool DoesSocketExist(FName InSocketName) const { return false; }

	// Attachment
	/**
	 * Attaches under Parent (at a socket of it). Refused (false, nothing changed) for a null
	 * parent, the component itself, or a parent already attached below this component.
	 */
	bool AttachToComponent(USceneComponent* Parent, const FAttachmentTransformRules& AttachmentRules, FName SocketName = NAME_None);
	bool K2_AttachToComponent(USceneComponent* Parent, FName SocketName, EAttachmentRule LocationRule, EAttachmentRule RotationRule, EAttachmentRule ScaleRule,
		bool bWeldSimulatedBodies);
	/** Old form of AttachToComponent that keeps the relative transform. */
	bool SetupAttachment(USceneComponent* InParent, FName InSocketName = NAME_None);
	void DetachFromComponent(const FDetachmentTransformRules& DetachmentRules);
	USceneComponent* GetAttachParent() const { return AttachParent; }
	FName GetAttachSocketName() const { return AttachSocketName; }
	AActor* GetAttachParentActor() const;
	const TArray<USceneComponent*>& GetAttachChildren() const { return AttachChildren; }
	void GetChildrenComponents(bool bIncludeAllDescendants, TArray<USceneComponent*>& Children) const;
	/** True when Other is this component's parent, or its parent's, up the chain. */
	bool IsAttachedTo(const USceneComponent* Other) const;

	// Visibility and mobility
	void SetVisibility(bool bNewVisibility, bool bPropagateToChildren = false);
	bool IsVisible() const { return bVisible; }
	void SetHiddenInGame(bool bNewHidden, bool bPropagateToChildren = false);
	bool bHiddenInGame = false;
	void SetMobility(EComponentMobility::Type NewMobility);
	EComponentMobility::Type GetMobility() const { return Mobility; }
	bool IsMovable() const { return Mobility == EComponentMobility::Movable; }

	// Bounds
	/** The bounds of the component placed with LocalToWorld; a point at the location for a bare scene component. */
	virtual FBoxSphereBounds CalcBounds(const FTransform& LocalToWorld) const;
	/** Recomputes Bounds (and the children's). */
	virtual void UpdateBounds();
	/** Bounds in world space, as of the last UpdateBounds. */
	FBoxSphereBounds Bounds;

	void PostLoad() override;
	void PostEditUndo() override;
	void DestroyComponent(bool bPromoteChildren = false) override;

	EComponentMobility::Type Mobility = EComponentMobility::Movable;

protected:
	void OnRegister() override;
	/** After the transform changed: bounds of this component and everything below it. */
	void TransformUpdated();

private:
	friend struct FSceneComponentTable;
	FTransform ParentToWorld() const;
	/** RelativeRotation as a quaternion: the one kept while RelativeRotation holds the bits it was made from. */
	FQuat GetRelativeQuat() const
	{
		const bool bKept = bRelativeQuatKept && std::memcmp(&RelativeQuatSource, &RelativeRotation, sizeof(FRotator)) == 0;
		return bKept ? RelativeQuat : RelativeRotation.Quaternion();
	}
	/** Makes the quaternion of RelativeRotation once for the reads of the transform that follow (bounds, world transform). */
	void KeepRelativeQuat();

	FVector RelativeLocation = FVector::ZeroVector;
	FRotator RelativeRotation = FRotator::ZeroRotator;
	FVector RelativeScale3D = FVector::OneVector;
	bool bAbsoluteLocation = false;
	bool bAbsoluteRotation = false;
	bool bAbsoluteScale = false;
	bool bVisible = true;
	USceneComponent* AttachParent = nullptr;
	FName AttachSocketName;
	TArray<USceneComponent*> AttachChildren;
	// Not in the table: values written through it (undo, config, copies) leave the kept quaternion
	// unused until the transform is set again, as it no longer matches.
	FRotator RelativeQuatSource = FRotator::ZeroRotator;
	FQuat RelativeQuat = FQuat::Identity;
	bool bRelativeQuatKept = false;
};
