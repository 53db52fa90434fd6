// Level instances made from placed actors: the check with its reasons, the kit level written with
// the actors moved in, and one level instance or packed level actor placed where they were.
#include <gtest/gtest.h>

#include "Components/InstancedStaticMeshComponent.h"
#include "Components/StaticMeshComponent.h"
#include "Engine/EngineContent.h"
#include "Engine/Level.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "GameFramework/WorldSettings.h"
#include "LevelInstance/LevelInstanceActor.h"
#include "LevelInstance/LevelInstanceSubsystem.h"
#include "Misc/PackageName.h"
#include "PackedLevelActor/PackedLevelActor.h"
#include "PackageProjectTest.h"
#include "Testing/LevelInstanceTesting.h"
#include "Testing/ObjectTesting.h"
#include "Testing/PathsTesting.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	// Gives each test an editor world in its own package, /Game/Maps/Street, on top of the project
	// folder set up by the base fixture. The helpers build the actors and creation parameters that
	// the tests pass to the subsystem.
	class FLevelInstanceTest : public FPackageProjectTest
	{
	protected:
		void SetUp() override
		{
			FPackageProjectTest::SetUp();
			// The base set-up has to run first, because the world's package lies under /Game,
			// which belongs to the test project.
			World = UWorld::CreateWorld(EWorldType::Editor, false, NAME_None, CreatePackage(TEXT("/Game/Maps/Street")), false);
		}
		void TearDown() override
		{
			// The refusal is set through a free function and not held by the fixture, so it is put
			// back here; otherwise the text from the check test could stay in force for later
			// tests.
			UE::Testing::SetLevelInstanceRefusal(FString());
			FPackageProjectTest::TearDown();
		}

		AStaticMeshActor* Chair(const TCHAR* Label, const FVector& Location)
		{
			const FRotator Rotation(0, 0, 0);
			AStaticMeshActor* Actor = World->SpawnActor<AStaticMeshActor>(Location, Rotation);
			// Every chair uses the engine's cube, 100 units wide and centred on its origin. The
			// expected pivots below depend on that size.
			Actor->GetStaticMeshComponent()->SetStaticMesh(LoadObject<UStaticMesh>(nullptr, *UE::Engine::Content::BasicShapePath(TEXT("Cube"))));
			Actor->SetActorLabel(Label);
			return Actor;
		}

		// Both kinds of creation use the same package path, so within one test only the first
		// successful creation can take it.
		FNewLevelInstanceParams Params(ELevelInstanceCreationType Type) const
		{
			FNewLevelInstanceParams Result;
			Result.Type = Type;
			Result.LevelPackageName = TEXT("/Game/Tesku/Kits/Chairs");
			// Without this the creation could wait for a dialog that nobody answers in a test run.
			Result.HideCreationDialog();
			return Result;
		}

		UWorld* World = nullptr;
	};
}

TEST_F(FLevelInstanceTest, TheCheckRefusesWithAReason)
{
	ULevelInstanceSubsystem* Subsystem = ULevelInstanceSubsystem::Get(World);
	ASSERT_NE(Subsystem, nullptr);
	// Asking twice for the same world must give the same subsystem, not a new one for each call.
	EXPECT_EQ(ULevelInstanceSubsystem::Get(World), Subsystem);
	AActor* One = Chair(TEXT("One"), FVector(0, 0, 50));
	FText Reason;
	EXPECT_TRUE(Subsystem->CanCreateLevelInstanceFrom({One}, &Reason));
	EXPECT_FALSE(Subsystem->CanCreateLevelInstanceFrom(TArray<AActor*>(), &Reason));
	EXPECT_FALSE(Reason.ToString().IsEmpty());
	// World settings belong to the level itself, so they are refused even though they are an actor
	// of the right world.
	EXPECT_FALSE(Subsystem->CanCreateLevelInstanceFrom({World->GetWorldSettings()}, &Reason));

	UWorld* Other = UWorld::CreateWorld(EWorldType::Editor, false, NAME_None, CreatePackage(TEXT("/Game/Maps/Other")), false);
	// Each actor would pass as a member of its own world; it is the mix of two worlds in one list
	// that is refused.
	AActor* Elsewhere = Other->SpawnActor<AStaticMeshActor>();
	EXPECT_FALSE(Subsystem->CanCreateLevelInstanceFrom({One, Elsewhere}, &Reason));

	UE::Testing::SetLevelInstanceRefusal(TEXT("Actors are locked."));
	EXPECT_FALSE(Subsystem->CanCreateLevelInstanceFrom({One}, &Reason));
	EXPECT_EQ(Reason.ToString(), TEXT("Actors are locked."));
	// Creation has to respect the same refusal as the check: it returns null and leaves the source
	// actor alive.
	EXPECT_EQ(Subsystem->CreateLevelInstanceFrom({One}, Params(ELevelInstanceCreationType::LevelInstance)), nullptr);
	EXPECT_TRUE(IsValid(One));
	EXPECT_EQ(ULevelInstanceSubsystem::Get(nullptr), nullptr);
}

TEST_F(FLevelInstanceTest, ThePackedKitIsWrittenWithTheActorsMovedInAndPlacedAtThePivot)
{
	AActor* Left = Chair(TEXT("Left"), FVector(-100, 0, 50));
	AActor* Right = Chair(TEXT("Right"), FVector(100, 0, 50));
	ILevelInstanceInterface* Created = ULevelInstanceSubsystem::Get(World)->CreateLevelInstanceFrom({Left, Right}, Params(ELevelInstanceCreationType::PackedLevelActor));
	ASSERT_NE(Created, nullptr);
	APackedLevelActor* Packed = dynamic_cast<APackedLevelActor*>(Created);
	ASSERT_NE(Packed, nullptr);
	EXPECT_EQ(Packed->GetWorld(), World);
	// The pivot is the bottom centre of the combined bounds. The cubes reach from -150 to 150 in X
	// and from 0 to 100 in Z, so it falls on (0, 0, 0).
	EXPECT_TRUE(Packed->GetActorLocation().Equals(FVector(0, 0, 0), 1e-6));
	EXPECT_EQ(Created->GetWorldAssetPackage(), TEXT("/Game/Tesku/Kits/Chairs"));
	// The actors were moved, not copied, so the originals in the street level are gone once the
	// kit exists.
	EXPECT_FALSE(IsValid(Left));
	EXPECT_FALSE(IsValid(Right));
	const TArray<UInstancedStaticMeshComponent*> Components = Packed->GetPackedComponents();
	// Both chairs share one mesh, so packing gives a single component with two instances instead
	// of two components.
	ASSERT_EQ(Components.Num(), 1);
	EXPECT_EQ(Components[0]->GetInstanceCount(), 2);

	EXPECT_TRUE(FPackageName::DoesPackageExist(TEXT("/Game/Tesku/Kits/Chairs")));
	UPackage* KitPackage = FindPackage(nullptr, TEXT("/Game/Tesku/Kits/Chairs"));
	ASSERT_NE(KitPackage, nullptr);
	UWorld* Kit = UWorld::FindWorldInPackage(KitPackage);
	ASSERT_NE(Kit, nullptr);
	TArray<FString> Labels;
	for (const AActor* Actor : Kit->PersistentLevel->Actors)
	{
		if (Actor && Actor->IsA(AStaticMeshActor::StaticClass()))
		{
			Labels.Add(Actor->GetActorLabel());
			// With the pivot at the origin, positions inside the kit equal the old world
			// positions: X is -100 or 100 and Z is 50. The absolute value lets one check cover
			// both chairs.
			EXPECT_NEAR(FMath::Abs(Actor->GetActorLocation().X), 100.0, 1e-6);
			EXPECT_NEAR(Actor->GetActorLocation().Z, 50.0, 1e-6);
		}
	}
	// Sorting keeps the comparison independent of the order of actors in the level.
	Labels.Sort();
	EXPECT_EQ(Labels, (TArray<FString>{TEXT("Left"), TEXT("Right")}));

	// The path is taken now: a second kit of that name is not made, and nothing moves.
	AActor* Third = Chair(TEXT("Third"), FVector(0, 300, 50));
	EXPECT_EQ(ULevelInstanceSubsystem::Get(World)->CreateLevelInstanceFrom({Third}, Params(ELevelInstanceCreationType::LevelInstance)), nullptr);
	EXPECT_TRUE(IsValid(Third));
}

TEST_F(FLevelInstanceTest, APlainLevelInstanceShowsTheKitWithoutPackedMeshes)
{
	AActor* Only = Chair(TEXT("Only"), FVector(500, 0, 0));
	ILevelInstanceInterface* Created = ULevelInstanceSubsystem::Get(World)->CreateLevelInstanceFrom({Only}, Params(ELevelInstanceCreationType::LevelInstance));
	ASSERT_NE(Created, nullptr);
	ALevelInstance* Instance = dynamic_cast<ALevelInstance*>(Created);
	ASSERT_NE(Instance, nullptr);
	EXPECT_FALSE(Instance->IsA(APackedLevelActor::StaticClass()));
	// The cube at Z 0 reaches down to -50, so the pivot is at (500, 0, -50): the bottom of the
	// bounds, not the actor's own location.
	EXPECT_NEAR(Instance->GetActorLocation().X, 500.0, 1e-6);
	EXPECT_NEAR(Instance->GetActorLocation().Z, -50.0, 1e-6);

	FNewLevelInstanceParams NoName = Params(ELevelInstanceCreationType::LevelInstance);
	// A kit path under /Engine is refused, and the actor must be left where it is.
	NoName.LevelPackageName = TEXT("/Engine/Kits/Nope");
	AActor* Kept = Chair(TEXT("Kept"), FVector(0, 0, 0));
	EXPECT_EQ(ULevelInstanceSubsystem::Get(World)->CreateLevelInstanceFrom({Kept}, NoName), nullptr);
	EXPECT_TRUE(IsValid(Kept));
}
