// The level tools: new, saved and reopened levels behind the unsaved-changes guard, and the
// refusals that never lose the guard or overwrite another package.
#include "ControlToolTest.h"

#include "EditorLoadingAndSavingUtils.h"
#include "EngineUtils.h"
#include "GameFramework/WorldSettings.h"
#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Testing/EditorMapsTesting.h"
#include "UObject/Package.h"

// Fixture for the level commands. Its helpers ask World() afresh on each call, so they describe
// whichever level is open at that moment, also after a command has swapped it.
class FLevelToolsTest : public FControlToolTest
{
protected:
	static bool LevelIsDirty() { return World()->GetOutermost()->IsDirty(); }
	static FString LevelName() { return World()->GetOutermost()->GetName(); }

	static TArray<FString> ActorLabels()
	{
		TArray<FString> Out;
		for (TActorIterator<AActor> It(World()); It; ++It)
		{
			// World settings are left out by class and actors hidden from the outliner by their
			// flag, so the list holds what a user would see and a level with one spawned cube
			// gives one label.
			if (IsValid(*It) && It->IsListedInSceneOutliner() && !It->IsA(AWorldSettings::StaticClass())) { Out.Add(It->GetActorLabel()); }
		}
		// Iteration order is not something to compare against, so expected lists must be in sorted
		// order.
		Out.Sort();
		return Out;
	}

	/** A saved level /Game/Maps/<Name> holding one cube labelled Saved, then clean. */
	void SaveLevelWithOneActor(const char* Name)
	{
		// Discards whatever is open, so the helper also works when the current level has changes.
		Ok(TEXT("new_level"), R"({"template": "empty", "discard_unsaved": true})");
		Ok(TEXT("spawn_static_mesh"), R"({"asset_path": "/Engine/BasicShapes/Cube", "name": "Saved"})");
		const std::string Params = std::string("{\"asset_path\": \"/Game/Maps/") + Name + "\"}";
		Ok(TEXT("save_level"), Params.c_str());
		// Callers build on a clean level: whatever makes it dirty afterwards is their own change.
		// ASSERT here leaves only this helper, not the calling test.
		ASSERT_FALSE(LevelIsDirty());
	}
};

TEST_F(FLevelToolsTest, NewLevelIsUntitledUntilSavedUnderGame)
{
	// No template is given, so this also pins the default, which the answer reports as basic.
	const TSharedPtr<FJsonObject> Made = Ok(TEXT("new_level"), R"({"discard_unsaved": true})");
	EXPECT_TRUE(Made->GetStringField(TEXT("level")).StartsWith(TEXT("/Temp/")));
	EXPECT_EQ(Utf8(Made->GetStringField(TEXT("template"))), "basic");
	EXPECT_EQ(Utf8(Ok(TEXT("new_level"), R"({"template": "empty", "discard_unsaved": true})")->GetStringField(TEXT("template"))), "empty");

	// Without asset_path the command needs a name the level already has, and a level under /Temp/
	// has none to offer.
	const FTeskuEnvelope Untitled = Run(TEXT("save_level"));
	EXPECT_EQ(Code(Untitled), "invalid_params");
	EXPECT_EQ(Message(Untitled), "This level has never been saved; give asset_path, e.g. /Game/Maps/MyLevel.");

	const TSharedPtr<FJsonObject> Saved = Ok(TEXT("save_level"), R"({"asset_path": "/Game/Maps/MyLevel"})");
	EXPECT_EQ(Utf8(Saved->GetStringField(TEXT("level"))), "/Game/Maps/MyLevel");
	EXPECT_TRUE(Saved->GetBoolField(TEXT("saved")));
	EXPECT_TRUE(FPaths::FileExists(ContentFile(TEXT("Maps/MyLevel.umap"))));
	// The same call that was refused above now works, because the first save gave the level its
	// name.
	EXPECT_EQ(Utf8(Ok(TEXT("save_level"))->GetStringField(TEXT("level"))), "/Game/Maps/MyLevel");
}

TEST_F(FLevelToolsTest, SaveRefusesOtherPlacesAndOtherPackages)
{
	Ok(TEXT("new_level"), R"({"template": "empty", "discard_unsaved": true})");
	// One path for each kind of refusal: no leading slash, a parent step, a backslash, two roots
	// other than /Game, and /Game with no name after it. The four backslashes become two in the
	// JSON text and one once parsed, so the command sees /Game/Maps\X.
	for (const char* Path : {"Maps/MyLevel", "/Game/../Maps", "/Game/Maps\\\\X", "/Engine/X", "/Tesku/Maps/X", "/Game"})
	{
		const std::string Params = std::string("{\"asset_path\": \"") + Path + "\"}";
		const FTeskuEnvelope Refused = Run(TEXT("save_level"), Params.c_str());
		EXPECT_EQ(Code(Refused), "invalid_params") << Path;
		EXPECT_NE(Message(Refused).find("is not a content path like /Game/Maps/MyLevel."), std::string::npos) << Message(Refused);
	}

	// A mesh package already on disk is never replaced by the level.
	UStaticMesh* Mesh = DuplicateObject<UStaticMesh>(Cube(), CreatePackage(TEXT("/Game/Props/SM_Crate")), TEXT("SM_Crate"));
	Mesh->SetFlags(RF_Public | RF_Standalone);
	// The mesh has to be on disk for the file comparison below; false means it is saved whether or
	// not it is marked dirty.
	ASSERT_TRUE(UEditorLoadingAndSavingUtils::SavePackages({Mesh->GetOutermost()}, false));
	TArray<uint8> Before;
	ASSERT_TRUE(FFileHelper::LoadFileToArray(Before, *ContentFile(TEXT("Props/SM_Crate.uasset"))));
	const FTeskuEnvelope Exists = Run(TEXT("save_level"), R"({"asset_path": "/Game/Props/SM_Crate"})");
	EXPECT_EQ(Code(Exists), "exists");
	EXPECT_EQ(Message(Exists), "/Game/Props/SM_Crate already exists.");
	TArray<uint8> After;
	ASSERT_TRUE(FFileHelper::LoadFileToArray(After, *ContentFile(TEXT("Props/SM_Crate.uasset"))));
	// Comparing all bytes shows that the file was not rewritten at all, not just that a mesh is
	// still there.
	EXPECT_EQ(Before, After);
	// A level uses another extension, so it could land beside the mesh under the same package name
	// without touching its file.
	EXPECT_FALSE(FPaths::FileExists(ContentFile(TEXT("Props/SM_Crate.umap"))));
	// The refused saves must not have renamed the open level either.
	EXPECT_TRUE(LevelName().StartsWith(TEXT("/Temp/")));
}

TEST_F(FLevelToolsTest, UnsavedChangesGuardOpenAndNew)
{
	SaveLevelWithOneActor("Room");
	Ok(TEXT("spawn_static_mesh"), R"({"asset_path": "/Engine/BasicShapes/Cube", "name": "Unsaved"})");
	ASSERT_TRUE(LevelIsDirty());
	// Both commands run before the loop body starts, so the actor check after the loop covers the
	// two refusals together.
	for (const FTeskuEnvelope& Guarded : {Run(TEXT("open_level"), R"({"path": "/Game/Maps/Room"})"), Run(TEXT("new_level"))})
	{
		EXPECT_EQ(Code(Guarded), "unsaved_changes");
		EXPECT_EQ(Message(Guarded), "The open level has unsaved changes: save_level first, or pass discard_unsaved.");
	}
	EXPECT_EQ(ActorLabels(), TArray<FString>({TEXT("Saved"), TEXT("Unsaved")}));

	// The same flag is refused by scope: a remote caller gets 403 and the level stays dirty, while
	// the local call below goes through.
	const FTeskuEnvelope Remote = Run(TEXT("new_level"), R"({"discard_unsaved": true})", ETeskuScope::Remote);
	EXPECT_EQ(Remote.StatusCode, 403);
	EXPECT_EQ(Code(Remote), "not_allowed_remotely");
	EXPECT_EQ(Message(Remote), "discard_unsaved is not available over the agent connection.");
	EXPECT_TRUE(LevelIsDirty());

	const TSharedPtr<FJsonObject> Opened = Ok(TEXT("open_level"), R"({"path": "/Game/Maps/Room", "discard_unsaved": true})");
	EXPECT_EQ(Utf8(Opened->GetStringField(TEXT("level"))), "/Game/Maps/Room");
	// Only the cube in the saved file is back, so the level was really reloaded from disk.
	EXPECT_EQ(ActorLabels(), TArray<FString>({TEXT("Saved")}));
	// Undo steps recorded for the discarded level must not survive into the reopened one.
	EXPECT_EQ(Undo()->GetQueueLength(), 0);
	EXPECT_FALSE(LevelIsDirty());
}

// No call in the body passes discard_unsaved, so it also relies on a freshly made or opened level
// counting as clean.
TEST_F(FLevelToolsTest, OpenByPackageObjectPathOrFile)
{
	SaveLevelWithOneActor("X");
	// Moves away from X before each open; otherwise the level would already be open and the answer
	// would prove nothing.
	Ok(TEXT("new_level"), R"({"template": "empty"})");
	EXPECT_EQ(Utf8(Ok(TEXT("open_level"), R"({"path": "/Game/Maps/X.X"})")->GetStringField(TEXT("level"))), "/Game/Maps/X");
	Ok(TEXT("new_level"), R"({"template": "empty"})");
	EXPECT_EQ(Utf8(Ok(TEXT("open_level"), R"({"path": "/Game/Maps/X"})")->GetStringField(TEXT("level"))), "/Game/Maps/X");
	EXPECT_EQ(ActorLabels(), TArray<FString>({TEXT("Saved")}));
	Ok(TEXT("new_level"), R"({"template": "empty"})");
	const std::string ByFile = "{\"path\": \"" + Utf8(ContentFile(TEXT("Maps/X.umap"))) + "\"}";
	EXPECT_EQ(Utf8(Ok(TEXT("open_level"), ByFile.c_str())->GetStringField(TEXT("level"))), "/Game/Maps/X");

	// A missing package and a missing file share the code not_found, but the message tells which
	// kind of path was looked up.
	const FTeskuEnvelope NoLevel = Run(TEXT("open_level"), R"({"path": "/Game/Maps/Nowhere"})");
	EXPECT_EQ(Code(NoLevel), "not_found");
	EXPECT_EQ(Message(NoLevel), "No level at /Game/Maps/Nowhere.");
	const std::string Missing = "{\"path\": \"" + Utf8(ContentFile(TEXT("Maps/Gone.umap"))) + "\"}";
	const FTeskuEnvelope NoFile = Run(TEXT("open_level"), Missing.c_str());
	EXPECT_EQ(Code(NoFile), "not_found");
	EXPECT_EQ(Message(NoFile), "No file at " + Utf8(ContentFile(TEXT("Maps/Gone.umap"))) + ".");
}

TEST_F(FLevelToolsTest, AFailedChangeKeepsTheOldLevelDirtyAndGuarded)
{
	SaveLevelWithOneActor("Room");
	// The file exists but holds plain text, so the command gets past the lookup and fails while
	// loading: open_failed, not not_found.
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("{ not a package"), *ContentFile(TEXT("Maps/Broken.umap"))));
	Ok(TEXT("spawn_static_mesh"), R"({"asset_path": "/Engine/BasicShapes/Cube", "name": "Unsaved"})");
	// Discarding is allowed here so that the guard does not stop the command before it tries the
	// file.
	const std::string Broken = "{\"path\": \"" + Utf8(ContentFile(TEXT("Maps/Broken.umap"))) + "\", \"discard_unsaved\": true}";
	const FTeskuEnvelope Failed = Run(TEXT("open_level"), Broken.c_str());
	EXPECT_EQ(Code(Failed), "open_failed");
	EXPECT_EQ(Message(Failed), Utf8(ContentFile(TEXT("Maps/Broken.umap"))) + " could not be opened.");
	EXPECT_EQ(Utf8(LevelName()), "/Game/Maps/Room");
	EXPECT_TRUE(LevelIsDirty());
	// Called without the flag: the guard must still hold after a failed open that was permitted to
	// discard.
	EXPECT_EQ(Code(Run(TEXT("new_level"))), "unsaved_changes");

	// Armed right before the call it is meant for, after the guarded new_level above, so the
	// failure hits the creation itself.
	UE::Testing::FailNextNewMap();
	const FTeskuEnvelope NotMade = Run(TEXT("new_level"), R"({"discard_unsaved": true})");
	EXPECT_EQ(Code(NotMade), "new_level_failed");
	EXPECT_EQ(Message(NotMade), "The new level could not be created.");
	EXPECT_TRUE(LevelIsDirty());
	// Both cubes are still there, so neither failed command tore down the old level before it had
	// a new one.
	EXPECT_EQ(ActorLabels(), TArray<FString>({TEXT("Saved"), TEXT("Unsaved")}));
}
