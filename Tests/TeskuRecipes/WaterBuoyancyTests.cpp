// Water volumes (where the water is, its surface and swell, which volume answers) and buoyancy
// (cells, lift, drag, heave damping, splashes) on simulated bodies of the stand-in.
#include "Support/RecipesTestSupport.h"
#include "Testing/PhysicsTesting.h"
#include "Testing/WorldTesting.h"
#include "TeskuBuoyancyComponent.h"
#include "TeskuImpactSubsystem.h"
#include "TeskuWaterVolume.h"

// Places water volumes and 1 m cubes in a fresh game world, advances the world and checks the
// forces recorded on the bodies. SetUp makes the world, the cube mesh and the one data record the
// cubes share. Float writes the density into that record, places a cube and adds its buoyancy
// component; Step then ticks the world, and Lift or the raw records show what the component
// applied. The density has to be written before the component is added, because the mass is
// checked before the first tick. Other tests call the volume's queries and the component's static
// cell functions directly.
class FWaterBuoyancyTest : public FRecipesTest
{
protected:
	void SetUp() override
	{
		FRecipesTest::SetUp();
		// Force records are looked up by body through free functions, not through the world, so a
		// new world alone would not clear them.
		UE::Testing::ResetBodyJournals();
		World = NewGameWorld();
		Cube = NewBoxMesh(TEXT("SM_Cube"));
		Record = AddRecord(Cube, {Material(TEXT("wood"))});
	}

	/** A simulating 1 m cube of the density given with a buoyancy component. */
	UTeskuBuoyancyComponent* Float(const FVector& Location, float DensityKgM3, const FRotator& Rotation = FRotator::ZeroRotator)
	{
		// Shared by each cube made from this mesh: a later call changes the density for the mesh,
		// not for one actor.
		Record->Physics.DensityKgM3 = DensityKgM3;
		AStaticMeshActor* Actor = Place(World, Cube, Location, true);
		Actor->SetActorRotation(Rotation);
		Actor->GetStaticMeshComponent()->SetSimulatePhysics(true);
		return AddComponent<UTeskuBuoyancyComponent>(Actor);
	}

	static UPrimitiveComponent* BodyOf(const UActorComponent* Component) { return Cast<UPrimitiveComponent>(Component->GetOwner()->GetRootComponent()); }

	// Sums the vertical part of the forces applied at a location, which is how the cells push.
	// Drag and heave damping arrive as plain forces and are left out, so the result can be
	// compared with the weight alone. A body without records gives 0.
	static double Lift(const UPrimitiveComponent* Body)
	{
		double Sum = 0.0;
		for (const UE::Testing::FBodyForceRecord& Force : UE::Testing::GetBodyForces(Body))
		{
			if (Force.Kind == UE::Testing::EBodyForceKind::ForceAtLocation) { Sum += Force.Value.Z; }
		}
		return Sum;
	}

	void Step() { World->Tick(LEVELTICK_All, 1.0f / 60.0f); }

	UWorld* World = nullptr;
	UStaticMesh* Cube = nullptr;
	UTeskuAssetUserData* Record = nullptr;
};

TEST_F(FWaterBuoyancyTest, TheBoxHoldsWaterUpToItsFacesAndTenMetresAboveTheSurface)
{
	ATeskuWaterVolume* Water = World->SpawnActor<ATeskuWaterVolume>(FVector::ZeroVector, FRotator::ZeroRotator);
	ASSERT_NE(Water, nullptr);
	EXPECT_FLOAT_EQ(Water->SurfaceZAt(FVector(123, -45, 0)), 100.0f);
	// The default box reaches 400 cm to each side and 100 cm up and down. Despite the name
	// ContainsXY, height counts too: a point stays inside up to 1000 cm above the surface at 100,
	// so 1099 is in and 1101 is out.
	const struct
	{
		FVector Point;
		bool bInside;
	} Cases[] = {
		{FVector(400, 0, 0), true},
		{FVector(0, -400, 0), true},
		{FVector(400.5, 0, 0), false},
		{FVector(0, 0, -100), true},
		{FVector(0, 0, -101), false},
		{FVector(0, 0, 100 + 999), true},
		{FVector(0, 0, 100 + 1001), false},
	};
	for (const auto& Case : Cases) { EXPECT_EQ(Water->ContainsXY(Case.Point), Case.bInside) << TCHAR_TO_UTF8(*Case.Point.ToString()); }

	EXPECT_FLOAT_EQ(Water->EffectiveDensity(), 1000.0f);
	Water->Density = 1025.0f;
	EXPECT_FLOAT_EQ(Water->EffectiveDensity(), 1025.0f);
	ASSERT_NE(Water->Surface, nullptr);
	EXPECT_TRUE(Water->Surface->GetRelativeLocation().Equals(FVector(0, 0, 100)));
	// A scale of 8 spans the 800 cm between the side faces, given a plane 100 cm wide.
	EXPECT_TRUE(Water->Surface->GetRelativeScale3D().Equals(FVector(8, 8, 1)));
}

TEST_F(FWaterBuoyancyTest, TheSwellStartsAtTheTopAndStaysWithinItsAmplitude)
{
	ATeskuWaterVolume* Water = World->SpawnActor<ATeskuWaterVolume>(FVector(0, 0, 50), FRotator::ZeroRotator);
	Water->WaveAmplitude = 20.0f;
	EXPECT_FLOAT_EQ(Water->SurfaceZAt(FVector::ZeroVector), 150.0f);
	// Without this flag a surface that never moves would pass the amplitude check below.
	bool bMoved = false;
	for (int32 Frame = 0; Frame < 6; ++Frame)
	{
		for (double X = -400; X <= 400; X += 80)
		{
			const float Z = Water->SurfaceZAt(FVector(X, X * 0.5, 0));
			EXPECT_LE(FMath::Abs(Z - 150.0f), 20.0f + 1e-3f);
			bMoved |= FMath::Abs(Z - 150.0f) > 1.0f;
		}
		Advance(World, 0.5);
	}
	EXPECT_TRUE(bMoved);
}

TEST_F(FWaterBuoyancyTest, TheFirstVolumeToBeginPlayAnswersOnlyForItsOwnWorld)
{
	ATeskuWaterVolume* First = World->SpawnActor<ATeskuWaterVolume>(FVector::ZeroVector, FRotator::ZeroRotator);
	ATeskuWaterVolume* Second = World->SpawnActor<ATeskuWaterVolume>(FVector(100, 0, 0), FRotator::ZeroRotator);
	// The volumes overlap: the first spans X from -400 to 400, the second from -300 to 500. So 50
	// lies in both and goes to the first, 450 lies in the second alone, and 5000 in neither.
	EXPECT_EQ(ATeskuWaterVolume::FindAt(World, FVector(50, 0, 0)), First);
	EXPECT_EQ(ATeskuWaterVolume::FindAt(World, FVector(450, 0, 0)), Second);
	EXPECT_EQ(ATeskuWaterVolume::FindAt(World, FVector(5000, 0, 0)), nullptr);

	UWorld* Other = NewGameWorld();
	EXPECT_EQ(ATeskuWaterVolume::FindAt(Other, FVector(50, 0, 0)), nullptr);
	ATeskuWaterVolume* Elsewhere = Other->SpawnActor<ATeskuWaterVolume>(FVector::ZeroVector, FRotator::ZeroRotator);
	EXPECT_EQ(ATeskuWaterVolume::FindAt(Other, FVector(50, 0, 0)), Elsewhere);

	// A destroyed volume has to drop out of the lookup at once, leaving the point at 50 to the
	// second.
	First->Destroy();
	EXPECT_EQ(ATeskuWaterVolume::FindAt(World, FVector(50, 0, 0)), Second);
}

TEST_F(FWaterBuoyancyTest, CellsCoverTheBoxAndSubmersionIsClamped)
{
	const FBox Box(FVector(-50), FVector(50));
	// The count per axis is clamped: 0 becomes 1, and 9 becomes 6, giving 6 x 6 x 6 = 216 cells.
	// With 3 per axis a cell is 33.3 cm wide, so its half is 16.7 and the first centre lies at -50
	// + 16.7 = -33.3.
	const struct
	{
		int32 PerAxis;
		int32 Count;
		FVector First;
		FVector Half;
	} Cases[] = {
		{0, 1, FVector::ZeroVector, FVector(50)},
		{1, 1, FVector::ZeroVector, FVector(50)},
		{3, 27, FVector(-100.0 / 3.0), FVector(50.0 / 3.0)},
		{9, 216, FVector(-50 + 100.0 / 12.0), FVector(100.0 / 12.0)},
	};
	for (const auto& Case : Cases)
	{
		TArray<FVector> Centres;
		FVector Half;
		UTeskuBuoyancyComponent::MakeSamples(Box, Case.PerAxis, Centres, Half);
		ASSERT_EQ(Centres.Num(), Case.Count) << Case.PerAxis;
		EXPECT_TRUE(Centres[0].Equals(Case.First, 1e-3)) << TCHAR_TO_UTF8(*Centres[0].ToString());
		EXPECT_TRUE(Half.Equals(Case.Half, 1e-3)) << TCHAR_TO_UTF8(*Half.ToString());
	}
	// The arguments are the cell's bottom, its height and the surface. A bottom at -10 with height
	// 20 has 10 of 20 cm under, so 0.5. A cell of no height cannot be divided by: it counts as
	// fully under when its bottom is at or below the surface.
	EXPECT_FLOAT_EQ(UTeskuBuoyancyComponent::CellSubmersion(10, 20, 0), 0.0f);
	EXPECT_FLOAT_EQ(UTeskuBuoyancyComponent::CellSubmersion(-10, 20, 0), 0.5f);
	EXPECT_FLOAT_EQ(UTeskuBuoyancyComponent::CellSubmersion(-30, 20, 0), 1.0f);
	EXPECT_FLOAT_EQ(UTeskuBuoyancyComponent::CellSubmersion(0, 0, 0), 1.0f);
	EXPECT_FLOAT_EQ(UTeskuBuoyancyComponent::CellSubmersion(1, 0, 0), 0.0f);

	TArray<FVector> Centres;
	FVector Half;
	UTeskuBuoyancyComponent::MakeSamples(Box, 3, Centres, Half);
	TArray<FVector> Points;
	TArray<float> Forces;
	// The cube's top is at -150, well below the surface at 0. Its 1e6 cubic cm are 1 cubic metre,
	// so the cells together must give 1000 kg x 980 cm/s2 = 980000.
	const float Under = UTeskuBuoyancyComponent::ComputeForces(Centres, Half, FTransform(FVector(0, 0, -200)), 1e6f, 0.0f, 1000.0f, 980.0f, Points, Forces);
	double Sum = 0.0;
	for (const float Force : Forces) { Sum += Force; }
	EXPECT_FLOAT_EQ(Under, 1.0f);
	EXPECT_NEAR(Sum, 980000.0, 1.0);
	EXPECT_FLOAT_EQ(UTeskuBuoyancyComponent::ComputeForces(Centres, Half, FTransform(FVector(0, 0, 200)), 1e6f, 0.0f, 1000.0f, 980.0f, Points, Forces), 0.0f);
	for (const float Force : Forces) { EXPECT_EQ(Force, 0.0f); }
	// No cells must give 0 rather than a division by their count, and nothing from the earlier
	// calls may remain in Points.
	EXPECT_EQ(UTeskuBuoyancyComponent::ComputeForces({}, Half, FTransform::Identity, 1e6f, 0.0f, 1000.0f, 980.0f, Points, Forces), 0.0f);
	EXPECT_TRUE(Points.IsEmpty());
}

TEST_F(FWaterBuoyancyTest, ACubeIsLiftedByItsWeightAtTheDepthItsDensityGives)
{
	World->SpawnActor<ATeskuWaterVolume>(FVector(0, 0, -100), FRotator::ZeroRotator);
	const FRotator Poses[] = {FRotator::ZeroRotator, FRotator(0, 37, 0), FRotator(90, 0, 0)};
	for (const float Density : {500.0f, 700.0f, 110.0f})
	{
		for (const FRotator& Pose : Poses)
		{
			const float Under = Density / 1000.0f;
			// Sets the bottom as deep as the density asks. At 700 kg/m3 the centre is at 50 - 70 =
			// -20 and the bottom at -70, so 0.7 cubic metres of water weigh as much as the cube.
			// The poses all keep a face level, so the depth holds for each.
			UTeskuBuoyancyComponent* Buoyancy = Float(FVector(0, 0, 50.0 - 100.0 * Under), Density, Pose);
			EXPECT_NEAR(Buoyancy->MassKg, Density, 1e-2);
			EXPECT_FLOAT_EQ(Buoyancy->DensityKgM3, Density);
			Step();
			const double Weight = Density * 980.0;
			EXPECT_NEAR(Lift(BodyOf(Buoyancy)), Weight, Weight * 0.05) << Density << " " << TCHAR_TO_UTF8(*Pose.ToString());
			EXPECT_NEAR(Buoyancy->SubmergedFraction, Under, 0.05f);
			Buoyancy->GetOwner()->Destroy();
		}
	}

	// Steel never floats: fully under, the lift is still far below its weight.
	UTeskuBuoyancyComponent* Steel = Float(FVector(0, 0, -100), 7850.0f);
	Step();
	EXPECT_NEAR(Steel->SubmergedFraction, 1.0f, 1e-5f);
	// Full submersion lifts by about 980000, while the bound is 7850 x 980 x 0.2 = 1538600.
	EXPECT_LT(Lift(BodyOf(Steel)), 7850.0 * 980.0 * 0.2);
}

TEST_F(FWaterBuoyancyTest, DragAndHeaveDampingFollowTheSubmergedShare)
{
	World->SpawnActor<ATeskuWaterVolume>(FVector(0, 0, -100), FRotator::ZeroRotator);
	UTeskuBuoyancyComponent* Buoyancy = Float(FVector(0, 0, 0), 500.0f);
	UPrimitiveComponent* Body = BodyOf(Buoyancy);
	Body->SetPhysicsLinearVelocity(FVector(0, 0, -50));
	Body->SetPhysicsAngularVelocityInRadians(FVector(0, 0, 1));
	Step();
	TArray<UE::Testing::FBodyForceRecord> Plain, Torques;
	for (const UE::Testing::FBodyForceRecord& Force : UE::Testing::GetBodyForces(Body))
	{
		if (Force.Kind == UE::Testing::EBodyForceKind::Force) { Plain.Add(Force); }
		if (Force.Kind == UE::Testing::EBodyForceKind::Torque) { Torques.Add(Force); }
	}
	// Order matters below: the first plain force is drag, the second heave damping.
	ASSERT_EQ(Plain.Num(), 2);
	ASSERT_EQ(Torques.Num(), 1);
	// Sinking speed 50 x submerged half x 500 kg x drag 1.2 = 15000, pointing up against the
	// motion.
	EXPECT_NEAR(Plain[0].Value.Z, 50.0 * 0.5 * 500.0 * 1.2, 1.0);
	// Spin 1 x submerged half x 1.5 gives 0.75 against the turn. It is applied as an acceleration,
	// so the body's inertia does not enter.
	EXPECT_TRUE(Torques[0].Value.Equals(FVector(0, 0, -0.75), 1e-4));
	EXPECT_TRUE(Torques[0].bAccelChange);
	// The cube's natural bobbing rate at a draught of 50 cm: the root of 980 / 50, about 4.43 per
	// second. Damping at 0.7 of critical is then 2 x 0.7 x 4.43 x 50 x 500, about 155000.
	const double Rate = FMath::Sqrt(980.0 * 2.0 / 100.0);
	EXPECT_NEAR(Plain[1].Value.Z, 2.0 * 0.7 * Rate * 50.0 * 500.0, 5.0);
}

TEST_F(FWaterBuoyancyTest, EnteringFastSplashesOnceByMassAndSpeed)
{
	FTeskuImpactEffect Default = Row(TEXT("Water"), {});
	Default.SplashSound = FSoftObjectPath(NewSound(TEXT("SW_Splash")));
	UTeskuImpactProfile* Profile = NewProfile(TEXT("DA_Pool"), {}, Default);
	World->SpawnActor<ATeskuWaterVolume>(FVector(0, 0, -100), FRotator::ZeroRotator);
	TArray<float> Strengths;
	UTeskuImpactSubsystem::Get(World)->OnImpactNative.AddLambda([&Strengths](const FTeskuImpactEvent& Event) { Strengths.Add(Event.Strength); });

	const struct
	{
		float MassKg;
		float Speed;
		int32 Splashes;
		float Strength;
	} Cases[] = {{1.0f, 400.0f, 1, 0.5f}, {100.0f, 400.0f, 1, 2.0f}, {1.0f, 100.0f, 0, 0.0f}};
	for (const auto& Case : Cases)
	{
		Strengths.Reset();
		Record->Physics.DensityKgM3 = 0.0f;
		AStaticMeshActor* Actor = Place(World, Cube, FVector(0, 0, 30), true);
		Actor->GetStaticMeshComponent()->SetSimulatePhysics(true);
		// Built by hand instead of through Float, because the override and the profile must be in
		// place before the component registers. On 1 cubic metre the density override equals the
		// mass in kg.
		UTeskuBuoyancyComponent* Buoyancy = NewObject<UTeskuBuoyancyComponent>(Actor);
		Buoyancy->DensityOverride = Case.MassKg;
		Buoyancy->Profile = Profile;
		Actor->AddInstanceComponent(Buoyancy);
		Buoyancy->RegisterComponent();
		Actor->GetStaticMeshComponent()->SetPhysicsLinearVelocity(FVector(0, 0, -Case.Speed));
		Step();
		// The second step finds the cube already in the water and must not splash again.
		Step();
		EXPECT_EQ(Buoyancy->Splashes, Case.Splashes) << Case.MassKg << " at " << Case.Speed;
		ASSERT_EQ(Strengths.Num(), Case.Splashes);
		if (Case.Splashes > 0) { EXPECT_NEAR(Strengths[0], Case.Strength, 1e-4f); }
		Actor->Destroy();
	}
}

TEST_F(FWaterBuoyancyTest, AChosenWaterElsewhereMeansNoWater)
{
	World->SpawnActor<ATeskuWaterVolume>(FVector(0, 0, -100), FRotator::ZeroRotator);
	ATeskuWaterVolume* Far = World->SpawnActor<ATeskuWaterVolume>(FVector(5000, 0, -100), FRotator::ZeroRotator);
	UTeskuBuoyancyComponent* Buoyancy = Float(FVector(0, 0, 0), 500.0f);
	// The cube sits inside the nearer volume, but a chosen volume that does not contain it must
	// not fall back to that one.
	Buoyancy->Water = Far;
	Step();
	EXPECT_EQ(Buoyancy->SubmergedFraction, 0.0f);
	EXPECT_TRUE(UE::Testing::GetBodyForces(BodyOf(Buoyancy)).IsEmpty());

	// Not simulating: nothing at all.
	Buoyancy->Water = nullptr;
	// With no volume chosen the nearer one would answer again, so here it is the stopped
	// simulation that has to keep the fraction at 0.
	BodyOf(Buoyancy)->SetSimulatePhysics(false);
	Step();
	EXPECT_EQ(Buoyancy->SubmergedFraction, 0.0f);
}
