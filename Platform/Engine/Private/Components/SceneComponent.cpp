/*
 * Keeps a component's place as a location, rotation and scale relative to an optional parent, and
 * works out the world transform on each read by going up the parent chain. Transform setters write
 * the relative fields and end in TransformUpdated, which refreshes the kept quaternion and the
 * bounds of the component and its descendants. World-space setters first turn their input into the
 * parent's space, except for parts marked absolute, whose relative fields hold world values.
 * AttachParent and the parent's AttachChildren describe one link and must change together.
 * Attaching refuses loops, because the upward walks end only at a component without a parent.
 */
#include "Components/SceneComponent.h"

#include "EngineLog.h"
#include "GameFramework/Actor.h"
#include "UObject/PropertyTable.h"

/** The private members' table entries, under the engine's names. */
struct FSceneComponentTable
{
	static void Fill(UE::CoreUObject::TClassBuilder<USceneComponent>& Class)
	{
		Class.Property(TEXT("RelativeLocation"), &USceneComponent::RelativeLocation, CPF_Edit);
		Class.Property(TEXT("RelativeRotation"), &USceneComponent::RelativeRotation, CPF_Edit);
		Class.Property(TEXT("RelativeScale3D"), &USceneComponent::RelativeScale3D, CPF_Edit);
		Class.Property(TEXT("bAbsoluteLocation"), &USceneComponent::bAbsoluteLocation);
		Class.Property(TEXT("bAbsoluteRotation"), &USceneComponent::bAbsoluteRotation);
		Class.Property(TEXT("bAbsoluteScale"), &USceneComponent::bAbsoluteScale);
		Class.Property(TEXT("bVisible"), &USceneComponent::bVisible, CPF_Edit);
		Class.Property(TEXT("AttachParent"), &USceneComponent::AttachParent);
		Class.Property(TEXT("AttachSocketName"), &USceneComponent::AttachSocketName);
		Class.Property(TEXT("AttachChildren"), &USceneComponent::AttachChildren);
	}
};

IMPLEMENT_CLASS(USceneComponent,
	FSceneComponentTable::Fill(Class);
	Class.Property(TEXT("bHiddenInGame"), &ThisClass::bHiddenInGame, CPF_Edit);
	Class.Property(TEXT("Mobility"), &ThisClass::Mobility, CPF_Edit);
)

// Transforms

FTransform USceneComponent::ParentToWorld() const
{
	// Asks for the socket, not just the component, so a parent type that overrides
	// GetSocketTransform places its children there.
	return AttachParent ? AttachParent->GetSocketTransform(AttachSocketName) : FTransform::Identity;
}

FTransform USceneComponent::GetComponentTransform() const
{
	const FTransform Relative = GetRelativeTransform();
	if (!AttachParent) { return Relative; }
	const FTransform Parent = ParentToWorld();
	// The relative transform applies first, inside the parent's space. Under a parent at (100, 0,
	// 0) turned 90 degrees in yaw, a relative location of (10, 0, 0) ends up at (100, 10, 0).
	FTransform World = Relative * Parent;
	// Absolute parts replace the composed value one by one, so a component can follow its parent's
	// location and still keep its own rotation or scale.
	if (bAbsoluteLocation) { World.SetTranslation(RelativeLocation); }
	if (bAbsoluteRotation) { World.SetRotation(GetRelativeQuat()); }
	if (bAbsoluteScale) { World.SetScale3D(RelativeScale3D); }
	return World;
}

FTransform USceneComponent::GetSocketTransform(FName InSocketName) const
{
	// There are no sockets at this level, so any name gives the component's own transform.
	// UStaticMeshComponent falls back to this for a socket it cannot resolve.
	return GetComponentTransform();
}

void USceneComponent::SetRelativeLocation(const FVector& NewLocation, bool, FHitResult*, ETeleportType)
{
	RelativeLocation = NewLocation;
	TransformUpdated();
}

void USceneComponent::SetRelativeRotation(const FRotator& NewRotation, bool, FHitResult*, ETeleportType)
{
	RelativeRotation = NewRotation;
	TransformUpdated();
}

void USceneComponent::SetRelativeScale3D(const FVector& NewScale3D)
{
	RelativeScale3D = NewScale3D;
	TransformUpdated();
}

void USceneComponent::SetRelativeTransform(const FTransform& NewTransform, bool, FHitResult*, ETeleportType)
{
	RelativeLocation = NewTransform.GetTranslation();
	RelativeRotation = NewTransform.Rotator();
	RelativeScale3D = NewTransform.GetScale3D();
	// One update after all three fields are written, so no bounds are worked out from a
	// half-changed transform.
	TransformUpdated();
}

void USceneComponent::SetRelativeLocationAndRotation(const FVector& NewLocation, const FRotator& NewRotation, bool, FHitResult*, ETeleportType)
{
	RelativeLocation = NewLocation;
	RelativeRotation = NewRotation;
	TransformUpdated();
}

void USceneComponent::AddRelativeLocation(const FVector& DeltaLocation)
{
	SetRelativeLocation(RelativeLocation + DeltaLocation);
}

void USceneComponent::AddRelativeRotation(const FRotator& DeltaRotation)
{
	// Composed as quaternions, since adding the angles one by one is a different turn once several
	// axes are involved. The delta stands on the left and so turns about the parent's axes, not
	// the component's own.
	SetRelativeRotation((DeltaRotation.Quaternion() * RelativeRotation.Quaternion()).Rotator());
}

void USceneComponent::SetAbsolute(bool bNewAbsoluteLocation, bool bNewAbsoluteRotation, bool bNewAbsoluteScale)
{
	// The relative fields keep their numbers but are read in another space from now on, so the
	// component can jump. With a parent at X 100 and a relative X of 10, making the location
	// absolute moves it from 110 to 10.
	bAbsoluteLocation = bNewAbsoluteLocation;
	bAbsoluteRotation = bNewAbsoluteRotation;
	bAbsoluteScale = bNewAbsoluteScale;
	TransformUpdated();
}

void USceneComponent::SetWorldTransform(const FTransform& NewTransform, bool, FHitResult*, ETeleportType)
{
	if (!AttachParent)
	{
		SetRelativeTransform(NewTransform);
		return;
	}
	const FTransform Parent = ParentToWorld();
	// The reverse of the composition in GetComponentTransform. Absolute parts are then overwritten
	// with the world values, because that method reads them without the parent.
	FTransform Relative = NewTransform.GetRelativeTransform(Parent);
	if (bAbsoluteLocation) { Relative.SetTranslation(NewTransform.GetTranslation()); }
	if (bAbsoluteRotation) { Relative.SetRotation(NewTransform.GetRotation()); }
	if (bAbsoluteScale) { Relative.SetScale3D(NewTransform.GetScale3D()); }
	SetRelativeTransform(Relative);
}

void USceneComponent::SetWorldLocation(const FVector& NewLocation, bool, FHitResult*, ETeleportType)
{
	FTransform World = GetComponentTransform();
	World.SetTranslation(NewLocation);
	if (!AttachParent || bAbsoluteLocation)
	{
		SetRelativeLocation(NewLocation);
		return;
	}
	// Takes out the parent's location, rotation and scale together: under an unrotated parent at X
	// 100 with scale 2, a world X of 120 is stored as 10.
	SetRelativeLocation(ParentToWorld().InverseTransformPosition(NewLocation));
}

void USceneComponent::SetWorldRotation(const FQuat& NewRotation, bool, FHitResult*, ETeleportType)
{
	if (!AttachParent || bAbsoluteRotation)
	{
		SetRelativeRotation(NewRotation.Rotator());
		return;
	}
	// World rotation is parent times relative, so the parent's inverse goes on the left. With a
	// parent yaw of 30, a wanted yaw of 90 is stored as 60.
	SetRelativeRotation((ParentToWorld().GetRotation().Inverse() * NewRotation).Rotator());
}

void USceneComponent::SetWorldRotation(const FRotator& NewRotation, bool bSweep, FHitResult* OutSweepHitResult, ETeleportType Teleport)
{
	SetWorldRotation(NewRotation.Quaternion(), bSweep, OutSweepHitResult, Teleport);
}

void USceneComponent::SetWorldScale3D(const FVector& NewScale)
{
	if (!AttachParent || bAbsoluteScale)
	{
		SetRelativeScale3D(NewScale);
		return;
	}
	// Divides by the parent's scale axis by axis: a wanted 3 under a parent scale of 2 is stored
	// as 1.5. The safe reciprocal gives 0 for a parent axis of nearly zero scale instead of
	// dividing by it.
	SetRelativeScale3D(NewScale * FTransform::GetSafeScaleReciprocal(ParentToWorld().GetScale3D()));
}

void USceneComponent::SetWorldLocationAndRotation(const FVector& NewLocation, const FRotator& NewRotation, bool bSweep, FHitResult* OutSweepHitResult,
	ETeleportType Teleport)
{
	// The order does not change the outcome, as each part is converted through the parent and not
	// through the component's other fields. The transform update runs twice.
	SetWorldRotation(NewRotation, bSweep, OutSweepHitResult, Teleport);
	SetWorldLocation(NewLocation, bSweep, OutSweepHitResult, Teleport);
}

void USceneComponent::AddWorldOffset(const FVector& DeltaLocation, bool bSweep, FHitResult* OutSweepHitResult, ETeleportType Teleport)
{
	SetWorldLocation(GetComponentLocation() + DeltaLocation, bSweep, OutSweepHitResult, Teleport);
}

void USceneComponent::AddWorldRotation(const FRotator& DeltaRotation, bool bSweep, FHitResult* OutSweepHitResult, ETeleportType Teleport)
{
	// With the delta on the left the turn is about the world's axes.
	SetWorldRotation(DeltaRotation.Quaternion() * GetComponentQuat(), bSweep, OutSweepHitResult, Teleport);
}

// Attachment

bool USceneComponent::IsAttachedTo(const USceneComponent* Other) const
{
	if (!Other) { return false; }
	// The walk starts at the parent, so a component does not count as attached to itself.
	// AttachToComponent tests that case separately.
	for (const USceneComponent* Parent = AttachParent; Parent; Parent = Parent->AttachParent)
	{
		if (Parent == Other) { return true; }
	}
	return false;
}

bool USceneComponent::AttachToComponent(USceneComponent* Parent, const FAttachmentTransformRules& AttachmentRules, FName SocketName)
{
	if (!Parent)
	{
		UE_LOG(LogActor, Warning, TEXT("%s cannot be attached to nothing"), *GetFullName());
		return false;
	}
	if (Parent == this || Parent->IsAttachedTo(this))
	{
		// The chain would go round: transforms would have no end.
		UE_LOG(LogActor, Warning, TEXT("%s cannot be attached to %s, which is attached to it"), *GetFullName(), *Parent->GetFullName());
		return false;
	}
	// An unchanged link succeeds at once without applying the rules, so even SnapToTarget leaves
	// the relative transform as it was.
	if (Parent == AttachParent && SocketName == AttachSocketName) { return true; }

	// Must be read before the link changes; afterwards the same call would answer through the new
	// parent.
	const FTransform OldWorld = GetComponentTransform();
	// Modify runs ahead of the writes so that undo records this component, the new parent and the
	// old one in their former state.
	Modify();
	Parent->Modify();
	if (AttachParent)
	{
		AttachParent->Modify();
		AttachParent->AttachChildren.Remove(this);
	}
	AttachParent = Parent;
	AttachSocketName = SocketName;
	Parent->AttachChildren.AddUnique(this);

	const FTransform ParentWorld = ParentToWorld();
	// The relative transform that leaves the component where it was: a world X of 150 under an
	// unrotated, unscaled parent at X 100 gives 50.
	const FTransform KeptRelative = OldWorld.GetRelativeTransform(ParentWorld);
	// Location, rotation and scale each follow their own rule. The three candidates of a call must
	// have the same type, because the lambda deduces a single return type from its branches.
	auto Pick = [](EAttachmentRule Rule, auto Relative, auto World, auto Snapped) {
		switch (Rule)
		{
		case EAttachmentRule::KeepWorld: return World;
		case EAttachmentRule::SnapToTarget: return Snapped;
		default: return Relative;
		}
	};
	RelativeLocation = Pick(AttachmentRules.LocationRule, RelativeLocation, KeptRelative.GetTranslation(), FVector::ZeroVector);
	RelativeRotation = Pick(AttachmentRules.RotationRule, RelativeRotation, KeptRelative.Rotator(), FRotator::ZeroRotator);
	RelativeScale3D = Pick(AttachmentRules.ScaleRule, RelativeScale3D, KeptRelative.GetScale3D(), FVector::OneVector);
	// Absolute parts hold world values, so the old world value stays whichever rule was given,
	// SnapToTarget included.
	if (bAbsoluteLocation) { RelativeLocation = OldWorld.GetTranslation(); }
	if (bAbsoluteRotation) { RelativeRotation = OldWorld.Rotator(); }
	if (bAbsoluteScale) { RelativeScale3D = OldWorld.GetScale3D(); }
	TransformUpdated();
	return true;
}

bool USceneComponent::K2_AttachToComponent(USceneComponent* Parent, FName SocketName, EAttachmentRule LocationRule, EAttachmentRule RotationRule,
	EAttachmentRule ScaleRule, bool bWeldSimulatedBodies)
{
	return AttachToComponent(Parent, FAttachmentTransformRules(LocationRule, RotationRule, ScaleRule, bWeldSimulatedBodies), SocketName);
}

bool USceneComponent::SetupAttachment(USceneComponent* InParent, FName InSocketName)
{
	// The relative numbers already set become offsets from the new parent, so a component placed
	// beforehand may move in the world.
	return AttachToComponent(InParent, FAttachmentTransformRules::KeepRelativeTransform, InSocketName);
}

void USceneComponent::DetachFromComponent(const FDetachmentTransformRules& DetachmentRules)
{
	if (!AttachParent) { return; }
	// Read while the parent is still linked, as the world transform depends on it.
	const FTransform OldWorld = GetComponentTransform();
	if (DetachmentRules.bCallModify)
	{
		Modify();
		AttachParent->Modify();
	}
	AttachParent->AttachChildren.Remove(this);
	AttachParent = nullptr;
	AttachSocketName = NAME_None;
	// Without a parent the relative fields are world values, so keeping the place means copying
	// the old world transform in. A part with another rule keeps its number: a relative X of 10
	// under a parent at X 100 goes from 110 to 10.
	if (DetachmentRules.LocationRule == EDetachmentRule::KeepWorld) { RelativeLocation = OldWorld.GetTranslation(); }
	if (DetachmentRules.RotationRule == EDetachmentRule::KeepWorld) { RelativeRotation = OldWorld.Rotator(); }
	if (DetachmentRules.ScaleRule == EDetachmentRule::KeepWorld) { RelativeScale3D = OldWorld.GetScale3D(); }
	TransformUpdated();
}

AActor* USceneComponent::GetAttachParentActor() const
{
	return AttachParent ? AttachParent->GetOwner() : nullptr;
}

void USceneComponent::GetChildrenComponents(bool bIncludeAllDescendants, TArray<USceneComponent*>& Children) const
{
	Children.Reset();
	// A work list instead of recursion. A component is listed before its own descendants, but the
	// branch of the last child is opened first, so the order is not level by level.
	TArray<const USceneComponent*> Pending{this};
	while (!Pending.IsEmpty())
	{
		const USceneComponent* Current = Pending.Pop();
		for (USceneComponent* Child : Current->AttachChildren)
		{
			// Skipping children already listed also ends the walk if the links should ever form a
			// loop.
			if (!Child || Children.Contains(Child)) { continue; }
			Children.Add(Child);
			if (bIncludeAllDescendants) { Pending.Add(Child); }
		}
	}
}

// Visibility, mobility, bounds

void USceneComponent::SetVisibility(bool bNewVisibility, bool bPropagateToChildren)
{
	bVisible = bNewVisibility;
	if (!bPropagateToChildren) { return; }
	for (USceneComponent* Child : AttachChildren)
	{
		// The whole subtree takes the same value, overwriting what each child had set for itself.
		if (Child) { Child->SetVisibility(bNewVisibility, true); }
	}
}

void USceneComponent::SetHiddenInGame(bool bNewHidden, bool bPropagateToChildren)
{
	bHiddenInGame = bNewHidden;
	if (!bPropagateToChildren) { return; }
	for (USceneComponent* Child : AttachChildren)
	{
		if (Child) { Child->SetHiddenInGame(bNewHidden, true); }
	}
}

void USceneComponent::SetMobility(EComponentMobility::Type NewMobility)
{
	Mobility = NewMobility;
}

FBoxSphereBounds USceneComponent::CalcBounds(const FTransform& LocalToWorld) const
{
	// A point without size at the component's location. Types with an extent override this and
	// come back to it when they have nothing to measure.
	return FBoxSphereBounds(LocalToWorld.GetLocation(), FVector::ZeroVector, 0.0);
}

void USceneComponent::UpdateBounds()
{
	Bounds = CalcBounds(GetComponentTransform());
}

void USceneComponent::KeepRelativeQuat()
{
	// Every bounds update and world transform read makes the quaternion again otherwise: its sines
	// and cosines were three per read.
	if (bRelativeQuatKept && std::memcmp(&RelativeQuatSource, &RelativeRotation, sizeof(FRotator)) == 0) { return; }
	// The source is stored beside the quaternion because the check above compares it byte for byte
	// with the current rotation. A write to RelativeRotation that skips the setters is therefore
	// noticed at the next call.
	RelativeQuatSource = RelativeRotation;
	RelativeQuat = RelativeRotation.Quaternion();
	bRelativeQuatKept = true;
}

void USceneComponent::TransformUpdated()
{
	// Comes before the bounds, whose transform reads use the rotation just written.
	KeepRelativeQuat();
	// Most components (every freshly placed actor's root) have nothing attached: no walk below them.
	if (AttachChildren.IsEmpty())
	{
		UpdateBounds();
		return;
	}
	// The descendants' relative fields have not changed, but their world transforms depend on this
	// one, so their bounds are redone too.
	TArray<USceneComponent*> Below;
	GetChildrenComponents(true, Below);
	UpdateBounds();
	for (USceneComponent* Child : Below) { Child->UpdateBounds(); }
}

void USceneComponent::OnRegister()
{
	Super::OnRegister();
	KeepRelativeQuat();
	UpdateBounds();
}

void USceneComponent::PostLoad()
{
	Super::PostLoad();
	AttachChildren.RemoveAll([](const USceneComponent* Child) { return Child == nullptr; });
	// Loading fills the fields without going through the setters, so the derived quaternion and
	// bounds are made here.
	KeepRelativeQuat();
	UpdateBounds();
}

void USceneComponent::PostEditUndo()
{
	Super::PostEditUndo();
	// Dropping null entries also lets TransformUpdated take its short path when no real child is
	// left.
	AttachChildren.RemoveAll([](const USceneComponent* Child) { return Child == nullptr; });
	// Undo puts field values back directly, so the refresh a setter would have done is made up for
	// here, descendants included.
	TransformUpdated();
}

void USceneComponent::DestroyComponent(bool bPromoteChildren)
{
	if (!IsValid(this)) { return; }
	// Nothing keeps pointing at a destroyed component: children go to its parent, or to the world.
	const TArray<USceneComponent*> Children = AttachChildren;
	// Also null when this component has no parent; its children then stay unattached at their
	// world place.
	USceneComponent* NewParent = bPromoteChildren ? AttachParent : nullptr;
	// The loop runs over a copy because each detach removes the child from AttachChildren.
	for (USceneComponent* Child : Children)
	{
		if (!Child) { continue; }
		Child->DetachFromComponent(FDetachmentTransformRules::KeepWorldTransform);
		if (NewParent) { Child->AttachToComponent(NewParent, FAttachmentTransformRules::KeepWorldTransform); }
	}
	// Takes this component out of its parent's list, after the children have been moved away.
	DetachFromComponent(FDetachmentTransformRules::KeepWorldTransform);
	Super::DestroyComponent(bPromoteChildren);
}
