// Replacing blockouts: where the asset stands on the box, swaps that are one undo step, what each
// failure says, the summary, downloads behind a placeholder of the blockout's size that land on
// its base, brushes, parents, and an arrival that is a look.
#include "PlaceTestSupport.h"

#include "Commands/TeskuCommandBuilder.h"
#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuCommandHelpers.h"
#include "Commands/TeskuSchema.h"
#include "Components/StaticMeshComponent.h"
#include "Dom/JsonObject.h"
#include "Editor.h"
#include "Engine/Brush.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "EngineUtils.h"
#include "Import/TeskuImportResult.h"
#include "Place/TeskuBlockouts.h"
#include "Place/TeskuPlaceDropList.h"
#include "Place/TeskuPlaceImport.h"
#include "Place/TeskuPlaceholder.h"
#include "Selection.h"
#include "Services/TeskuLibraryService.h"
#include "TeskuAssetUserData.h"
#include "TeskuTestHelpers.h"

namespace
{
	// Checks the replacing of blockouts at three depths: FitTransform as plain arithmetic,
	// ReplaceBlockouts on actors in a test level, and the arrival of an import at a placeholder
	// that stands in for a blockout. ReplaceBlockouts sorts its input into the answer's replaced,
	// waiting and failed lists; the tests read those lists and then look up the actors by path or
	// label. Downloads end in the library service's import hook, which hands a ready mesh to
	// PlaceAtPlaceholder while the test pumps the loop.
	const TCHAR* const CubePath = TEXT("/Engine/BasicShapes/Cube.Cube");
	const TCHAR* const CylinderPath = TEXT("/Engine/BasicShapes/Cylinder.Cylinder");

	// Which of the two strings is filled decides the route: a path swaps at once, an id alone is
	// looked up among the imported assets or else downloaded, and neither one is a failure.
	FTeskuBlockoutReplacement Replacement(AActor* Actor, const TCHAR* AssetPath, const TCHAR* AssetId = TEXT(""))
	{
		FTeskuBlockoutReplacement Result;
		Result.Actor = Actor;
		Result.AssetPath = AssetPath;
		Result.AssetId = AssetId;
		return Result;
	}

	// The index is not checked, so callers assert the length of the list first.
	TSharedPtr<FJsonObject> Entry(const TSharedPtr<FJsonObject>& Answer, const TCHAR* List, int32 Index)
	{
		return Answer->GetArrayField(List)[Index]->AsObject();
	}

	// Gives the first actor with the label, or null. Actors already marked for destruction are
	// passed over, because the object of a replaced blockout can outlive its removal from the
	// level.
	AActor* FindLabelled(UWorld* World, const TCHAR* Label)
	{
		for (TActorIterator<AActor> It(World); It; ++It)
		{
			if (It->GetActorLabel().Equals(Label) && !It->IsPendingKillPending()) { return *It; }
		}
		return nullptr;
	}
}

TEST(BlockoutFit, TheMeshStandsOnTheBaseTurnedAQuarterWhenFootprintsCross)
{
	FTeskuBlockoutBox Box;
	Box.Size = FVector(200.0, 100.0, 75.0);
	// The base is the middle of the box's bottom face, so a mesh whose pivot is at its own bottom
	// centre gets exactly this point as its location.
	Box.Base = FVector(1000.0, 0.0, 50.0);
	struct FCase
	{
		const char* Name;
		FBox Bounds;
		bool bFit;
		double Yaw;
		double Scale;
		FVector Location;
	};
	// The crossing mesh is 100 x 200 x 80, so a quarter turn lays its long side along the box's
	// 200. Fitted, the ratios are then 200/200, 100/100 and 75/80, and the least, 0.9375, scales
	// all axes. The off-centre mesh has its middle at (50, 20) and its bottom at 10, so its
	// location is (1000 - 50, 0 - 20, 50 - 10). Without bounds the expected 0.75 is what a 100 cm
	// cube would get: the least of 2, 1 and 0.75.
	const FCase Cases[] = {
		{"crossing, real size", FBox(FVector(-50, -100, 0), FVector(50, 100, 80)), false, 90.0, 1.0, FVector(1000, 0, 50)},
		{"crossing, fitted", FBox(FVector(-50, -100, 0), FVector(50, 100, 80)), true, 90.0, 0.9375, FVector(1000, 0, 50)},
		{"along, off-centre pivot", FBox(FVector(0, 0, 10), FVector(100, 40, 50)), false, 0.0, 1.0, FVector(950, -20, 40)},
		{"no bounds", FBox(ForceInit), true, 0.0, 0.75, FVector(1000, 0, 50)},
	};
	for (const FCase& Case : Cases)
	{
		const FTransform Transform = FTeskuBlockouts::FitTransform(Box, Case.Bounds, Case.bFit);
		// The difference is normalized, not the yaw itself, so that angles a full turn apart
		// compare as equal.
		EXPECT_NEAR(FRotator::NormalizeAxis(Transform.Rotator().Yaw - Case.Yaw), 0.0, 1e-6) << Case.Name;
		EXPECT_TRUE(Transform.GetScale3D().Equals(FVector(Case.Scale), 1e-9)) << Case.Name << " " << Utf8(Transform.GetScale3D().ToString());
		EXPECT_TRUE(Transform.GetTranslation().Equals(Case.Location, 1e-6)) << Case.Name << " " << Utf8(Transform.GetTranslation().ToString());
	}
	// A fit is clamped; a box too thin on every axis keeps the real size.
	Box.Size = FVector(1.0e6, 1.0e6, 1.0e6);
	// The plain ratio would be 1,000,000 to 1; the scale stops at 100.
	EXPECT_NEAR(FTeskuBlockouts::FitTransform(Box, FBox(FVector(0), FVector(1)), true).GetScale3D().X, 100.0, 1e-9);
	Box.Size = FVector(0.05, 0.05, 0.05);
	// Here the plain ratio would be 0.05/100 = 0.0005, but the scale stays 1 instead of shrinking
	// the mesh to a speck.
	EXPECT_NEAR(FTeskuBlockouts::FitTransform(Box, FBox(FVector(0), FVector(100)), true).GetScale3D().X, 1.0, 1e-9);
}

class FBlockoutReplaceTest : public FPlaceTest
{
protected:
	// The set_look handler registered in one test captures that test's local array by reference,
	// so the registry is reset before another test can reach the handler.
	void TearDown() override
	{
		FTeskuCommandRegistry::Get().Reset();
		FPlaceTest::TearDown();
	}

	AStaticMeshActor* Table()
	{
		// The engine cube is 100 cm wide with its pivot in the middle, so this table is 200 x 100
		// x 75 cm and its bottom lies at Z = -37.5. The turn of 30 degrees makes the world bounds
		// wider than the box itself.
		AStaticMeshActor* Actor = PlaceCube(TEXT("BlockoutTest_Table_01"), FTransform(FRotator(0.0, 30.0, 0.0), FVector(500.0, 500.0, 0.0), FVector(2.0, 1.0, 0.75)));
		Actor->SetFolderPath(FName(TEXT("BlockoutTest")));
		return Actor;
	}
};

TEST_F(FBlockoutReplaceTest, ACylinderTakesTheTablesPlaceInOneUndoStep)
{
	AStaticMeshActor* Blockout = Table();
	// Clears the undo history, so that the steps counted below come from the replacement alone.
	GEditor->ResetTransaction(FText::FromString(TEXT("test")));
	const TSharedPtr<FJsonObject> Answer = FTeskuBlockouts::ReplaceBlockouts({Replacement(Blockout, CylinderPath)}, true);
	ASSERT_EQ(Answer->GetArrayField(TEXT("replaced")).Num(), 1);
	const TSharedPtr<FJsonObject> Replaced = Entry(Answer, TEXT("replaced"), 0);
	EXPECT_EQ(Utf8(Replaced->GetStringField(TEXT("actor"))), "BlockoutTest_Table_01");
	EXPECT_EQ(Utf8(Replaced->GetStringField(TEXT("placed"))), "now");
	EXPECT_EQ(Utf8(Replaced->GetStringField(TEXT("asset_path"))), "/Engine/BasicShapes/Cylinder.Cylinder");
	EXPECT_EQ(Utf8(Answer->GetStringField(TEXT("message"))), "Replaced 1 blockout.");
	EXPECT_TRUE(Answer->GetBoolField(TEXT("fit_to_box")));
	// The new actor does not take over the blockout's label; it is named after its asset, as
	// checked further down.
	EXPECT_EQ(FindLabelled(World(), TEXT("BlockoutTest_Table_01")), nullptr);

	AActor* NewActor = FindObject<AActor>(nullptr, *Replaced->GetStringField(TEXT("actor_path")));
	ASSERT_NE(NewActor, nullptr);
	const FBox Bounds = TeskuCommands::ComputeActorBounds(NewActor);
	// The base is kept, not the centre: fitting gives the 100 cm cylinder the scale 0.75, the
	// least of 2, 1 and 0.75, so it stands 75 cm high from the table's bottom at -37.5.
	EXPECT_NEAR(Bounds.Min.Z, -37.5, 0.01);
	EXPECT_LE(Bounds.Max.Z - Bounds.Min.Z, 75.5);
	EXPECT_NEAR(Bounds.GetCenter().X, 500.0, 0.01);
	EXPECT_NEAR(Bounds.GetCenter().Y, 500.0, 0.01);
	// The folder is carried over from the blockout, where Table() set it.
	EXPECT_EQ(NewActor->GetFolderPath(), FName(TEXT("BlockoutTest")));
	EXPECT_TRUE(GEditor->GetSelectedActors()->IsSelected(NewActor));
	EXPECT_EQ(Utf8(NewActor->GetActorLabel()), "Cylinder");
	EXPECT_EQ(UndoSteps(), 1);
	EXPECT_EQ(Utf8(LastUndoTitle()), "Tesku: Replace 1 blockout");

	ASSERT_TRUE(GEditor->UndoTransaction());
	AActor* Back = FindLabelled(World(), TEXT("BlockoutTest_Table_01"));
	ASSERT_NE(Back, nullptr) << "one undo brings the blockout back";
	// An undone spawn can leave its object in memory, so either an invalid object or one marked
	// for destruction counts as gone.
	EXPECT_TRUE(!IsValid(NewActor) || NewActor->IsPendingKillPending()) << "and takes the new actor away";
}

TEST_F(FBlockoutReplaceTest, EachBadReplacementFailsAloneWithItsReason)
{
	AStaticMeshActor* A = PlaceCube(TEXT("A"), FTransform::Identity);
	AStaticMeshActor* B = PlaceCube(TEXT("B"), FTransform(FVector(300.0, 0.0, 0.0)));
	AStaticMeshActor* Gone = PlaceCube(TEXT("Gone"), FTransform::Identity);
	// Destroyed before the call, so the request carries an actor that is no longer in the level;
	// its failure can then only be listed under "?".
	Gone->Destroy();
	ATeskuPlaceholder* Bringing = SpawnPlaceholder(FVector(600.0, 0.0, 0.0));
	Bringing->AssetId = TEXT("busy-1");
	Bringing->SetActorLabel(TEXT("Bringing"));

	// Six requests in one call: the first for A succeeds and the other five fail, each for a
	// different reason. A failure must not stop the requests after it, which is why the good one
	// comes first and the bad ones follow.
	const TSharedPtr<FJsonObject> Answer = FTeskuBlockouts::ReplaceBlockouts({Replacement(A, CubePath), Replacement(A, CylinderPath), Replacement(B, TEXT("")),
		Replacement(Gone, CubePath), Replacement(Bringing, CubePath), Replacement(PlaceCube(TEXT("C"), FTransform::Identity), TEXT("/Game/Nothing/SM_None"))}, false);
	ASSERT_EQ(Answer->GetArrayField(TEXT("replaced")).Num(), 1);
	const TArray<TSharedPtr<FJsonValue>>& Failed = Answer->GetArrayField(TEXT("failed"));
	ASSERT_EQ(Failed.Num(), 5);
	// The rows follow the order of the requests, since failures are listed in that order.
	const char* const Expected[][2] = {
		{"A", "it was chosen twice; the first choice is used."},
		{"B", "say what goes there: an asset_id or an asset_path."},
		{"?", "the blockout is no longer in the level."},
		{"Bringing", "it is a placeholder already bringing in an asset."},
		{"C", "there is no Static Mesh at /Game/Nothing/SM_None."},
	};
	// The count asserted above keeps the index inside Expected, which has five rows.
	for (int32 Index = 0; Index < Failed.Num(); ++Index)
	{
		EXPECT_EQ(Utf8(Failed[Index]->AsObject()->GetStringField(TEXT("actor"))), Expected[Index][0]);
		EXPECT_EQ(Utf8(Failed[Index]->AsObject()->GetStringField(TEXT("error"))), Expected[Index][1]);
	}
	EXPECT_EQ(Utf8(Answer->GetStringField(TEXT("message"))), "Replaced 1 blockout. 5 could not be replaced.");
	EXPECT_NE(FindLabelled(World(), TEXT("B")), nullptr) << "a failed replacement leaves its blockout";

	// An empty list is no error: the summary counts zero, in the plural, and leaves out the
	// sentence about failures.
	const TSharedPtr<FJsonObject> Nothing = FTeskuBlockouts::ReplaceBlockouts({}, false);
	EXPECT_EQ(Utf8(Nothing->GetStringField(TEXT("message"))), "Replaced 0 blockouts.");

	FString Error;
	// B is still in the level because its replacement failed. SwapIn reports a missing mesh by
	// returning null and filling in Error.
	EXPECT_EQ(FTeskuBlockouts::SwapIn(B, FTeskuBlockouts::BoxOf(B), nullptr, false, Error), nullptr);
	EXPECT_EQ(Utf8(Error), "there is no Static Mesh to put there.");
}

TEST_F(FBlockoutReplaceTest, AnAssetImportedAlreadySwapsAtOnceFromItsIdAlone)
{
	AStaticMeshActor* Blockout = PlaceCube(TEXT("Cube7"), FTransform::Identity);
	// The hook answers with a package path without the object name after a dot, and the swap has
	// to find the mesh from that form too.
	FTeskuLibraryService::Get().FindImportedAssetsHook = []() { return TMap<FString, FString>{{TEXT("cyl-1"), TEXT("/Engine/BasicShapes/Cylinder")}}; };
	const TSharedPtr<FJsonObject> Answer = FTeskuBlockouts::ReplaceBlockouts({Replacement(Blockout, TEXT(""), TEXT("cyl-1"))}, false);
	ASSERT_EQ(Answer->GetArrayField(TEXT("replaced")).Num(), 1) << Utf8(Answer->GetStringField(TEXT("message")));
	EXPECT_TRUE(Answer->GetArrayField(TEXT("waiting")).IsEmpty());
}

TEST_F(FBlockoutReplaceTest, ABrushBlockoutRebuildsTheBspAndAMovableParentKeepsItsChildMovable)
{
	ABrush* Brush = World()->SpawnActor<ABrush>();
	Brush->SetActorLabel(TEXT("Wall"));
	// The counter runs for the whole editor session, so only its growth by one is compared.
	const int32 Rebuilds = GEditor->GetBspRebuildCount();
	ASSERT_EQ(FTeskuBlockouts::ReplaceBlockouts({Replacement(Brush, CubePath)}, false)->GetArrayField(TEXT("replaced")).Num(), 1);
	EXPECT_EQ(GEditor->GetBspRebuildCount(), Rebuilds + 1);
	// No level may be left marked for a rebuild once the replacement returns, or the removed
	// brush's surfaces would remain until a later one.
	EXPECT_FALSE(ABrush::NeedsRebuild());

	struct FCase
	{
		EComponentMobility::Type ParentMobility;
		EComponentMobility::Type Expected;
	};
	// Unreal refuses to attach a static component beneath a movable one. The new actor therefore
	// has to be movable under a movable parent, or it would lose the attachment; under a static
	// parent it can be static.
	for (const FCase& Case : {FCase{EComponentMobility::Movable, EComponentMobility::Movable}, FCase{EComponentMobility::Static, EComponentMobility::Static}})
	{
		AStaticMeshActor* Parent = PlaceCube(TEXT("Cart"), FTransform(FVector(0.0, 0.0, 100.0)));
		Parent->SetMobility(Case.ParentMobility);
		AStaticMeshActor* Child = PlaceCube(TEXT("Crate"), FTransform(FVector(0.0, 0.0, 200.0)));
		// Keeping the world transform leaves the crate at Z = 200 instead of adding the parent's
		// 100 to it.
		Child->AttachToActor(Parent, FAttachmentTransformRules::KeepWorldTransform);
		const TSharedPtr<FJsonObject> Answer = FTeskuBlockouts::ReplaceBlockouts({Replacement(Child, CylinderPath)}, false);
		ASSERT_EQ(Answer->GetArrayField(TEXT("replaced")).Num(), 1);
		AActor* NewActor = FindObject<AActor>(nullptr, *Entry(Answer, TEXT("replaced"), 0)->GetStringField(TEXT("actor_path")));
		ASSERT_NE(NewActor, nullptr);
		EXPECT_EQ(NewActor->GetAttachParentActor(), Parent);
		EXPECT_EQ(NewActor->GetRootComponent()->GetMobility(), Case.Expected);
	}
}

TEST_F(FBlockoutReplaceTest, AnArrivalAddedAsALookShowsItOnTheNewActorThroughOneCall)
{
	TArray<TSharedPtr<FJsonObject>> Calls;
	FTeskuCommandBuilder(TEXT("set_look"))
		.Params(FTeskuSchema::AnyObject(TEXT("look and actors")))
		.Handler([&Calls](const TSharedPtr<FJsonObject>& Params) -> FTeskuCommandResult
		{
			Calls.Add(Params);
			// The look is refused on purpose, to show that the failure of this second step does
			// not undo the placing.
			return MakeError(FTeskuError::Service(TEXT("no such look"), TEXT("not_found")));
		})
		.Register();
	AStaticMeshActor* Blockout = PlaceCube(TEXT("Chair"), FTransform(FVector(0.0, 0.0, 50.0)));
	ATeskuPlaceholder* Placeholder = SpawnPlaceholder();
	Placeholder->AssetId = TEXT("chair-1");
	// Ties the chair to the placeholder, which is how ReplaceWithImport knows what to replace.
	Placeholder->SetBlockout(Blockout, false);
	FTeskuImportResult Result;
	Result.AssetPath = CubePath;
	Result.DisplayName = TEXT("Oak Chair");
	Result.bAddedAsLook = true;
	Result.Look = TEXT("Rust");
	FString Error;
	// Gives the path of the new actor, or an empty string with the reason in Error.
	const FString Path = FTeskuBlockouts::ReplaceWithImport(Placeholder, Result, Error);
	ASSERT_FALSE(Path.IsEmpty()) << Utf8(Error);
	ASSERT_EQ(Calls.Num(), 1);
	EXPECT_EQ(Utf8(Calls[0]->GetStringField(TEXT("look"))), "Rust");
	ASSERT_EQ(Calls[0]->GetArrayField(TEXT("actors")).Num(), 1);
	// The command is told the actor by the same path that was returned, so it reaches the new
	// actor and not the blockout.
	EXPECT_EQ(Calls[0]->GetArrayField(TEXT("actors"))[0]->AsString(), Path);
	EXPECT_NE(FindObject<AActor>(nullptr, *Path), nullptr) << "a refused look leaves the asset placed";
	EXPECT_EQ(Utf8(LastUndoTitle()), "Tesku: Replace with Oak Chair");
}

TEST_F(FBlockoutReplaceTest, DownloadsWaitBehindPlaceholdersOfTheBlockoutsSizeAndLandOnItsBase)
{
	TArray<FTeskuAssetModel> Records;
	for (const TCHAR* Id : {TEXT("mug"), TEXT("cup"), TEXT("jug")})
	{
		Records.Add(Record(Id, FString(TEXT("Asset ")) + Id));
		Downloadable(Utf8(Id), "Asset " + Utf8(Id));
	}
	OpenProject(Records);
	UStaticMesh* Mug = NewMesh(TEXT("/Game/Tesku/Mug/SM_Mug"), FLooksShape::Box(FVector3f(8.0f, 8.0f, 10.0f)));
	// A stand-in for the import pipeline, which reads no package.
	FTeskuLibraryService::Get().PreparePackageHook = nullptr;
	// Every download arrives as the same mug mesh, so the mesh alone does not tell which blockout
	// an actor replaced. The expectations inside run once for each import.
	FTeskuLibraryService::Get().ImportHook = [Mug](const FTeskuLibraryImportRequest& Request) -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>
	{
		FTeskuImportResult Result;
		Result.AssetPath = Mug->GetPathName();
		Result.DisplayName = Request.Name;
		const TeskuPlace::FPlaceImportOutcome Outcome = TeskuPlace::PlaceAtPlaceholder(Request.Placeholder, Result, Request.bSetGround);
		EXPECT_TRUE(Outcome.bReplacedBlockout);
		EXPECT_TRUE(Outcome.Warning.IsEmpty()) << Utf8(Outcome.Warning);
		return MakeValue(MakeShared<FJsonObject>());
	};

	// The scale makes a box of 10 x 10 x 12 cm. With its centre at Z = 100 its base lies at 94.
	AStaticMeshActor* Small = PlaceCube(TEXT("SmallCube"), FTransform(FRotator::ZeroRotator, FVector(300.0, 200.0, 100.0), FVector(0.1, 0.1, 0.12)));
	AStaticMeshActor* Second = PlaceCube(TEXT("Second"), FTransform(FVector(600.0, 0.0, 50.0)));
	AStaticMeshActor* Third = PlaceCube(TEXT("Third"), FTransform(FVector(900.0, 0.0, 50.0)));
	AStaticMeshActor* NowA = PlaceCube(TEXT("NowA"), FTransform(FVector(0.0, 900.0, 50.0)));
	AStaticMeshActor* NowB = PlaceCube(TEXT("NowB"), FTransform(FVector(300.0, 900.0, 50.0)));
	AStaticMeshActor* Unsaid = PlaceCube(TEXT("Unsaid"), FTransform(FVector(600.0, 900.0, 50.0)));
	// Mixes the three routes in one call: three ids to download, two paths that swap at once and
	// one request naming nothing. The message gives each group its own count: 2, 3 and 1.
	const TSharedPtr<FJsonObject> Answer = FTeskuBlockouts::ReplaceBlockouts({Replacement(Small, TEXT(""), TEXT("mug")), Replacement(Second, TEXT(""), TEXT("cup")),
		Replacement(Third, TEXT(""), TEXT("jug")), Replacement(NowA, CubePath), Replacement(NowB, CylinderPath), Replacement(Unsaid, TEXT(""))}, false);
	EXPECT_EQ(Utf8(Answer->GetStringField(TEXT("message"))),
		"Replaced 2 blockouts. 3 download first; each takes its blockout's place when it arrives. 1 could not be replaced.");
	ASSERT_EQ(Answer->GetArrayField(TEXT("waiting")).Num(), 3);
	const TSharedPtr<FJsonObject> Waiting = Entry(Answer, TEXT("waiting"), 0);
	EXPECT_EQ(Utf8(Waiting->GetStringField(TEXT("actor"))), "SmallCube");
	EXPECT_EQ(Utf8(Waiting->GetStringField(TEXT("placed"))), "after_download");
	EXPECT_FALSE(Waiting->GetStringField(TEXT("job_id")).IsEmpty());
	EXPECT_TRUE(Waiting->GetBoolField(TEXT("size_known"))) << "the blockout's size was given";
	// The library brings in one asset at a time, so the first download gets a job and the second
	// waits in the queue.
	EXPECT_TRUE(Entry(Answer, TEXT("waiting"), 1)->GetBoolField(TEXT("queued")));
	ATeskuPlaceholder* Placeholder = FindObject<ATeskuPlaceholder>(nullptr, *Waiting->GetStringField(TEXT("placeholder")));
	ASSERT_NE(Placeholder, nullptr);
	EXPECT_TRUE(Placeholder->GetSize().Equals(FVector(10.0, 10.0, 12.0), 1e-6)) << Utf8(Placeholder->GetSize().ToString());
	EXPECT_TRUE(Placeholder->bHasBlockout);
	// The blockout is hidden, not destroyed, while the download runs; it goes only when the asset
	// lands.
	EXPECT_TRUE(Small->IsTemporarilyHiddenInEditor());

	// Held weakly because the blockout is destroyed during the pumping and its memory may be
	// collected.
	const TWeakObjectPtr<AActor> WeakSmall(Small);
	ASSERT_TRUE(PumpUntil([]() { return PendingPlaceDrops().Waiting.IsEmpty(); }));
	EXPECT_TRUE(!WeakSmall.IsValid() || WeakSmall->IsPendingKillPending()) << "the blockout is gone";
	AActor* Landed = nullptr;
	for (TActorIterator<AStaticMeshActor> It(World()); It; ++It)
	{
		// The mesh is 8 cm wide with its pivot at a corner, so centring it on Y = 200 puts the
		// actor at 196. This tells the mug from the two other arrivals, whose blockouts stood at Y
		// = 0.
		if (It->GetStaticMeshComponent()->GetStaticMesh() == Mug && FMath::Abs(It->GetActorLocation().Y - 196.0) < 1.0) { Landed = *It; }
	}
	ASSERT_NE(Landed, nullptr) << "the mug stands where the small cube stood";
	const FBox Bounds = TeskuCommands::ComputeActorBounds(Landed);
	EXPECT_NEAR(Bounds.Min.Z, 94.0, 0.01);
	EXPECT_NEAR(Bounds.GetCenter().X, 300.0, 0.01);
	EXPECT_NEAR(Bounds.GetCenter().Y, 200.0, 0.01);
	EXPECT_EQ(PlaceholdersInLevel(), 0);
}
