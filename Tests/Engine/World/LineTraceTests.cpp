// Line traces: the nearest blocking surface, ignored actors, complex against simple, face indices.
#include "Components/BoxComponent.h"
#include "Components/StaticMeshComponent.h"
#include "Engine/StaticMeshActor.h"
#include "Materials/MaterialInstanceConstant.h"
#include "PhysicalMaterials/PhysicalMaterial.h"
#include "PhysicsEngine/BodySetup.h"
#include "StaticMeshAttributes.h"
#include "WorldTestSupport.h"

using FLineTraceTest = FWorldTest;

namespace
{
	/** A box mesh whose simple collision is a sphere, so simple and complex traces differ. */
	UStaticMesh* WithSphereCollision(UStaticMesh* Mesh)
	{
		Mesh->CreateBodySetup();
		// Centred in the 100 cm box with radius 25, the sphere tops out at local Z 75 while the
		// box face lies at 100. That gap of 25 tells a simple hit from a complex one in the test
		// below.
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
	// The mesh spans 0 to 100 from its corner, so an offset of -50 puts its centre on the ray at X
	// 0, Y 0. Near's top is then at Z 100 and Far's at -500 + 100 = -400.
	AStaticMeshActor* Near = World->SpawnActor<AStaticMeshActor>(FVector(-50, -50, 0), FRotator::ZeroRotator);
	Near->GetStaticMeshComponent()->SetStaticMesh(Mesh);
	AStaticMeshActor* Far = World->SpawnActor<AStaticMeshActor>(FVector(-50, -50, -500), FRotator::ZeroRotator);
	Far->GetStaticMeshComponent()->SetStaticMesh(Mesh);
	const FVector Start(0, 0, 1000), End(0, 0, -1000);

	FHitResult Hit;
	// Without query params the trace is a simple one and meets the sphere: centre at Z 50 plus
	// radius 25 gives 75.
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

	// The ignore list grows, so Near stays ignored too and nothing is left to hit. Hit still holds
	// the result on Far at this point, and the bBlockingHit check shows that a miss clears it.
	Ignoring.AddIgnoredActor(Far);
	EXPECT_FALSE(World->LineTraceSingleByChannel(Hit, Start, End, ECC_Visibility, Ignoring));
	EXPECT_FALSE(Hit.bBlockingHit);

	// The flag sits on the body setup that both actors share and takes effect without a rebuild.
	// The trace passes no params, yet it must stop at 100 and not at the sphere's 75.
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
	// The holder's own mesh component has no mesh, so the box is the sole blocker and a ray may
	// start at the holder's origin.
	AStaticMeshActor* Holder = World->SpawnActor<AStaticMeshActor>(FVector(0, 0, 0), FRotator(0, 0, 0));
	UBoxComponent* Box = NewObject<UBoxComponent>(Holder, TEXT("Blocker"));
	Box->SetCollisionProfileName(TEXT("BlockAll"));
	Box->SetBoxExtent(FVector(10, 10, 10));
	Box->AttachToComponent(Holder->GetRootComponent(), FAttachmentTransformRules::KeepRelativeTransform);
	Box->SetRelativeLocation(FVector(200, 0, 0));
	// Scaling Z alone makes the half height 10 * 3 = 30 but leaves the half width at 10, so the
	// two rays below check a scaled and an unscaled axis.
	Box->SetRelativeScale3D(FVector(1, 1, 3));
	Box->RegisterComponent();
	Holder->AddInstanceComponent(Box);

	FHitResult Hit;
	ASSERT_TRUE(World->LineTraceSingleByChannel(Hit, FVector(200, 0, 500), FVector(200, 0, -500), ECC_Visibility));
	EXPECT_EQ(Hit.GetComponent(), Box);
	EXPECT_NEAR(Hit.ImpactPoint.Z, 30.0, 1e-3) << "the extent scaled by the component";
	EXPECT_TRUE(Hit.ImpactNormal.Equals(FVector(0, 0, 1), 1e-4));
	// This ray runs along X and meets the near side at 200 - 10 = 190. Time is the fraction of the
	// ray covered, 190 / 500 = 0.38, not a distance.
	ASSERT_TRUE(World->LineTraceSingleByChannel(Hit, FVector(0, 0, 0), FVector(500, 0, 0), ECC_Visibility));
	EXPECT_NEAR(Hit.ImpactPoint.X, 190.0, 1e-3);
	EXPECT_TRUE(Hit.ImpactNormal.Equals(FVector(-1, 0, 0), 1e-4));
	EXPECT_NEAR(Hit.Time, 190.0 / 500.0, 1e-5);

	Box->SetCollisionResponseToChannel(ECC_Visibility, ECR_Ignore);
	EXPECT_FALSE(World->LineTraceSingleByChannel(Hit, FVector(0, 0, 0), FVector(500, 0, 0), ECC_Visibility)) << "a channel it ignores";
	EXPECT_TRUE(World->LineTraceSingleByChannel(Hit, FVector(0, 0, 0), FVector(500, 0, 0), ECC_Camera));
}

namespace
{
	/** Two floor quads 100 cm apart, "Lower" at z 0 and "Upper" at z 100, each in its own slot and section. */
	UStaticMesh* NewTwoFloorMesh(const TCHAR* PackageName)
	{
		UPackage* Package = CreatePackage(PackageName);
		UStaticMesh* Mesh = NewObject<UStaticMesh>(Package, FName(*FPackageName::GetShortName(PackageName)), RF_Public | RF_Standalone);
		FMeshDescription& Description = *Mesh->CreateMeshDescription(0);
		// The attributes must be registered before slots and quads are added, because those write
		// into them.
		FStaticMeshAttributes(Description).Register();
		for (const float Z : {0.0f, 100.0f})
		{
			// The lower floor is added first, which gives it triangles 0 and 1 and section 0; the
			// upper floor gets triangles 2 and 3 and section 1. The face numbers expected in the
			// test depend on this order.
			const FPolygonGroupID Group = UE::Testing::AddSlot(Description, Z > 0.0f ? TEXT("Upper") : TEXT("Lower"));
			const FVector3f Corners[4] = {FVector3f(0, 0, Z), FVector3f(0, 100, Z), FVector3f(100, 100, Z), FVector3f(100, 0, Z)};
			UE::Testing::AddQuad(Description, Group, Corners, FVector3f(0, 0, 1));
		}
		Mesh->GetStaticMaterials().Add(FStaticMaterial(nullptr, TEXT("Lower"), TEXT("Lower")));
		Mesh->GetStaticMaterials().Add(FStaticMaterial(nullptr, TEXT("Upper"), TEXT("Upper")));
		Mesh->CommitMeshDescription(0);
		Mesh->CreateBodySetup();
		// Set before Build, since the build is what fills the UV info that the test reads.
		Mesh->GetBodySetup()->bSupportUVsAndFaceRemap = true;
		Mesh->Build(true);
		return Mesh;
	}
}

TEST_F(FLineTraceTest, ComplexHitsNumberCollidingFacesAndAnswerWithTheFacesPhysicalMaterial)
{
	UStaticMesh* Mesh = NewTwoFloorMesh(TEXT("/Game/Props/SM_Floors"));
	UPhysicalMaterial* Stone = NewObject<UPhysicalMaterial>(CreatePackage(TEXT("/Game/Props/PM_Stone")), TEXT("PM_Stone"), RF_Public | RF_Standalone);
	UMaterialInstanceConstant* UpperLook = NewObject<UMaterialInstanceConstant>(CreatePackage(TEXT("/Game/Props/MI_Upper")), TEXT("MI_Upper"), RF_Public | RF_Standalone);
	// The physical material is reached through the render material: slot 1 holds UpperLook, which
	// points at Stone. A complex hit on the upper floor must follow that chain.
	UpperLook->PhysMaterial = Stone;
	Mesh->SetMaterial(1, UpperLook);
	UWorld* World = NewMap(TEXT("/Game/Maps/Floors"));
	AStaticMeshActor* Actor = World->SpawnActor<AStaticMeshActor>(FVector::ZeroVector, FRotator::ZeroRotator);
	UStaticMeshComponent* Component = Actor->GetStaticMeshComponent();
	Component->SetStaticMesh(Mesh);

	FCollisionQueryParams Complex(TEXT("Test"), true);
	Complex.bReturnPhysicalMaterial = true;
	FHitResult Hit;
	ASSERT_TRUE(World->LineTraceSingleByChannel(Hit, FVector(30, 60, 500), FVector(30, 60, -500), ECC_Visibility, Complex));
	EXPECT_EQ(Hit.FaceIndex, INDEX_NONE) << "faces only when asked for";
	EXPECT_EQ(Hit.PhysMaterial.Get(), Stone);

	Complex.bReturnFaceIndex = true;
	ASSERT_TRUE(World->LineTraceSingleByChannel(Hit, FVector(30, 60, 500), FVector(30, 60, -500), ECC_Visibility, Complex));
	EXPECT_TRUE(Hit.FaceIndex == 2 || Hit.FaceIndex == 3) << Hit.FaceIndex;
	int32 Section = INDEX_NONE;
	EXPECT_EQ(Component->GetMaterialFromCollisionFaceIndex(Hit.FaceIndex, Section), UpperLook);
	EXPECT_EQ(Section, 1);
	// Four triangles make 0 to 3 the valid range, so 4 is one past the end. Section still holds 1
	// from the call before, so the next check shows that it is reset as well.
	EXPECT_EQ(Component->GetMaterialFromCollisionFaceIndex(4, Section), nullptr);
	EXPECT_EQ(Section, INDEX_NONE);

	// The UV info numbers faces the same way: the hit's triangle holds the hit point.
	const FBodySetupUVInfo& UVInfo = Mesh->GetBodySetup()->UVInfo;
	ASSERT_EQ(UVInfo.IndexBuffer.Num(), 12);
	ASSERT_EQ(UVInfo.VertUVs.Num(), 1);
	// A face's corners start at three times its number: face 2 reads indices 6, 7 and 8.
	for (int32 Corner = 0; Corner < 3; ++Corner) { EXPECT_NEAR(UVInfo.VertPositions[UVInfo.IndexBuffer[Hit.FaceIndex * 3 + Corner]].Z, 100.0, 1e-4); }

	// Without collision on the upper section the lower floor answers, numbered from 0, with the default surface.
	FMeshSectionInfo Info = Mesh->GetSectionInfoMap().Get(0, 1);
	// Info is a copy, so it has to be written back with Set, and Build must run again before the
	// collision leaves the section out.
	Info.bEnableCollision = false;
	Mesh->GetSectionInfoMap().Set(0, 1, Info);
	Mesh->Build(true);
	ASSERT_TRUE(World->LineTraceSingleByChannel(Hit, FVector(30, 60, 500), FVector(30, 60, -500), ECC_Visibility, Complex));
	EXPECT_NEAR(Hit.ImpactPoint.Z, 0.0, 1e-3);
	EXPECT_TRUE(Hit.FaceIndex == 0 || Hit.FaceIndex == 1) << Hit.FaceIndex;
	EXPECT_NE(Hit.PhysMaterial.Get(), Stone);
	// One colliding quad remains, 2 * 3 = 6 indices. The UV info drops the same faces as the
	// collision, so their numbers stay in step.
	EXPECT_EQ(Mesh->GetBodySetup()->UVInfo.IndexBuffer.Num(), 6);
}
