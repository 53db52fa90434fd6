// Line traces: the nearest blocking surface, ignored actors, complex against simple, face indices.
#include "Components/BoxComponent.h"
#include "Components/StaticMeshComponent.h"
#include "Engine/StaticMeshActor.h"
#include "PhysicsEngine/BodySetup.h"
#include "WorldTestSupport.h"

using FLineTraceTest = FWorldTest;

namespace
{
	/** A box mesh whose simple collision is a sphere, so simple and complex traces differ. */
	UStaticMesh* WithSphereCollision(UStaticMesh* Mesh)
	{
		Mesh->CreateBodySetup();
		FKSphereElem Sphere(25.0f);
		Sphere.Center = FVector(50, 50, 50);
		Mesh->GetBodySetup()->AggGeom.SphereElems.Add(Sphere);
		return Mesh;
	}
}

TEST_F(FLineTraceTest, TracesHitTheNearestSurfaceHonourIgnoredActorsAndTheComplexFlag)
{
	UStaticMesh* Mesh = WithSphereCollision(NewBoxMesh(TEXT("/Game/Props/SM_Target")));
	UWorld* World = NewMap(TEXT("/Game/Maps/Trace"));
	AStaticMeshActor* Near = World->SpawnActor<AStaticMeshActor>(FVector(-50, -50, 0), FRotator::ZeroRotator);
	Near->GetStaticMeshComponent()->SetStaticMesh(Mesh);
	AStaticMeshActor* Far = World->SpawnActor<AStaticMeshActor>(FVector(-50, -50, -500), FRotator::ZeroRotator);
	Far->GetStaticMeshComponent()->SetStaticMesh(Mesh);
	const FVector Start(0, 0, 1000), End(0, 0, -1000);

	FHitResult Hit;
	ASSERT_TRUE(World->LineTraceSingleByChannel(Hit, Start, End, ECC_Visibility));
	EXPECT_EQ(Hit.GetActor(), Near);
	EXPECT_EQ(Hit.GetComponent(), Near->GetStaticMeshComponent());
	EXPECT_NEAR(Hit.ImpactPoint.Z, 75.0, 1e-3) << "the simple sphere's top";
	EXPECT_TRUE(Hit.ImpactNormal.Equals(FVector(0, 0, 1), 1e-4));
	EXPECT_EQ(Hit.FaceIndex, INDEX_NONE);

	FCollisionQueryParams Complex(TEXT("Test"), true);
	Complex.bReturnFaceIndex = true;
	ASSERT_TRUE(World->LineTraceSingleByChannel(Hit, Start, End, ECC_Visibility, Complex));
	EXPECT_NEAR(Hit.ImpactPoint.Z, 100.0, 1e-3) << "the box's top face";
	EXPECT_TRUE(Hit.ImpactNormal.Equals(FVector(0, 0, 1), 1e-4));
	EXPECT_TRUE(Hit.FaceIndex == 0 || Hit.FaceIndex == 1) << "the top quad's triangles come first: " << Hit.FaceIndex;

	FCollisionQueryParams Ignoring(TEXT("Test"), true, Near);
	ASSERT_TRUE(World->LineTraceSingleByChannel(Hit, Start, End, ECC_Visibility, Ignoring));
	EXPECT_EQ(Hit.GetActor(), Far);
	EXPECT_NEAR(Hit.ImpactPoint.Z, -400.0, 1e-3);

	Ignoring.AddIgnoredActor(Far);
	EXPECT_FALSE(World->LineTraceSingleByChannel(Hit, Start, End, ECC_Visibility, Ignoring));
	EXPECT_FALSE(Hit.bBlockingHit);

	Mesh->GetBodySetup()->CollisionTraceFlag = CTF_UseComplexAsSimple;
	ASSERT_TRUE(World->LineTraceSingleByChannel(Hit, Start, End, ECC_Visibility));
	EXPECT_NEAR(Hit.ImpactPoint.Z, 100.0, 1e-3) << "complex as simple traces triangles always";

	Near->GetStaticMeshComponent()->SetCollisionEnabled(ECollisionEnabled::NoCollision);
	ASSERT_TRUE(World->LineTraceSingleByChannel(Hit, Start, End, ECC_Visibility));
	EXPECT_EQ(Hit.GetActor(), Far) << "no collision, no hit";
}

TEST_F(FLineTraceTest, TransformedShapesAndBoxesAreHitWhereTheyAre)
{
	UWorld* World = NewMap(TEXT("/Game/Maps/TraceShapes"));
	AStaticMeshActor* Holder = World->SpawnActor<AStaticMeshActor>(FVector(0, 0, 0), FRotator(0, 0, 0));
	UBoxComponent* Box = NewObject<UBoxComponent>(Holder, TEXT("Blocker"));
	Box->SetCollisionProfileName(TEXT("BlockAll"));
	Box->SetBoxExtent(FVector(10, 10, 10));
	Box->AttachToComponent(Holder->GetRootComponent(), FAttachmentTransformRules::KeepRelativeTransform);
	Box->SetRelativeLocation(FVector(200, 0, 0));
	Box->SetRelativeScale3D(FVector(1, 1, 3));
	Box->RegisterComponent();
	Holder->AddInstanceComponent(Box);

	FHitResult Hit;
	ASSERT_TRUE(World->LineTraceSingleByChannel(Hit, FVector(200, 0, 500), FVector(200, 0, -500), ECC_Visibility));
	EXPECT_EQ(Hit.GetComponent(), Box);
	EXPECT_NEAR(Hit.ImpactPoint.Z, 30.0, 1e-3) << "the extent scaled by the component";
	EXPECT_TRUE(Hit.ImpactNormal.Equals(FVector(0, 0, 1), 1e-4));
	ASSERT_TRUE(World->LineTraceSingleByChannel(Hit, FVector(0, 0, 0), FVector(500, 0, 0), ECC_Visibility));
	EXPECT_NEAR(Hit.ImpactPoint.X, 190.0, 1e-3);
	EXPECT_TRUE(Hit.ImpactNormal.Equals(FVector(-1, 0, 0), 1e-4));
	EXPECT_NEAR(Hit.Time, 190.0 / 500.0, 1e-5);

	Box->SetCollisionResponseToChannel(ECC_Visibility, ECR_Ignore);
	EXPECT_FALSE(World->LineTraceSingleByChannel(Hit, FVector(0, 0, 0), FVector(500, 0, 0), ECC_Visibility)) << "a channel it ignores";
	EXPECT_TRUE(World->LineTraceSingleByChannel(Hit, FVector(0, 0, 0), FVector(500, 0, 0), ECC_Camera));
}
