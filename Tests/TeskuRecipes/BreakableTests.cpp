// Breakables: which hits and shots break them, the one break with its pieces, burst and life span,
// a break without a collection, and the threshold asked before play.
#include "EngineUtils.h"
#include "GeometryCollection/GeometryCollectionActor.h"
#include "GeometryCollection/GeometryCollectionComponent.h"
#include "GeometryCollection/GeometryCollectionObject.h"
#include "Misc/PackageName.h"
#include "Support/RecipesTestSupport.h"
#include "Testing/ObjectTesting.h"
#include "Testing/PhysicsTesting.h"
#include "Testing/WorldTesting.h"
#include "TeskuBreakableComponent.h"
#include "TeskuImpactSubsystem.h"
#include "TeskuRecipesSettings.h"

/** Hears OnBroken as a Blueprint binding would. */
UCLASS()
class URecipesBrokenListener : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(URecipesBrokenListener, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/TeskuRecipesTests"), )

public:
	explicit URecipesBrokenListener(const FObjectInitializer& Initializer) : UObject(Initializer) {}
	// Bound with AddDynamic, so the parameters have to match those of OnBroken. It keeps the
	// values of the last call and counts the calls, which would reveal a second broadcast.
	void Heard(AActor* InPieces, FVector InLocation)
	{
		Pieces = InPieces;
		Location = InLocation;
		++Count;
	}

	AActor* Pieces = nullptr;
	FVector Location = FVector::ZeroVector;
	int32 Count = 0;
};

IMPLEMENT_CLASS(URecipesBrokenListener)

class FBreakableTest : public FRecipesTest
{
protected:
	// Sets up what the tests share: a game world, the Vase mesh with its ceramic record, and a
	// collection of 13 transforms. The recorded body impulses are cleared first, so that pushes
	// from an earlier test are not read as this one's. The listener on the world's impact
	// subsystem keeps only events of kind Break, in the order they come.
	void SetUp() override
	{
		FRecipesTest::SetUp();
		UE::Testing::ResetBodyJournals();
		World = NewGameWorld();
		Vase = NewBoxMesh(TEXT("SM_Vase"));
		// 5 kg/m^3 over the 1 m^3 collider: an effective mass of 5 kg at rest.
		AddRecord(Vase, {Material(TEXT("ceramic"))})->Physics.DensityKgM3 = 5.0f;
		Fracture = RecipesTestSupport::NewAsset<UGeometryCollection>(TEXT("/Game/Fracture"), TEXT("GC_SM_Vase"));
		// One root and 12 pieces below it, which is why a break of this collection reports 12.
		Fracture->GetGeometryCollection()->AddElements(13, FTransformCollection::TransformGroup);
		UTeskuImpactSubsystem::Get(World)->OnImpactNative.AddLambda([this](const FTeskuImpactEvent& Event) {
			if (Event.Kind == ETeskuImpactEventKind::Break) { Breaks.Add(Event); }
		});
	}

	// Places a vase with its own profile, in which ceramic breaks at BreakSpeed. The profile and
	// the collection are set before RegisterComponent, because registering on an actor already in
	// play can begin play for the component as well. PieceLifetime and GeometryCollection may
	// still be changed afterwards, as some tests do; they count when it breaks.
	UTeskuBreakableComponent* Breakable(float BreakSpeed, bool bWithCollection = true, const FVector& Location = FVector::ZeroVector)
	{
		FTeskuImpactEffect Ceramic = Row(TEXT("Ceramic"), {TEXT("ceramic")});
		Ceramic.BreakSpeed = BreakSpeed;
		AStaticMeshActor* Actor = Place(World, Vase, Location, true);
		UTeskuBreakableComponent* Component = NewObject<UTeskuBreakableComponent>(Actor);
		// Serial keeps the asset names apart, since one test makes several profiles and balls.
		Component->Profile = NewProfile(*FString::Printf(TEXT("DA_Break%d"), Serial++), {Ceramic});
		if (bWithCollection) { Component->GeometryCollection = FSoftObjectPath(Fracture); }
		Actor->AddInstanceComponent(Component);
		Component->RegisterComponent();
		return Component;
	}

	// Makes the body that strikes. It stands 300 cm up, clear of the vase, as hits are injected
	// and not simulated. With bSimulating false it has a mass but does not move, so that mass must
	// not count.
	UPrimitiveComponent* Mover(float MassKg, bool bSimulating)
	{
		AStaticMeshActor* Actor = Place(World, NewBoxMesh(*FString::Printf(TEXT("SM_Ball%d"), Serial++)), FVector(0, 0, 300), true);
		UStaticMeshComponent* Body = Actor->GetStaticMeshComponent();
		Body->SetSimulatePhysics(bSimulating);
		Body->SetMassOverrideInKg(NAME_None, MassKg, true);
		return Body;
	}

	static void HitBy(UTeskuBreakableComponent* Component, UPrimitiveComponent* Other, double Impulse)
	{
		FHitResult Hit;
		Hit.ImpactPoint = Hit.Location = FVector(0, 0, 50);
		Hit.ImpactNormal = Hit.Normal = FVector(0, 0, 1);
		// Reports a hit to the vase's root body as the physics would, with the impulse pointing
		// down. The impact point 50 cm up is the one that the log line later prints as V(Z=50.00).
		UE::Testing::InjectHit(Cast<UPrimitiveComponent>(Component->GetOwner()->GetRootComponent()), Other, FVector(0, 0, -Impulse), Hit);
	}

	UWorld* World = nullptr;
	UStaticMesh* Vase = nullptr;
	UGeometryCollection* Fracture = nullptr;
	TArray<FTeskuImpactEvent> Breaks;
	int32 Serial = 0;
};

TEST_F(FBreakableTest, AHitBreaksBySpeedChangeOfTheLighterMovingBody)
{
	const struct
	{
		float Threshold;
		float OtherMass;
		bool bOtherSimulates;
		double Impulse;
		bool bBreaks;
	} Cases[] = {
		{350, 0.5f, true, 200, true},   // 200 / 0.5 = 400 cm/s
		{900, 0.5f, true, 200, false},
		{350, 0.5f, false, 200, false}, // a resting body: 200 / 5 = 40 cm/s
		{400, 0.5f, true, 200, true},   // exactly the threshold
		{0, 0.5f, true, 5000, false},   // unbreakable
	};
	// The speed change is the impulse divided by the lighter of the bodies that can move. A ball
	// of 0.5 kg hit with 200 changes by 400 cm/s; if the ball does not simulate, the vase's 5 kg
	// is all that is left.
	for (const auto& Case : Cases)
	{
		FRecipesLogCapture Log;
		UTeskuBreakableComponent* Component = Breakable(Case.Threshold);
		HitBy(Component, Mover(Case.OtherMass, Case.bOtherSimulates), Case.Impulse);
		EXPECT_EQ(Component->bBroken, Case.bBreaks) << Case.Threshold << " " << Case.bOtherSimulates;
		const TArray<FString> Lines = Log.Of(ELogVerbosity::Display);
		if (Case.bBreaks)
		{
			// The hit writes its own line first and the break adds at least one more. An ASSERT,
			// because Lines[0] is read next.
			ASSERT_GE(Lines.Num(), 2);
			EXPECT_TRUE(Lines[0].StartsWith(Component->GetOwner()->GetName() + TEXT(" breaks on a hit from "))) << TCHAR_TO_UTF8(*Lines[0]);
			// For the first row this ends in ": 400 cm/s change (threshold 350) at V(Z=50.00)".
			EXPECT_TRUE(Lines[0].EndsWith(FString::Printf(TEXT(": %.0f cm/s change (threshold %.0f) at V(Z=50.00)"), Case.Impulse / Case.OtherMass, Case.Threshold)))
				<< TCHAR_TO_UTF8(*Lines[0]);
		}
		else { EXPECT_TRUE(Lines.IsEmpty()); }
		// Removed, so that the vase of the next row does not stand inside this one.
		Component->GetOwner()->Destroy();
	}
}

TEST_F(FBreakableTest, ShotsBreakOnlyBrittleMaterialsAndOnlyOnce)
{
	const struct
	{
		float Threshold;
		bool bBreaks;
	} Cases[] = {{250, true}, {350, true}, {500, true}, {900, false}, {0, false}};
	FHitResult Hit;
	Hit.ImpactPoint = FVector(10, 0, 0);
	for (const auto& Case : Cases)
	{
		UTeskuBreakableComponent* Component = Breakable(Case.Threshold, false);
		// The impulse is 400 in each row and still breaks the threshold of 500, so a shot is not
		// compared with BreakSpeed as a hit is. What counts is how brittle the material is: 500
		// breaks, 900 does not, and 0 means unbreakable.
		EXPECT_EQ(Component->NotifyShot(Hit, FVector(400, 0, 0)), Case.bBreaks) << Case.Threshold;
		EXPECT_EQ(Component->bBroken, Case.bBreaks);
		if (Case.bBreaks)
		{
			EXPECT_FALSE(Component->NotifyShot(Hit, FVector(400, 0, 0)));
			// Without a collection Break returns null even the first time, so this line alone does
			// not show that the second call did nothing. The number of Breaks after the loop does.
			EXPECT_EQ(Component->Break(FVector::ZeroVector, FVector(1, 0, 0)), nullptr);
		}
		Component->GetOwner()->Destroy();
	}
	EXPECT_EQ(Breaks.Num(), 3) << "one break each, however often it is shot after";

	// A shot without an impulse breaks along no direction: no normal, the burst at the hit point.
	Breaks.Reset();
	// This one has a collection, because the burst is looked for on the spawned pieces.
	UTeskuBreakableComponent* Still = Breakable(250);
	EXPECT_TRUE(Still->NotifyShot(Hit, FVector::ZeroVector));
	ASSERT_EQ(Breaks.Num(), 1);
	EXPECT_TRUE(Breaks[0].Hit.ImpactNormal.IsZero());
	// Long enough for the delayed burst, which the next test finds between 0.04 and 0.06 seconds.
	World->Tick(LEVELTICK_All, 0.06f);
	bool bRadial = false;
	for (TActorIterator<AGeometryCollectionActor> It(World); It; ++It)
	{
		for (const UE::Testing::FBodyForceRecord& Push : UE::Testing::GetBodyImpulses(It->GetGeometryCollectionComponent()))
		{
			// With no direction to step back along, the push starts exactly at the hit point.
			if (Push.Kind == UE::Testing::EBodyForceKind::RadialImpulse) { bRadial = Push.Location.Equals(FVector(10, 0, 0)); }
		}
	}
	EXPECT_TRUE(bRadial);
}

TEST_F(FBreakableTest, TheBreakSpawnsThePiecesAndBurstsThemAMomentLater)
{
	UTeskuBreakableComponent* Component = Breakable(350, true, FVector(100, 0, 0));
	UPrimitiveComponent* Body = Cast<UPrimitiveComponent>(Component->GetOwner()->GetRootComponent());
	Body->SetSimulatePhysics(true);
	// A speed across the direction of the break, so that it can be told apart from the burst when
	// the pieces take it over.
	Body->SetPhysicsLinearVelocity(FVector(0, 120, 0));
	URecipesBrokenListener* Listener = NewObject<URecipesBrokenListener>();
	Component->OnBroken.AddDynamic(Listener, &URecipesBrokenListener::Heard);

	FRecipesLogCapture Log;
	// The direction is deliberately not of unit length. The event must still carry a unit normal
	// against it: (0, 0, -2) gives (0, 0, 1).
	AGeometryCollectionActor* Pieces = Cast<AGeometryCollectionActor>(Component->Break(FVector(100, 0, 50), FVector(0, 0, -2)));
	ASSERT_NE(Pieces, nullptr);
	EXPECT_EQ(Listener->Count, 1);
	EXPECT_EQ(Listener->Pieces, Pieces);
	EXPECT_TRUE(Listener->Location.Equals(FVector(100, 0, 50)));
	ASSERT_EQ(Breaks.Num(), 1);
	// 13 transforms less the root.
	EXPECT_EQ(Breaks[0].Pieces, 12);
	EXPECT_TRUE(Breaks[0].Hit.ImpactNormal.Equals(FVector(0, 0, 1)));
	UGeometryCollectionComponent* Shards = Pieces->GetGeometryCollectionComponent();
	EXPECT_EQ(Shards->GetRestCollection(), Fracture);
	EXPECT_TRUE(Shards->IsSimulatingPhysics());
	EXPECT_TRUE(Shards->GetIsObjectDynamic());
	EXPECT_TRUE(Pieces->GetActorLocation().Equals(FVector(100, 0, 0)));
	// The broken actor owns the pieces, so it stays in the world and is only hidden.
	EXPECT_EQ(Pieces->GetOwner(), Component->GetOwner());
	EXPECT_NEAR(Pieces->GetLifeSpan(), 15.0f, 1e-3f);
	EXPECT_FALSE(Body->IsVisible());
	// The old body must stop colliding as well as disappear, or the pieces would appear inside a
	// solid vase.
	EXPECT_FALSE(Body->IsCollisionEnabled());
	EXPECT_FALSE(Body->IsSimulatingPhysics());
	EXPECT_EQ(Shards->CrumbleCount, 0) << "the burst waits";

	World->Tick(LEVELTICK_All, 0.04f);
	// 0.04 seconds have passed and the pieces are still whole; the next tick brings the total to
	// 0.06.
	EXPECT_EQ(Shards->CrumbleCount, 0);
	World->Tick(LEVELTICK_All, 0.02f);
	EXPECT_EQ(Shards->CrumbleCount, 1);
	EXPECT_TRUE(Shards->IsRootBroken());
	const TArray<UE::Testing::FBodyForceRecord> Pushes = UE::Testing::GetBodyImpulses(Shards);
	ASSERT_EQ(Pushes.Num(), 2);
	EXPECT_EQ(Pushes[0].Kind, UE::Testing::EBodyForceKind::RadialImpulse);
	// The centre of the burst lies 5 cm back against the break direction, so Z is 50 + 5 = 55 and
	// the pieces are driven along the blow.
	EXPECT_TRUE(Pushes[0].Location.Equals(FVector(100, 0, 55)));
	// The radius grows with the size of the body, twice its bounding sphere and 20 cm more, so
	// that it reaches the far side of the vase.
	EXPECT_NEAR(Pushes[0].Radius, 2.0 * Body->Bounds.SphereRadius + 20.0, 1e-3);
	EXPECT_FLOAT_EQ(Pushes[0].Value.X, 250.0f);
	EXPECT_EQ(Pushes[0].Falloff, RIF_Linear);
	// The 250 is a change of speed and not a force, so light and heavy pieces are pushed alike.
	EXPECT_TRUE(Pushes[0].bAccelChange);
	EXPECT_EQ(Pushes[1].Kind, UE::Testing::EBodyForceKind::Impulse);
	EXPECT_TRUE(Pushes[1].Value.Equals(FVector(0, 120, 0))) << "the pieces keep the body's speed";

	const TArray<FString> Lines = Log.Of(ELogVerbosity::Display);
	ASSERT_EQ(Lines.Num(), 2);
	EXPECT_EQ(Lines[0], FString::Printf(TEXT("Broke %s: %s spawned from %s"), *Component->GetOwner()->GetName(), *Pieces->GetName(), *Component->GeometryCollection.ToString()));
	EXPECT_EQ(Lines[1], FString::Printf(TEXT("Crumbling %s (physics proxy ready, simulating 1)"), *Pieces->GetName()));
}

TEST_F(FBreakableTest, WithoutACollectionTheMeshStillHidesAndPiecesCanLiveForever)
{
	FRecipesLogCapture Log;
	UTeskuBreakableComponent* Plain = Breakable(350, false);
	EXPECT_EQ(Plain->Break(FVector::ZeroVector, FVector(1, 0, 0)), nullptr);
	EXPECT_TRUE(Plain->bBroken);
	ASSERT_EQ(Breaks.Num(), 1);
	// The event reports 1 even without a collection, never 0.
	EXPECT_EQ(Breaks[0].Pieces, 1);
	EXPECT_FALSE(Cast<UPrimitiveComponent>(Plain->GetOwner()->GetRootComponent())->IsVisible());
	EXPECT_EQ(Log.Of(ELogVerbosity::Display).Last(), FString::Printf(TEXT("Broke %s: no geometry collection, hidden"), *Plain->GetOwner()->GetName()));

	UTeskuBreakableComponent* Lasting = Breakable(350);
	Lasting->PieceLifetime = 0.0f;
	AActor* Pieces = Lasting->Break(FVector::ZeroVector, FVector(1, 0, 0));
	ASSERT_NE(Pieces, nullptr);
	// A life span of 0 means that the actor does not expire.
	EXPECT_EQ(Pieces->GetLifeSpan(), 0.0f);
	// One transform only: a single piece; a resting body gives only the radial push.
	Breaks.Reset();
	UGeometryCollection* Whole = RecipesTestSupport::NewAsset<UGeometryCollection>(TEXT("/Game/Fracture"), TEXT("GC_Whole"));
	// The root alone. Less the root this would be 0, but the event below still reports 1.
	Whole->GetGeometryCollection()->AddElements(1, FTransformCollection::TransformGroup);
	UTeskuBreakableComponent* Single = Breakable(350);
	Single->GeometryCollection = FSoftObjectPath(Whole);
	AGeometryCollectionActor* One = Cast<AGeometryCollectionActor>(Single->Break(FVector::ZeroVector, FVector(1, 0, 0)));
	ASSERT_EQ(Breaks.Num(), 1);
	EXPECT_EQ(Breaks[0].Pieces, 1);
	World->Tick(LEVELTICK_All, 0.06f);
	// The impulse that passes on the body's speed is left out when there is none, where the moving
	// vase above had two.
	EXPECT_EQ(UE::Testing::GetBodyImpulses(One->GetGeometryCollectionComponent()).Num(), 1);
}

TEST_F(FBreakableTest, TheThresholdIsKnownBeforePlayAndTheOverrideWins)
{
	// A world in which play has not begun, as when editing a level.
	UWorld* Editing = FWorldTesting::CreateGameWorld(false);
	Worlds.Add(Editing);
	AStaticMeshActor* Actor = Place(Editing, Vase, FVector::ZeroVector);
	UTeskuBreakableComponent* Component = NewObject<UTeskuBreakableComponent>(Actor);
	FTeskuImpactEffect Ceramic = Row(TEXT("Ceramic"), {TEXT("ceramic")});
	Ceramic.BreakSpeed = 350.0f;
	Component->Profile = NewProfile(TEXT("DA_Edit"), {Ceramic});
	// The threshold comes from the profile through the mesh's ceramic record, without the
	// component having been registered.
	EXPECT_FLOAT_EQ(Component->GetBreakSpeed(), 350.0f);
	Component->BreakSpeedOverride = 600.0f;
	EXPECT_FLOAT_EQ(Component->GetBreakSpeed(), 600.0f);
	EXPECT_EQ(Component->Break(FVector::ZeroVector, FVector(1, 0, 0)), nullptr) << "inert before play";

	// No profile anywhere: nothing breaks by hit or shot unless overridden.
	GetMutableDefault<UTeskuRecipesSettings>()->DefaultImpactProfile.Reset();
	// The project's default profile stands in when the component has none, so both must be empty
	// to get 0. An override of 0 means that there is no override.
	Component->Profile = nullptr;
	Component->BreakSpeedOverride = 0.0f;
	EXPECT_EQ(Component->GetBreakSpeed(), 0.0f);

	// A root that is no primitive: nothing bound, no break, the override or 0.
	AActor* Bare = Editing->SpawnActor<AActor>();
	UTeskuBreakableComponent* Loose = NewObject<UTeskuBreakableComponent>(Bare);
	Loose->BreakSpeedOverride = 120.0f;
	EXPECT_FLOAT_EQ(Loose->GetBreakSpeed(), 120.0f);
}

TEST_F(FBreakableTest, AFractureIsSavedWithItsPackage)
{
	{
		// The inner block lets go of this shared pointer before the package is unloaded, so what
		// is read later cannot be the old data.
		const TSharedPtr<FGeometryCollection, ESPMode::ThreadSafe> Collection = Fracture->GetGeometryCollection();
		// Only element 3 is changed. Element 4 keeps its defaults and shows below that unset
		// parents survive as INDEX_NONE.
		Collection->Transform[3] = FTransform(FVector(1, 2, 3));
		Collection->Parent[3] = 0;
		Collection->BoneName[3] = TEXT("Piece_3");
		Collection->BoundingBox = FBox(FVector(-50), FVector(50));
	}
	// Both names are taken now, because Fracture must not be touched after the unload.
	const FString Path = Fracture->GetPathName();
	const FString File = FPackageName::LongPackageNameToFilename(Fracture->GetPackage()->GetName(), FPackageName::GetAssetPackageExtension());
	FSavePackageArgs Args;
	Args.TopLevelFlags = RF_Public | RF_Standalone;
	ASSERT_TRUE(UPackage::SavePackage(Fracture->GetPackage(), Fracture, *File, Args));
	// Without this LoadObject would find the object still in memory and the file would not be read
	// at all.
	UE::Testing::UnloadPackages();

	const UGeometryCollection* Loaded = LoadObject<UGeometryCollection>(nullptr, *Path);
	ASSERT_NE(Loaded, nullptr);
	EXPECT_EQ(Loaded->NumElements(FTransformCollection::TransformGroup), 13);
	const TSharedPtr<FGeometryCollection, ESPMode::ThreadSafe> Read = Loaded->GetGeometryCollection();
	EXPECT_TRUE(Read->Transform[3].GetTranslation().Equals(FVector(1, 2, 3)));
	EXPECT_EQ(Read->Parent[3], 0);
	EXPECT_EQ(Read->Parent[4], INDEX_NONE);
	EXPECT_EQ(Read->BoneName[3], TEXT("Piece_3"));
	EXPECT_TRUE(Read->BoundingBox.Max.Equals(FVector(50)));
}
