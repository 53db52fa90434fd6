// Maps and packages on disk: saved maps load back in a fresh editor, new maps from templates with a
// floor to stand on, lights and a player start, saving exactly the dirty packages, and failed saves
// that say so and stay dirty.
#include "EditorTestSupport.h"

#include "HAL/FileManager.h"
#include "Editor/Transactor.h"
#include "EditorDelegates.h"
#include "EditorLoadingAndSavingUtils.h"
#include "Engine/Level.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "GameFramework/WorldSettings.h"
#include "Components/StaticMeshComponent.h"
#include "Engine/HitResult.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "Selection.h"
#include "TeskuTestHelpers.h"
#include "Testing/ObjectTesting.h"
#include "UObject/Package.h"

using FLoadingAndSavingTest = FEditorTest;

// Saves, loads and creates maps through UEditorLoadingAndSavingUtils and checks both the files on
// disk and the state of the packages in memory. A successful save renames the world's package to
// the target path and clears its dirty flag; a failed one leaves the map dirty, so the edits are
// still known to be unsaved. Loading a map or making a new one replaces the editor world, which
// makes actor and world pointers taken before it stale. Delegates used to watch a save are removed
// by handle, because their lambdas write to locals of the test.
TEST_F(FLoadingAndSavingTest, ASavedMapLoadsBackInAFreshEditor)
{
	UWorld* World = EditorWorld();
	AActor* Chair = Spawn(TEXT("Chair"), FVector(10, 20, 30));
	Chair->SetActorLabel(TEXT("Old chair"));
	Chair->SetFolderPath(TEXT("Props"));
	// KeepWorldTransform leaves the lamp at (0, 0, 200) while its parent is at (10, 20, 30), so
	// the comparison after loading also covers an attached actor.
	Spawn(TEXT("Lamp"), FVector(0, 0, 200))->AttachToActor(Chair, FAttachmentTransformRules::KeepWorldTransform);
	TArray<FString> Events;
	// The name is copied into the text when the event fires. That is how the test sees the rename:
	// the world is still Untitled before the save and is Room after it.
	const FDelegateHandle Pre = FEditorDelegates::PreSaveWorld.AddLambda([&Events](uint32, UWorld* Saved) { Events.Add(TEXT("pre ") + Saved->GetMapName()); });
	const FDelegateHandle Post = FEditorDelegates::PostSaveWorld.AddLambda([&Events](uint32, UWorld* Saved, bool bOk) {
		Events.Add(FString::Printf(TEXT("post %s %d"), *Saved->GetMapName(), bOk ? 1 : 0));
	});

	ASSERT_TRUE(UEditorLoadingAndSavingUtils::SaveMap(World, TEXT("/Game/Maps/Room")));
	FEditorDelegates::PreSaveWorld.Remove(Pre);
	FEditorDelegates::PostSaveWorld.Remove(Post);
	// An assert and not an expect, since the next lines index both entries.
	ASSERT_EQ(Events.Num(), 2);
	EXPECT_TRUE(Events[0].StartsWith(TEXT("pre Untitled"))) << Utf8(Events[0]);
	EXPECT_EQ(Utf8(Events[1]), "post Room 1");
	EXPECT_EQ(World->GetPackage()->GetName(), TEXT("/Game/Maps/Room"));
	EXPECT_FALSE(World->GetPackage()->IsDirty());
	EXPECT_TRUE(FPaths::FileExists(Project.Path() / TEXT("Content/Maps/Room.umap")));
	// Kept as text because the world itself does not survive the shutdown below.
	const FString Saved = PictureOfLevel(World);

	// A fresh process: nothing in memory, a new editor.
	UE::Editor::Shutdown();
	// Without this LoadMap could find the package still in memory, and the file would go unread.
	UE::Testing::UnloadPackages();
	UE::Editor::Boot(EEditorBootMode::HeadlessEditor);
	FString Opened;
	const FDelegateHandle Open = FEditorDelegates::OnMapOpened.AddLambda([&Opened](const FString& Name, bool) { Opened = Name; });
	UWorld* Loaded = UEditorLoadingAndSavingUtils::LoadMap(TEXT("/Game/Maps/Room"));
	FEditorDelegates::OnMapOpened.Remove(Open);
	ASSERT_NE(Loaded, nullptr);
	EXPECT_EQ(Loaded, EditorWorld());
	EXPECT_EQ(Utf8(Opened), "/Game/Maps/Room");
	EXPECT_EQ(Utf8(PictureOfLevel(Loaded)), Utf8(Saved));
	EXPECT_EQ(UEditorLoadingAndSavingUtils::LoadMap(TEXT("/Game/Maps/Missing")), nullptr);
}

TEST_F(FLoadingAndSavingTest, ANewMapFromATemplateHasTheTemplatesActors)
{
	AActor* Old = Spawn(TEXT("Old"));
	UWorld* World = UEditorLoadingAndSavingUtils::NewMapFromTemplate(TEXT("/Engine/Maps/Templates/Template_Default"), false);
	ASSERT_NE(World, nullptr);
	EXPECT_EQ(World, EditorWorld());
	EXPECT_FALSE(IsValid(Old)) << "the old map is gone";
	TArray<FString> Names;
	for (const AActor* Actor : World->PersistentLevel->Actors) { Names.Add(Actor->GetName()); }
	// The order counts as well as the names: the world settings come first and the floor is taken
	// by index 1 below.
	EXPECT_EQ(Names, TArray<FString>({TEXT("WorldSettings"), TEXT("Floor"), TEXT("DirectionalLight"), TEXT("SkyLight"), TEXT("SkyAtmosphere"),
		TEXT("ExponentialHeightFog"), TEXT("PlayerStart")}));
	const AStaticMeshActor* Floor = Cast<AStaticMeshActor>(World->PersistentLevel->Actors[1]);
	ASSERT_NE(Floor, nullptr);
	EXPECT_EQ(Floor->GetWorld(), World);
	// A shallow copy would leave the component owned by the template's own floor.
	EXPECT_EQ(Floor->GetRootComponent()->GetOwner(), Floor) << "the copy has components of its own";
	EXPECT_EQ(GEditor->Trans->GetQueueLength(), 0) << "a new map starts a new history";

	EXPECT_EQ(UEditorLoadingAndSavingUtils::NewMapFromTemplate(TEXT("/Engine/Maps/Templates/NoSuchTemplate"), false), nullptr);
	// A template that cannot be found must leave the current map open instead of closing it first.
	EXPECT_EQ(EditorWorld(), World);
	UWorld* Blank = UEditorLoadingAndSavingUtils::NewBlankMap(false);
	ASSERT_NE(Blank, nullptr);
	EXPECT_EQ(Blank->PersistentLevel->Actors.Num(), 1);
}

TEST_F(FLoadingAndSavingTest, SavingDirtyPackagesSavesExactlyTheDirtyOnes)
{
	UWorld* World = EditorWorld();
	ASSERT_TRUE(UEditorLoadingAndSavingUtils::SaveMap(World, TEXT("/Game/Maps/Edited")));
	// Three worlds cover the cases: Edited is saved and then changed, Clean is saved and left
	// alone, and Other has not been saved before.
	UWorld* Clean = UWorld::CreateWorld(EWorldType::Editor, false, NAME_None, CreatePackage(TEXT("/Game/Maps/Clean")), false);
	ASSERT_TRUE(UEditorLoadingAndSavingUtils::SaveMap(Clean, TEXT("/Game/Maps/Clean")));
	UWorld* Other = UWorld::CreateWorld(EWorldType::Editor, false, NAME_None, CreatePackage(TEXT("/Game/Maps/Other")), false);
	// Set by hand, so the result does not depend on whether creating a world marks its package.
	Other->GetPackage()->SetDirtyFlag(true);
	// Spawning an actor marks the edited map's package dirty again after its save.
	Spawn(TEXT("Chair"));
	ASSERT_TRUE(World->GetPackage()->IsDirty());
	const FString CleanFile = Project.Path() / TEXT("Content/Maps/Clean.umap");
	const FDateTime CleanTime = IFileManager::Get().GetTimeStamp(*CleanFile);

	TArray<FString> Saved;
	const FDelegateHandle Handle = UPackage::PackageSavedWithContextEvent.AddLambda([&Saved](const FString&, UPackage* Package, FObjectPostSaveContext) {
		Saved.Add(Package->GetName());
	});
	// The two flags ask for map packages and for content packages.
	EXPECT_TRUE(UEditorLoadingAndSavingUtils::SaveDirtyPackages(true, true));
	UPackage::PackageSavedWithContextEvent.Remove(Handle);
	// The order in which packages are saved is not part of the promise, so the names are sorted
	// before comparing.
	Saved.Sort();
	EXPECT_EQ(Saved, TArray<FString>({TEXT("/Game/Maps/Edited"), TEXT("/Game/Maps/Other")}));
	// A second witness beside the event: the clean map's file was not written again.
	EXPECT_EQ(IFileManager::Get().GetTimeStamp(*CleanFile), CleanTime);
	EXPECT_FALSE(World->GetPackage()->IsDirty());
	EXPECT_FALSE(Other->GetPackage()->IsDirty());
}

TEST_F(FLoadingAndSavingTest, AFailedSaveReportsFailureAndLeavesTheMapDirty)
{
	UWorld* World = EditorWorld();
	ASSERT_TRUE(UEditorLoadingAndSavingUtils::SaveMap(World, TEXT("/Game/Maps/Kept")));
	// Makes the map dirty after a good save, so that the flag has something to lose in the refused
	// saves.
	Spawn(TEXT("Chair"));
	ASSERT_TRUE(World->GetPackage()->IsDirty());
	// In turn: a path under /Engine, a path without a leading root, a name with a space and an
	// exclamation mark, and no path.
	const char* const Refused[] = {"/Engine/Maps/Mine", "Maps/NoRoot", "/Game/Bad Name!", ""};
	for (const char* Path : Refused)
	{
		SCOPED_TRACE(Path);
		EXPECT_FALSE(UEditorLoadingAndSavingUtils::SaveMap(World, FString(Path)));
		EXPECT_TRUE(World->GetPackage()->IsDirty());
		// The refused path must not stick to the package, or the next plain save would go to the
		// wrong place.
		EXPECT_EQ(World->GetPackage()->GetName(), TEXT("/Game/Maps/Kept"));
	}
	// A folder where the file should go makes the write itself fail.
	IFileManager::Get().MakeDirectory(*(Project.Path() / TEXT("Content/Maps/Blocked.umap")), true);
	EXPECT_FALSE(UEditorLoadingAndSavingUtils::SaveMap(World, TEXT("/Game/Maps/Blocked")));
	EXPECT_TRUE(World->GetPackage()->IsDirty());

	// Commandlets have no editor world to save.
	UE::Editor::Boot(EEditorBootMode::Commandlet);
	// The commandlet boot leaves GEditor null, so both calls have to answer with a failure value
	// instead of reaching for the editor.
	EXPECT_FALSE(UEditorLoadingAndSavingUtils::SaveCurrentLevel());
	EXPECT_EQ(UEditorLoadingAndSavingUtils::NewBlankMap(false), nullptr);
}

TEST_F(FLoadingAndSavingTest, TheTemplatesHaveAFloorToStandOnTheirLightsAndAPlayerStart)
{
	struct FCase
	{
		const TCHAR* Template;
		// In centimetres from the middle to the edge: 500 is a floor 10 m across and 50000 is one
		// 1 km across.
		double FloorHalfWidth;
		bool bPartitioned;
	};
	const FCase Cases[] = {
		{TEXT("/Engine/Maps/Templates/Template_Default"), 500.0, false},
		{TEXT("/Engine/Maps/Templates/OpenWorld"), 50000.0, true},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Utf8(Case.Template));
		UWorld* World = UEditorLoadingAndSavingUtils::NewMapFromTemplate(Case.Template, false);
		ASSERT_NE(World, nullptr);
		// Actors are looked up by label and not by index, so the two templates may list them in
		// different orders.
		TMap<FString, AActor*> ByLabel;
		for (AActor* Actor : World->PersistentLevel->Actors) { ByLabel.Add(Actor->GetActorLabel(), Actor); }
		for (const TCHAR* Label : {TEXT("Floor"), TEXT("DirectionalLight"), TEXT("SkyLight"), TEXT("SkyAtmosphere"), TEXT("ExponentialHeightFog"), TEXT("PlayerStart")})
		{
			EXPECT_TRUE(ByLabel.Contains(Label)) << Utf8(Label);
		}
		// FindRef gives null for a label that is not there and Cast passes null on, so the assert
		// below covers a missing floor as well as one of another class.
		const AStaticMeshActor* Floor = Cast<AStaticMeshActor>(ByLabel.FindRef(TEXT("Floor")));
		ASSERT_NE(Floor, nullptr);
		ASSERT_NE(Floor->GetStaticMeshComponent()->GetStaticMesh(), nullptr) << "the floor shows a mesh";
		const FBox Bounds = Floor->GetComponentsBoundingBox();
		EXPECT_NEAR(Bounds.Max.Z, 0.0, 1e-6) << "its top is at 0 cm";
		EXPECT_NEAR(Bounds.Max.X, Case.FloorHalfWidth, 1e-6);
		// Something dropped from above lands on it, near its edge as at its middle.
		for (const double X : {0.0, Case.FloorHalfWidth * 0.9})
		{
			FHitResult Hit;
			// The ray runs from 3 m above the floor's top to 3 m below it, at X 0 and at nine
			// tenths of the half width, which is 450 or 45000. It tests the collision, which the
			// bounding box alone does not show.
			ASSERT_TRUE(World->LineTraceSingleByChannel(Hit, FVector(X, 0, 300), FVector(X, 0, -300), ECC_Visibility));
			EXPECT_EQ(Hit.GetActor(), Floor);
			// The tolerance is wider than for the bounds because the hit point is computed along
			// the ray.
			EXPECT_NEAR(Hit.ImpactPoint.Z, 0.0, 1e-3);
		}
		EXPECT_EQ(World->GetWorldSettings(false, false)->bEnableWorldPartition, Case.bPartitioned);
		EXPECT_GT(ByLabel.FindRef(TEXT("PlayerStart"))->GetActorLocation().Z, 0.0) << "the player starts above the floor";
	}
}
