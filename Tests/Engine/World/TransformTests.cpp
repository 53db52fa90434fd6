// World transforms and bounds through attachment chains, against hand-worked cases.
#include <cstring>

#include "Components/StaticMeshComponent.h"
#include "Engine/StaticMeshActor.h"
#include "WorldTestSupport.h"

using FTransformChainTest = FWorldTest;

TEST_F(FTransformChainTest, WorldTransformsThroughAChainMatchHandWorkedCases)
{
	// Parent and Child are relative to the actor above them; Location and Scale are the world
	// values expected of the child.
	struct FCase
	{
		const char* Name;
		FTransform Grandparent;
		FTransform Parent;
		FTransform Child;
		FVector Location;
		FVector Scale;
	};
	const FTransform None = FTransform::Identity;
	// FRotator takes pitch, yaw, roll, so the 90 is yaw. A point is scaled, then rotated, then
	// moved, one level at a time. In "scales multiply" the child's (1, 1, 1) becomes (1, 3, 1) by
	// the parent's scale, (11, 3, 1) by its offset and (22, 6, 2) by the grandparent's scale of 2.
	const FCase Cases[] = {
		{"translation", FTransform(FVector(0, 0, 100)), FTransform(FVector(50, 0, 0)), FTransform(FVector(10, 0, 0)), FVector(60, 0, 100), FVector(1, 1, 1)},
		{"yaw turns X into Y", None, FTransform(FRotator(0, 90, 0), FVector(100, 0, 0)), FTransform(FVector(10, 0, 0)), FVector(100, 10, 0), FVector(1, 1, 1)},
		{"rotation down the chain", FTransform(FVector(0, 0, 100)), FTransform(FRotator(0, 90, 0), FVector(50, 0, 0)), FTransform(FVector(10, 0, 0)),
			FVector(50, 10, 100), FVector(1, 1, 1)},
		{"non-uniform scale", None, FTransform(FRotator::ZeroRotator, FVector::ZeroVector, FVector(2, 1, 1)), FTransform(FVector(10, 5, 0)), FVector(20, 5, 0),
			FVector(2, 1, 1)},
		{"scale then yaw", None, FTransform(FRotator(0, 90, 0), FVector::ZeroVector, FVector(2, 1, 1)), FTransform(FVector(10, 0, 0)), FVector(0, 20, 0),
			FVector(2, 1, 1)},
		{"mirror", None, FTransform(FRotator::ZeroRotator, FVector::ZeroVector, FVector(-1, 1, 1)), FTransform(FVector(10, 3, 0)), FVector(-10, 3, 0),
			FVector(-1, 1, 1)},
		{"scales multiply", FTransform(FRotator::ZeroRotator, FVector::ZeroVector, FVector(2, 2, 2)),
			FTransform(FRotator::ZeroRotator, FVector(10, 0, 0), FVector(1, 3, 1)), FTransform(FVector(1, 1, 1)), FVector(22, 6, 2), FVector(2, 6, 2)},
	};
	UWorld* World = NewMap(TEXT("/Game/Maps/Chain"));
	for (const FCase& Case : Cases)
	{
		// Each case gets fresh actors, so no attachment or transform carries over from the one
		// before.
		AStaticMeshActor* Grandparent = World->SpawnActor<AStaticMeshActor>();
		AStaticMeshActor* Parent = World->SpawnActor<AStaticMeshActor>();
		AStaticMeshActor* Child = World->SpawnActor<AStaticMeshActor>();
		Grandparent->SetActorTransform(Case.Grandparent);
		ASSERT_TRUE(Parent->AttachToActor(Grandparent, FAttachmentTransformRules::KeepRelativeTransform)) << Case.Name;
		// Set after attaching, so the transform is taken relative to the grandparent and not to
		// the world.
		Parent->SetActorRelativeTransform(Case.Parent);
		ASSERT_TRUE(Child->AttachToActor(Parent, FAttachmentTransformRules::KeepRelativeTransform)) << Case.Name;
		Child->SetActorRelativeTransform(Case.Child);
		EXPECT_TRUE(Child->GetActorLocation().Equals(Case.Location, 1e-4)) << Case.Name << ": " << Child->GetActorLocation().ToString().ToUtf8();
		EXPECT_TRUE(Child->GetActorScale3D().Equals(Case.Scale, 1e-4)) << Case.Name << ": " << Child->GetActorScale3D().ToString().ToUtf8();

		// Keeping the world transform on re-attachment keeps it exactly where it is.
		const FTransform Before = Child->GetActorTransform();
		// The child skips its parent and hangs directly from the grandparent, so its relative
		// transform has to be worked out again. In "translation" it stands at (60, 0, 100) under a
		// grandparent at (0, 0, 100), which makes the new relative location (60, 0, 0).
		ASSERT_TRUE(Child->AttachToActor(Grandparent, FAttachmentTransformRules::KeepWorldTransform)) << Case.Name;
		EXPECT_TRUE(Child->GetActorLocation().Equals(Before.GetLocation(), 1e-3)) << Case.Name;
		// With no parent left, the relative transform has to become the world transform itself.
		Child->DetachFromActor(FDetachmentTransformRules::KeepWorldTransform);
		EXPECT_TRUE(Child->GetActorLocation().Equals(Before.GetLocation(), 1e-3)) << Case.Name;
	}
}

TEST_F(FTransformChainTest, BoundsFollowTheMeshUnderScaleRotationAndAttachment)
{
	UStaticMesh* Mesh = NewBoxMesh(TEXT("/Game/Props/SM_Bounds"));
	UWorld* World = NewMap(TEXT("/Game/Maps/Bounds"));
	struct FCase
	{
		const char* Name;
		FTransform Transform;
		FBox Expected;
	};
	// The mesh fills 0 to 100 on each axis. In "turned" the scale makes X 0 to 200, then the yaw
	// sends X to Y and Y to negative X, giving X -100 to 0 and Y 0 to 200. In "mirrored" the
	// corners swap sides, so minimum and maximum must be sorted again.
	const FCase Cases[] = {
		{"placed", FTransform(FVector(100, 0, 0)), FBox(FVector(100, 0, 0), FVector(200, 100, 100))},
		{"stretched", FTransform(FRotator::ZeroRotator, FVector(100, 0, 0), FVector(2, 1, 0.5)), FBox(FVector(100, 0, 0), FVector(300, 100, 50))},
		{"turned", FTransform(FRotator(0, 90, 0), FVector::ZeroVector, FVector(2, 1, 1)), FBox(FVector(-100, 0, 0), FVector(0, 200, 100))},
		{"mirrored", FTransform(FRotator::ZeroRotator, FVector::ZeroVector, FVector(-1, 1, 1)), FBox(FVector(-100, 0, 0), FVector(0, 100, 100))},
	};
	for (const FCase& Case : Cases)
	{
		AStaticMeshActor* Actor = World->SpawnActor<AStaticMeshActor>();
		Actor->GetStaticMeshComponent()->SetStaticMesh(Mesh);
		// The mesh is already set here, so the move itself has to refresh the bounds.
		Actor->SetActorTransform(Case.Transform);
		EXPECT_TRUE(Actor->GetComponentsBoundingBox().Equals(Case.Expected, 1e-3)) << Case.Name;
		EXPECT_TRUE(Actor->GetStaticMeshComponent()->Bounds.GetBox().Equals(Case.Expected, 1e-3)) << Case.Name << " (kept bounds)";
		FVector Origin, Extent;
		// False includes components without collision, which matters because this mesh was given
		// no collision shapes. The results are centre and half size: for "placed", (150, 50, 50)
		// and (50, 50, 50).
		Actor->GetActorBounds(false, Origin, Extent);
		EXPECT_TRUE(Origin.Equals(Case.Expected.GetCenter(), 1e-3)) << Case.Name;
		EXPECT_TRUE(Extent.Equals(Case.Expected.GetExtent(), 1e-3)) << Case.Name;
	}

	// A child's bounds follow when its parent moves.
	AStaticMeshActor* Parent = World->SpawnActor<AStaticMeshActor>();
	// Only the child has a mesh, and it is never moved itself: the change has to reach it through
	// the attachment.
	AStaticMeshActor* Child = World->SpawnActor<AStaticMeshActor>();
	Child->GetStaticMeshComponent()->SetStaticMesh(Mesh);
	Child->AttachToActor(Parent, FAttachmentTransformRules::KeepRelativeTransform);
	Parent->SetActorLocation(FVector(0, 0, 1000));
	EXPECT_TRUE(Child->GetStaticMeshComponent()->Bounds.GetBox().Equals(FBox(FVector(0, 0, 1000), FVector(100, 100, 1100)), 1e-3));
}

TEST_F(FTransformChainTest, ARotationWrittenThroughTheTableShowsInTheNextTransformRead)
{
	// Undo, config and copies write RelativeRotation as a member, past the setters.
	const auto SameBits = [](const FQuat& A, const FQuat& B) { return std::memcmp(&A, &B, sizeof(FQuat)) == 0; };
	// Set goes through the setter; Written is then stored straight into the member.
	struct FCase
	{
		const char* Name;
		FRotator Set;
		FRotator Written;
	};
	// Negative zero equals zero in an ordinary comparison, so a check by value would miss that
	// write; this is why the results are compared bit by bit.
	const FCase Cases[] = {
		{"turned, then turned back by a write", FRotator(0, 90, 0), FRotator::ZeroRotator},
		{"zero, then a write of another angle", FRotator::ZeroRotator, FRotator(10, 20, 30)},
		{"a negative zero differs in its bits only", FRotator::ZeroRotator, FRotator(-0.0, 0.0, -0.0)},
		{"written as it was set", FRotator(0, 45, 0), FRotator(0, 45, 0)},
	};
	UWorld* World = NewMap(TEXT("/Game/Maps/Rotations"));
	// Reflection finds the member by name, which gives the loop a way to write it without calling
	// a setter.
	const FProperty* Rotation = USceneComponent::StaticClass()->FindPropertyByName(FName(TEXT("RelativeRotation")));
	ASSERT_NE(Rotation, nullptr);
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		AStaticMeshActor* Actor = World->SpawnActor<AStaticMeshActor>();
		USceneComponent* Root = Actor->GetRootComponent();
		Root->SetRelativeRotation(Case.Set);
		// This read also matters for the next step: the transform has been computed from the old
		// rotation before the member changes, so a stale result would be noticed.
		EXPECT_TRUE(SameBits(Root->GetComponentTransform().GetRotation(), Case.Set.Quaternion()));
		*Rotation->ContainerPtrToValuePtr<FRotator>(Root) = Case.Written;
		// Nothing was called between the write and this read, so the read itself has to notice the
		// changed member.
		EXPECT_TRUE(SameBits(Root->GetComponentTransform().GetRotation(), Case.Written.Quaternion()));
		EXPECT_TRUE(SameBits(Root->GetRelativeTransform().GetRotation(), Case.Written.Quaternion()));
		// The actor takes its rotation from the root component and must see the same value.
		EXPECT_TRUE(SameBits(Actor->GetActorQuat(), Case.Written.Quaternion()));
	}
}
