// The demo range: every piece where the range puts it, the water fitted to the pool, the pawn a
// player takes in play, and what happens without content or when a spawn is refused.
#include "Components/BoxComponent.h"
#include "Components/DirectionalLightComponent.h"
#include "Components/SkyAtmosphereComponent.h"
#include "Components/SkyLightComponent.h"
#include "Components/StaticMeshComponent.h"
#include "Editor.h"
#include "GeometryCollection/GeometryCollectionActor.h"
#include "GeometryCollection/GeometryCollectionComponent.h"
#include "GeometryCollection/GeometryCollectionObject.h"
#include "Misc/OutputDeviceRedirector.h"
#include "Testing/PhysicsTesting.h"
#include "Editor/EditorEngine.h"
#include "EditorLoadingAndSavingUtils.h"
#include "Engine/DirectionalLight.h"
#include "Engine/ExponentialHeightFog.h"
#include "Engine/SkyLight.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "EngineUtils.h"
#include "GameFramework/PlayerController.h"
#include "GameFramework/PlayerStart.h"
#include "GameFramework/WorldSettings.h"
#include "RecipeRangeTest.h"
#include "TeskuBreakableComponent.h"
#include "TeskuBuoyancyComponent.h"
#include "TeskuCollisionSoundComponent.h"
#include "TeskuRecipePawn.h"
#include "TeskuRecipesContentLibrary.h"
#include "TeskuWaterVolume.h"
#include "Testing/ObjectTesting.h"
#include "Testing/SpawnTesting.h"
#include "UObject/Package.h"

namespace
{
	/** One piece of the range as it must stand; Mesh is empty for actors that are no static mesh piece. */
	struct FExpectedPiece
	{
		// The label is the key that ties a row to its actor: ExpectPieces and the tests look
		// actors up by this text, so it must be unique in the table and match what PopulateRange
		// sets.
		const TCHAR* Label;
		// A pointer to the class's StaticClass function, called only when a row is checked.
		// ExpectPieces compares its result with the actor's exact class, so a subclass would not
		// pass.
		UClass* (*Class)();
		// Null stands for an actor outside any folder, as with the player start and the pawn.
		const TCHAR* Folder;
		FVector Location;
		FVector Scale;
		// The short recipe name, handed to LoadRecipeMesh to get the mesh for comparison. A row
		// that leaves it out skips the mesh, mobility and physics checks.
		const TCHAR* Mesh = TEXT("");
		// The flags from here on are filled by position in the table, so a new one belongs at the
		// end or every row shifts. The glass pane's false, true, false, false, true, true reads as
		// not simulating, movable, no collision sound, no buoyancy, breakable, and present only
		// with the plug-in blocks.
		bool bSimulate = false;
		bool bMovable = false;
		bool bCollisionSound = false;
		bool bBuoyancy = false;
		bool bBreakable = false;
		// Set for pieces that stand only when PopulateRange gets true as its last argument.
		// Without the blocks such a piece must be absent, not merely lack its mesh.
		bool bBlocksOnly = false;
	};

	// The table every placement check is measured against: 28 rows, 6 of them only with the
	// plug-in blocks, so 28 placed actors with them and 22 without. A piece added to the range
	// needs a row here, as ExpectPieces also compares the total.
	const TArray<FExpectedPiece>& ExpectedPieces()
	{
		const TCHAR* Floors = TEXT("Tesku Range/Floors");
		const TCHAR* Targets = TEXT("Tesku Range/Targets");
		const TCHAR* Pool = TEXT("Tesku Range/Pool");
		const TCHAR* Lighting = TEXT("Tesku Range/Lighting");
		auto Mesh = &AStaticMeshActor::StaticClass;
		// Built once, on the first call; the rows keep pointers to string literals, which outlive
		// the call. Locations are actor centres, so position and scale must change together. The
		// south wall is 0.2 thick, 20 units, and centred at y 790, so its inner face is at 800
		// where the water begins.
		static const TArray<FExpectedPiece> Pieces = {
			{TEXT("Ground"), Mesh, Floors, FVector(0, 0, -10), FVector(300, 300, 0.2), TEXT("Floor_Stone")},
			{TEXT("Wood Floor"), Mesh, Floors, FVector(-900, 0, 1), FVector(3, 4, 0.02), TEXT("Floor_Wood")},
			{TEXT("Metal Floor"), Mesh, Floors, FVector(-600, 0, 1), FVector(3, 4, 0.02), TEXT("Floor_Metal")},
			{TEXT("Fabric Floor"), Mesh, Floors, FVector(-300, 0, 1), FVector(3, 4, 0.02), TEXT("Floor_Fabric")},
			{TEXT("Organic Floor"), Mesh, Floors, FVector(0, 0, 1), FVector(3, 4, 0.02), TEXT("Floor_Organic")},
			{TEXT("Plinth 1"), Mesh, Targets, FVector(900, -900, 50), FVector(0.6, 0.6, 1), TEXT("Floor_Stone")},
			{TEXT("Plinth 2"), Mesh, Targets, FVector(900, -600, 50), FVector(0.6, 0.6, 1), TEXT("Floor_Stone")},
			{TEXT("Plinth 3"), Mesh, Targets, FVector(900, -300, 50), FVector(0.6, 0.6, 1), TEXT("Floor_Stone")},
			{TEXT("Plinth 4"), Mesh, Targets, FVector(900, 0, 50), FVector(0.6, 0.6, 1), TEXT("Floor_Stone")},
			{TEXT("Plinth 5"), Mesh, Targets, FVector(900, 300, 50), FVector(0.6, 0.6, 1), TEXT("Floor_Stone")},
			{TEXT("Plinth 6"), Mesh, Targets, FVector(900, 600, 50), FVector(0.6, 0.6, 1), TEXT("Floor_Stone")},
			{TEXT("Steel Target"), Mesh, Targets, FVector(900, -600, 115), FVector(0.3), TEXT("Block_Steel"), true, true, true, false, false, true},
			{TEXT("Oak Target"), Mesh, Targets, FVector(900, -300, 115), FVector(0.3), TEXT("Block_Oak"), true, true, true, false, false, true},
			{TEXT("Glass Pane"), Mesh, Targets, FVector(900, 0, 126), FVector(0.5), TEXT("Block_Glass"), false, true, false, false, true, true},
			{TEXT("Pool Wall S"), Mesh, Pool, FVector(200, 790, 60), FVector(8.4, 0.2, 1.2), TEXT("Floor_Stone")},
			{TEXT("Pool Wall N"), Mesh, Pool, FVector(200, 1410, 60), FVector(8.4, 0.2, 1.2), TEXT("Floor_Stone")},
			{TEXT("Pool Wall W"), Mesh, Pool, FVector(-210, 1100, 60), FVector(0.2, 6, 1.2), TEXT("Floor_Stone")},
			{TEXT("Pool Wall E"), Mesh, Pool, FVector(610, 1100, 60), FVector(0.2, 6, 1.2), TEXT("Floor_Stone")},
			{TEXT("Pool Water"), &ATeskuWaterVolume::StaticClass, Pool, FVector(200, 1100, 50), FVector(1)},
			{TEXT("Oak Block"), Mesh, Pool, FVector(-50, 1020, 260), FVector(0.4), TEXT("Block_Oak"), true, true, true, true, false, true},
			{TEXT("Rubber Ball"), Mesh, Pool, FVector(200, 1160, 300), FVector(0.4), TEXT("Ball_Rubber"), true, true, true, true, false, true},
			{TEXT("Steel Block"), Mesh, Pool, FVector(430, 1060, 280), FVector(0.25), TEXT("Block_Steel"), true, true, true, true, false, true},
			{TEXT("Sun"), &ADirectionalLight::StaticClass, Lighting, FVector(0, 0, 800), FVector(1)},
			{TEXT("Sky Light"), &ASkyLight::StaticClass, Lighting, FVector(0, 0, 600), FVector(1)},
			{TEXT("SkyAtmosphere"), &ASkyAtmosphere::StaticClass, Lighting, FVector(0), FVector(1)},
			{TEXT("ExponentialHeightFog"), &AExponentialHeightFog::StaticClass, Lighting, FVector(0), FVector(1)},
			{TEXT("Player Start"), &APlayerStart::StaticClass, nullptr, FVector(-1300, 0, 100), FVector(1)},
			{TEXT("Recipe Pawn"), &ATeskuRecipePawn::StaticClass, nullptr, FVector(-1300, 0, 100), FVector(1)},
		};
		return Pieces;
	}

	// Counts components added to this one actor rather than those its class brings along.
	// Subclasses of Class count too; null entries and components that were never registered do
	// not, so a component that was created but not registered shows up as missing.
	int32 CountInstanceComponents(const AActor* Actor, const UClass* Class)
	{
		int32 Count = 0;
		for (const UActorComponent* Component : Actor->GetInstanceComponents())
		{
			if (Component && Component->IsA(Class) && Component->IsRegistered()) { ++Count; }
		}
		return Count;
	}
}

class FPopulateRangeTest : public FRecipeRangeTest
{
protected:
	// The reset comes first and runs even when a failed ASSERT left the test early, so a spawn
	// refusal still armed cannot reach the next test.
	void TearDown() override
	{
		FSpawnTesting::Reset();
		FRecipeRangeTest::TearDown();
	}

	/** Play in the editor on a saved range with the plug-in blocks; the play world, or null. */
	UWorld* PlaySavedRange()
	{
		MakeRecipeMeshes(true);
		MakeRecipeExtras();
		UWorld* World = NewLevel();
		TArray<FString> Warnings;
		UTeskuRecipesContentLibrary::PopulateRange(World, Warnings, true);
		// EXPECT rather than ASSERT, because GoogleTest's fatal checks can only be used in
		// functions that return void. The callers check the returned world with ASSERT instead.
		EXPECT_TRUE(UEditorLoadingAndSavingUtils::SaveMap(World, TEXT("/Game/Maps/RangePlay")));
		// This only queues the session; the editor would start it on a later tick. The next call
		// starts it at once, so that PlayWorld is set by the time it is returned. Callers end the
		// session with EndPlayMap.
		GEditor->RequestPlaySession(FRequestPlaySessionParams());
		GEditor->StartQueuedPlaySessionRequest();
		return GEditor->PlayWorld;
	}

	// Opens a blank level in the editor in place of the current one, which is dropped without
	// saving because of the false. A world from an earlier call must not be used after this.
	UWorld* NewLevel() const
	{
		UWorld* World = UEditorLoadingAndSavingUtils::NewBlankMap(false);
		EXPECT_NE(World, nullptr);
		return World;
	}

	// Checks the world against the table in both directions: each row is looked up by label and
	// compared, then the total catches actors that no row names. The ASSERT for a missing actor
	// leaves only this function, so the remaining rows and the total go unchecked while the
	// calling test carries on.
	void ExpectPieces(UWorld* World, bool bPluginBlocks) const
	{
		int32 Expected = 0;
		for (const FExpectedPiece& Piece : ExpectedPieces())
		{
			SCOPED_TRACE(TCHAR_TO_UTF8(Piece.Label));
			AActor* Actor = FindByLabel(World, Piece.Label);
			// A piece that needs the blocks must not exist without them, and it is skipped before
			// the count goes up, which is how the expected total falls from 28 to 22.
			if (Piece.bBlocksOnly && !bPluginBlocks)
			{
				EXPECT_EQ(Actor, nullptr);
				continue;
			}
			++Expected;
			ASSERT_NE(Actor, nullptr);
			EXPECT_EQ(Actor->GetClass(), Piece.Class());
			// An unset folder is the name None, which would turn into the text "None", so it is
			// mapped to an empty string to match a row with a null folder.
			EXPECT_EQ(Actor->GetFolderPath().IsNone() ? FString() : Actor->GetFolderPath().ToString(), FString(Piece.Folder ? Piece.Folder : TEXT("")));
			EXPECT_TRUE(Actor->GetActorLocation().Equals(Piece.Location, 1e-6)) << TCHAR_TO_UTF8(*Actor->GetActorLocation().ToString());
			EXPECT_TRUE(Actor->GetActorScale3D().Equals(Piece.Scale, 1e-6)) << TCHAR_TO_UTF8(*Actor->GetActorScale3D().ToString());
			EXPECT_EQ(CountInstanceComponents(Actor, UTeskuCollisionSoundComponent::StaticClass()), Piece.bCollisionSound ? 1 : 0);
			EXPECT_EQ(CountInstanceComponents(Actor, UTeskuBuoyancyComponent::StaticClass()), Piece.bBuoyancy ? 1 : 0);
			EXPECT_EQ(CountInstanceComponents(Actor, UTeskuBreakableComponent::StaticClass()), Piece.bBreakable ? 1 : 0);
			// Rows without a mesh name end here. The cast below is used unchecked and relies on
			// this: each row that names a mesh is an AStaticMeshActor.
			if (!*Piece.Mesh) { continue; }
			const UStaticMeshComponent* Component = Cast<AStaticMeshActor>(Actor)->GetStaticMeshComponent();
			// Compares the pointers, so the piece must use the very asset that LoadRecipeMesh
			// returns, not an equal copy.
			EXPECT_EQ(Component->GetStaticMesh(), UTeskuRecipesContentLibrary::LoadRecipeMesh(Piece.Mesh));
			EXPECT_EQ(Component->GetMobility(), Piece.bMovable ? EComponentMobility::Movable : EComponentMobility::Static);
			EXPECT_EQ(Component->IsSimulatingPhysics(), Piece.bSimulate);
			// The profile is checked for simulating bodies only; the glass pane is movable but
			// does not simulate, so it is left out here.
			if (Piece.bSimulate) { EXPECT_EQ(Component->GetCollisionProfileName(), FName(TEXT("PhysicsActor"))); }
		}
		// Finds extra or doubled actors, which the lookups by label would not notice.
		EXPECT_EQ(PlacedActors(World).Num(), Expected);
	}
};

TEST_F(FPopulateRangeTest, ANullWorldPlacesNothingAndKeepsTheWarningsGiven)
{
	MakeRecipeMeshes(false);
	// The list starts with an entry to show that the call neither clears it nor adds to it when
	// there is no world.
	TArray<FString> Warnings = {TEXT("earlier")};
	UTeskuRecipesContentLibrary::PopulateRange(nullptr, Warnings, true);
	EXPECT_EQ(Warnings, TArray<FString>({TEXT("earlier")}));
}

TEST_F(FPopulateRangeTest, WithoutRecipeContentTheWorldStaysEmptyWithOneWarning)
{
	UWorld* World = NewLevel();
	TArray<FString> Warnings = {TEXT("earlier")};
	UTeskuRecipesContentLibrary::PopulateRange(World, Warnings, true);
	// The new warning follows the one already there, and there is a single one for the whole range
	// rather than one for each piece.
	EXPECT_EQ(Warnings, TArray<FString>({TEXT("earlier"), TEXT("The recipe meshes are missing: run the TeskuBuildRecipeContent commandlet (Scripts/recipe-content.sh) first.")}));
	EXPECT_TRUE(PlacedActors(World).IsEmpty());
	// Without content the call leaves the world settings alone too, so the level does not end up
	// with a game mode but no range.
	EXPECT_FALSE(World->GetWorldSettings()->DefaultGameMode);
}

TEST_F(FPopulateRangeTest, EveryPieceStandsWhereTheRangePutsItWithAndWithoutThePluginBlocks)
{
	MakeRecipeMeshes(false);
	for (const bool bPluginBlocks : {true, false})
	{
		SCOPED_TRACE(bPluginBlocks ? "with blocks" : "without blocks");
		// Each pass needs its own level; otherwise the pieces of the first pass would be found,
		// and counted, in the second.
		UWorld* World = NewLevel();
		TArray<FString> Warnings;
		UTeskuRecipesContentLibrary::PopulateRange(World, Warnings, bPluginBlocks);
		EXPECT_TRUE(Warnings.IsEmpty());
		ExpectPieces(World, bPluginBlocks);

		ATeskuRecipePawn* Pawn = Cast<ATeskuRecipePawn>(FindByLabel(World, TEXT("Recipe Pawn")));
		ASSERT_NE(Pawn, nullptr);
		EXPECT_EQ(Pawn->AutoPossessPlayer, EAutoReceiveInput::Player0);
		TArray<FString> Throwables;
		// Reads the path out of the soft pointer, so the comparison does not depend on the mesh
		// being loaded.
		for (const TSoftObjectPtr<UStaticMesh>& Mesh : Pawn->Throwables) { Throwables.Add(Mesh.ToString()); }
		// The order counts as well: oak, rubber, steel. Without the plug-in blocks the pawn is
		// still placed, but with nothing to throw.
		const TArray<FString> Expected = bPluginBlocks ? TArray<FString>({TEXT("/Tesku/Recipes/Meshes/SM_Tesku_Block_Oak.SM_Tesku_Block_Oak"),
															 TEXT("/Tesku/Recipes/Meshes/SM_Tesku_Ball_Rubber.SM_Tesku_Ball_Rubber"),
															 TEXT("/Tesku/Recipes/Meshes/SM_Tesku_Block_Steel.SM_Tesku_Block_Steel")})
													   : TArray<FString>();
		EXPECT_EQ(Throwables, Expected);
		EXPECT_EQ(World->GetWorldSettings()->DefaultGameMode.Get(), ATeskuRecipeGameMode::StaticClass());
		// Labels are set as edits of the level.
		EXPECT_TRUE(World->GetPackage()->IsDirty());
	}
}

TEST_F(FPopulateRangeTest, TheGlassPaneWaitsToBeShotForItsFracturedPieces)
{
	MakeRecipeMeshes(false);
	UWorld* World = NewLevel();
	TArray<FString> Warnings;
	UTeskuRecipesContentLibrary::PopulateRange(World, Warnings, true);
	AActor* Pane = FindByLabel(World, TEXT("Glass Pane"));
	ASSERT_NE(Pane, nullptr);
	const UTeskuBreakableComponent* Breakable = Pane->FindComponentByClass<UTeskuBreakableComponent>();
	ASSERT_NE(Breakable, nullptr);
	// The component refers to the fractured asset by path, so this checks which asset is named and
	// not that it has been loaded.
	EXPECT_EQ(Breakable->GeometryCollection.ToString(), TEXT("/Tesku/Recipes/Meshes/GC_Tesku_Block_Glass.GC_Tesku_Block_Glass"));
	EXPECT_EQ(Breakable->GetOwner(), Pane);
	EXPECT_EQ(Pane->FindComponentByClass<UTeskuCollisionSoundComponent>(), nullptr);
}

TEST_F(FPopulateRangeTest, TheWaterFillsThePoolInsideItsWallsWithItsSurfaceOnTop)
{
	MakeRecipeMeshes(false);
	UWorld* World = NewLevel();
	TArray<FString> Warnings;
	// The blocks are left off because the pool and its water belong to the range either way.
	UTeskuRecipesContentLibrary::PopulateRange(World, Warnings, false);
	ATeskuWaterVolume* Water = Cast<ATeskuWaterVolume>(FindByLabel(World, TEXT("Pool Water")));
	ASSERT_NE(Water, nullptr);
	// Half sizes, so the water is 800 by 600 by 100. Around the actor's centre at (200, 1100, 50)
	// that gives x from -200 to 600, y from 800 to 1400 and z from 0 to 100, the box written out
	// as WaterBox below.
	EXPECT_EQ(Water->Volume->GetUnscaledBoxExtent(), FVector(400, 300, 50));
	// The construction ran again: the surface plane covers the new top face.
	EXPECT_TRUE(Water->Surface->GetRelativeLocation().Equals(FVector(0, 0, 50), 1e-6));
	// One unit of scale covers 100 units of length, so 8 by 6 spans the full 800 by 600 of the top
	// face.
	EXPECT_TRUE(Water->Surface->GetRelativeScale3D().Equals(FVector(8, 6, 1), 1e-6));
	// The query point is at z 0, yet the answer is the height of the surface: centre 50 plus half
	// height 50.
	EXPECT_NEAR(Water->SurfaceZAt(FVector(200, 1100, 0)), 100.0f, 1e-3);
	EXPECT_FLOAT_EQ(Water->Density, 0.0f);

	const FBox WaterBox(FVector(-200, 800, 0), FVector(600, 1400, 100));
	const FBox South = FindByLabel(World, TEXT("Pool Wall S"))->GetComponentsBoundingBox();
	const FBox North = FindByLabel(World, TEXT("Pool Wall N"))->GetComponentsBoundingBox();
	const FBox West = FindByLabel(World, TEXT("Pool Wall W"))->GetComponentsBoundingBox();
	const FBox East = FindByLabel(World, TEXT("Pool Wall E"))->GetComponentsBoundingBox();
	// The inner face of each wall must meet the water's edge, leaving neither a gap nor an
	// overlap. For the north wall, centre 1410 less half its thickness of 20 gives 1400.
	EXPECT_NEAR(South.Max.Y, WaterBox.Min.Y, 1e-3);
	EXPECT_NEAR(North.Min.Y, WaterBox.Max.Y, 1e-3);
	EXPECT_NEAR(West.Max.X, WaterBox.Min.X, 1e-3);
	EXPECT_NEAR(East.Min.X, WaterBox.Max.X, 1e-3);
	// The walls rise 20 units above the water surface at 100.
	for (const FBox& Wall : {South, North, West, East}) { EXPECT_NEAR(Wall.Max.Z, 120.0, 1e-3); }
}

TEST_F(FPopulateRangeTest, TheLightsAreSetForAMovableSunAndACapturedSky)
{
	MakeRecipeMeshes(false);
	UWorld* World = NewLevel();
	TArray<FString> Warnings;
	UTeskuRecipesContentLibrary::PopulateRange(World, Warnings, false);

	ADirectionalLight* Sun = Cast<ADirectionalLight>(FindByLabel(World, TEXT("Sun")));
	ASSERT_NE(Sun, nullptr);
	// Compared with a tolerance because a rotation that passes through a quaternion can come back
	// slightly off.
	EXPECT_TRUE(Sun->GetActorRotation().Equals(FRotator(-42, -35, 0), 1e-4)) << TCHAR_TO_UTF8(*Sun->GetActorRotation().ToString());
	const UDirectionalLightComponent* SunLight = Cast<UDirectionalLightComponent>(Sun->GetLightComponent());
	ASSERT_NE(SunLight, nullptr);
	EXPECT_FLOAT_EQ(SunLight->Intensity, 2.5f);
	EXPECT_TRUE(SunLight->IsUsedAsAtmosphereSunLight());

	ASkyLight* Sky = Cast<ASkyLight>(FindByLabel(World, TEXT("Sky Light")));
	ASSERT_NE(Sky, nullptr);
	EXPECT_EQ(Sky->GetLightComponent()->GetMobility(), EComponentMobility::Movable);
	EXPECT_TRUE(Sky->GetLightComponent()->IsRealTimeCaptureEnabled());
	EXPECT_FLOAT_EQ(Sky->GetLightComponent()->Intensity, 1.0f);
}

TEST_F(FPopulateRangeTest, ARecipeMeshThatDidNotLoadLeavesItsPieceOutSilently)
{
	// The three names left out each cover a different effect: the glass also carries the breakable
	// component, the rubber ball is also one of the pawn's throwables, and the wood floor is just
	// a piece.
	MakeRecipeMeshes(false, {TEXT("Block_Glass"), TEXT("Floor_Wood"), TEXT("Ball_Rubber")});
	UWorld* World = NewLevel();
	TArray<FString> Warnings;
	UTeskuRecipesContentLibrary::PopulateRange(World, Warnings, true);
	// Unlike a range with no content at all, a single missing mesh gives no warning.
	EXPECT_TRUE(Warnings.IsEmpty());
	for (const TCHAR* Missing : {TEXT("Glass Pane"), TEXT("Wood Floor"), TEXT("Rubber Ball")}) { EXPECT_EQ(FindByLabel(World, Missing), nullptr) << TCHAR_TO_UTF8(Missing); }
	EXPECT_NE(FindByLabel(World, TEXT("Metal Floor")), nullptr);
	int32 Breakables = 0;
	// Counted over all placed actors, so the glass pane's component must not have landed on some
	// other piece either.
	for (AActor* Actor : PlacedActors(World)) { Breakables += CountInstanceComponents(Actor, UTeskuBreakableComponent::StaticClass()); }
	EXPECT_EQ(Breakables, 0);
	ATeskuRecipePawn* Pawn = Cast<ATeskuRecipePawn>(FindByLabel(World, TEXT("Recipe Pawn")));
	ASSERT_NE(Pawn, nullptr);
	// The missing rubber ball drops out of the list and the other two keep their order. ASSERT
	// guards the indexing below.
	ASSERT_EQ(Pawn->Throwables.Num(), 2);
	EXPECT_EQ(Pawn->Throwables[0].ToString(), TEXT("/Tesku/Recipes/Meshes/SM_Tesku_Block_Oak.SM_Tesku_Block_Oak"));
	EXPECT_EQ(Pawn->Throwables[1].ToString(), TEXT("/Tesku/Recipes/Meshes/SM_Tesku_Block_Steel.SM_Tesku_Block_Steel"));
}

// Refuses one spawn per case and expects exactly one warning, one missing piece and everything
// else in place. The cases cover the water, a static mesh, the pawn and a light.
TEST_F(FPopulateRangeTest, ARefusedSpawnSkipsThatPieceWithAWarningAndTheRangeGoesOn)
{
	struct FCase
	{
		UClass* (*Class)();
		const TCHAR* Missing;
	};
	const FCase Cases[] = {
		{&ATeskuWaterVolume::StaticClass, TEXT("Pool Water")},
		{&AStaticMeshActor::StaticClass, TEXT("Ground")},
		{&ATeskuRecipePawn::StaticClass, TEXT("Recipe Pawn")},
		{&ADirectionalLight::StaticClass, TEXT("Sun")},
	};
	MakeRecipeMeshes(false);
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Case.Missing));
		UWorld* World = NewLevel();
		// Only the next spawn of the class is refused. For static mesh actors this makes the test
		// depend on spawn order: Ground has to be the first one PopulateRange spawns, or another
		// piece would be missing.
		FSpawnTesting::FailNextSpawns(Case.Class(), 1);
		TArray<FString> Warnings;
		UTeskuRecipesContentLibrary::PopulateRange(World, Warnings, true);
		// Cleared before the checks and the next case, so a refusal that was not used up cannot
		// hit a later spawn.
		FSpawnTesting::Reset();
		EXPECT_EQ(Warnings, TArray<FString>({FString::Printf(TEXT("The range piece %s could not be spawned and was left out."), Case.Missing)}));
		EXPECT_EQ(FindByLabel(World, Case.Missing), nullptr);
		// With the blocks on the whole table applies, so 28 less the refused piece leaves 27.
		EXPECT_EQ(PlacedActors(World).Num(), ExpectedPieces().Num() - 1);
		// The game mode is set even when the pawn itself was refused.
		EXPECT_EQ(World->GetWorldSettings()->DefaultGameMode.Get(), ATeskuRecipeGameMode::StaticClass());
	}
}

TEST_F(FPopulateRangeTest, ASavedRangeLoadsWithItsGameModePawnAndBreakable)
{
	MakeRecipeMeshes(true);
	UWorld* World = NewLevel();
	TArray<FString> Warnings;
	UTeskuRecipesContentLibrary::PopulateRange(World, Warnings, true);
	ASSERT_TRUE(UEditorLoadingAndSavingUtils::SaveMap(World, TEXT("/Game/Maps/RangeCheck")));
	// The range has to be closed before its packages are unloaded; without both steps LoadMap
	// could hand back the world still in memory, and the test would say nothing about the saved
	// file. From here on World serves only as an address to compare with.
	UEditorLoadingAndSavingUtils::NewBlankMap(false);
	UE::Testing::UnloadPackages();

	UWorld* Loaded = UEditorLoadingAndSavingUtils::LoadMap(TEXT("/Game/Maps/RangeCheck"));
	ASSERT_NE(Loaded, nullptr);
	ASSERT_NE(Loaded, World);
	EXPECT_EQ(Loaded->GetWorldSettings()->DefaultGameMode.Get(), ATeskuRecipeGameMode::StaticClass());
	// The same table is applied to the loaded level, so added components, folders, mobility and
	// physics settings must all survive the save.
	ExpectPieces(Loaded, true);
	ATeskuRecipePawn* Pawn = Cast<ATeskuRecipePawn>(FindByLabel(Loaded, TEXT("Recipe Pawn")));
	ASSERT_NE(Pawn, nullptr);
	EXPECT_EQ(Pawn->AutoPossessPlayer, EAutoReceiveInput::Player0);
	EXPECT_EQ(Pawn->Throwables.Num(), 3);
	const UTeskuBreakableComponent* Breakable = FindByLabel(Loaded, TEXT("Glass Pane"))->FindComponentByClass<UTeskuBreakableComponent>();
	ASSERT_NE(Breakable, nullptr);
	EXPECT_EQ(Breakable->GeometryCollection.ToString(), TEXT("/Tesku/Recipes/Meshes/GC_Tesku_Block_Glass.GC_Tesku_Block_Glass"));
}

TEST_F(FPopulateRangeTest, PlayingASavedRangePutsThePlayerIntoTheRecipePawn)
{
	UWorld* Play = PlaySavedRange();
	ASSERT_NE(Play, nullptr);
	ATeskuRecipePawn* Pawn = Cast<ATeskuRecipePawn>(FindByLabel(Play, TEXT("Recipe Pawn")));
	ASSERT_NE(Pawn, nullptr);
	// The pawn standing in the level must be the one the player controls. A second pawn spawned by
	// the game mode would leave this one without a player controller.
	EXPECT_NE(Pawn->GetController<APlayerController>(), nullptr);
	EXPECT_TRUE(Pawn->IsPlayerControlled());
	EXPECT_EQ(Play->GetWorldSettings()->DefaultGameMode.Get(), ATeskuRecipeGameMode::StaticClass());
	// Ends the session and with it the play world, so Play and Pawn must not be used below this.
	GEditor->EndPlayMap();
}

TEST_F(FPopulateRangeTest, ShootingTheGlassPaneInPlaySwapsItForItsPieces)
{
	UWorld* Play = PlaySavedRange();
	ASSERT_NE(Play, nullptr);
	AStaticMeshActor* Pane = Cast<AStaticMeshActor>(FindByLabel(Play, TEXT("Glass Pane")));
	ASSERT_NE(Pane, nullptr);
	// No world is passed, so the command has to find the play world itself. The label is quoted
	// because it contains a space.
	GEngine->Exec(nullptr, TEXT("Tesku.Recipes.FireAt \"Glass Pane\""), *GLog);

	const UTeskuBreakableComponent* Breakable = Pane->FindComponentByClass<UTeskuBreakableComponent>();
	ASSERT_NE(Breakable, nullptr);
	ATeskuRecipePawn* Shooter = Cast<ATeskuRecipePawn>(FindByLabel(Play, TEXT("Recipe Pawn")));
	ASSERT_NE(Shooter, nullptr);
	EXPECT_EQ(Shooter->LastShotActor, TEXT("Glass Pane")) << TCHAR_TO_UTF8(*Shooter->LastShotActor);
	EXPECT_EQ(Shooter->LastShot.Material.MaterialClass, TEXT("glass"));
	EXPECT_TRUE(Breakable->bBroken);
	// The pane is hidden, not destroyed, which is why its component and location can still be read
	// below.
	EXPECT_FALSE(Pane->GetStaticMeshComponent()->IsVisible());
	TArray<AGeometryCollectionActor*> Pieces;
	for (TActorIterator<AGeometryCollectionActor> It(Play); It; ++It) { Pieces.Add(*It); }
	// All the fragments belong to one geometry collection actor, so a single shot must spawn
	// exactly one.
	ASSERT_EQ(Pieces.Num(), 1);
	EXPECT_EQ(Pieces[0]->GetGeometryCollectionComponent()->GetRestCollection()->GetPathName(),
		TEXT("/Tesku/Recipes/Meshes/GC_Tesku_Block_Glass.GC_Tesku_Block_Glass"));
	// The pieces must appear where the pane stood, or the swap would be seen as a jump.
	EXPECT_TRUE(Pieces[0]->GetActorLocation().Equals(Pane->GetActorLocation(), 1e-3));
	// The editor's level keeps its pane.
	EXPECT_FALSE(FindByLabel(GEditor->GetEditorWorldContext().World(), TEXT("Glass Pane"))->FindComponentByClass<UTeskuBreakableComponent>()->bBroken);
	GEditor->EndPlayMap();
}

TEST_F(FPopulateRangeTest, AFloaterMovedIntoThePoolInPlayIsLifted)
{
	UWorld* Play = PlaySavedRange();
	ASSERT_NE(Play, nullptr);
	AStaticMeshActor* Block = Cast<AStaticMeshActor>(FindByLabel(Play, TEXT("Oak Block")));
	ASSERT_NE(Block, nullptr);
	UStaticMeshComponent* Body = Block->GetStaticMeshComponent();
	// Adds up the upward part of the forces recorded for the block, counting only those applied at
	// a location and ignoring the other kinds.
	auto Lift = [Body]() {
		double Sum = 0.0;
		for (const UE::Testing::FBodyForceRecord& Force : UE::Testing::GetBodyForces(Body))
		{
			if (Force.Kind == UE::Testing::EBodyForceKind::ForceAtLocation) { Sum += Force.Value.Z; }
		}
		return Sum;
	};

	// Hanging over the pool it is not in the water yet.
	Play->Tick(LEVELTICK_All, 1.0f / 60.0f);
	const UTeskuBuoyancyComponent* Buoyancy = Block->FindComponentByClass<UTeskuBuoyancyComponent>();
	ASSERT_NE(Buoyancy, nullptr);
	EXPECT_FLOAT_EQ(Buoyancy->SubmergedFraction, 0.0f);
	// An exact zero is right here, as no such force may have been recorded while the block hangs
	// at about z 260. It also means that any lift found later comes from the move into the water.
	EXPECT_EQ(Lift(), 0.0);

	// Half under the surface at z 100.
	Block->SetActorLocation(FVector(200, 1100, 100), false, nullptr, ETeleportType::TeleportPhysics);
	// Buoyancy is worked out during a tick, so the new position shows only after this one.
	Play->Tick(LEVELTICK_All, 1.0f / 60.0f);
	// With its centre level with the surface about half the block is under water; 0.3 leaves room
	// for how the fraction is worked out and for movement during the tick.
	EXPECT_GT(Buoyancy->SubmergedFraction, 0.3f);
	EXPECT_GT(Lift(), 0.0);
	GEditor->EndPlayMap();
}
