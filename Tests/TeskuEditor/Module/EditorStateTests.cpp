// The "editor" block of get_state: its keys in order, the editor world, the selection, the plug-ins
// and the servers' line, with and without an editor.
#include "EditorModuleTest.h"

#include <string>
#include <vector>
#include "Components/StaticMeshComponent.h"
#include "Dom/JsonValue.h"
#include "Editor.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "EditorLoadingAndSavingUtils.h"
#include "Misc/FileHelper.h"
#include "PlayInEditorDataTypes.h"
#include "TeskuEditorState.h"
#include "UObject/Package.h"

namespace
{
	// Checks the JSON block that WriteEditorState puts under "editor", calling it directly and
	// without loading the module. Block runs the writer on a fresh object and returns the nested
	// block; Keys and SelectedLabels flatten parts of it into string vectors, so that a comparison
	// covers order as well as content. The tests change the surroundings first, that is the boot
	// mode, the saved level, the selection, the play session or the project descriptor, and then
	// read a new block, since an earlier one is only a snapshot.
	std::vector<std::string> Keys(const FJsonObject& Object)
	{
		std::vector<std::string> Names;
		for (const auto& Field : Object.Values) { Names.push_back(Utf8(Field.Key)); }
		return Names;
	}

	// Puts a string under the same name first, so the writer has to replace a field of another
	// type. If no object comes back, the check fails and an empty object is returned, so that
	// callers can still dereference the pointer.
	TSharedPtr<FJsonObject> Block()
	{
		FJsonObject State;
		State.SetStringField(TEXT("editor"), TEXT("an older block"));
		WriteEditorState(State);
		const TSharedPtr<FJsonObject>* Editor = nullptr;
		EXPECT_TRUE(State.TryGetObjectField(TEXT("editor"), Editor)) << "the block replaces a field of its name";
		return Editor ? *Editor : MakeShared<FJsonObject>();
	}

	// Keeps the order of the actors array, which lets a test compare the selection order. It
	// expects the selection object and its array to be present.
	std::vector<std::string> SelectedLabels(const FJsonObject& Editor)
	{
		std::vector<std::string> Labels;
		for (const TSharedPtr<FJsonValue>& Entry : Editor.GetObjectField(TEXT("selection"))->GetArrayField(TEXT("actors")))
		{
			Labels.push_back(Utf8(Entry->AsObject()->GetStringField(TEXT("label"))));
		}
		return Labels;
	}
}

TEST_F(FEditorModuleTest, TheBlockHoldsItsKeysInOrderWithoutAnEditorToo)
{
	const std::vector<std::string> Expected = {"project", "pie_running", "level", "level_name", "selection", "plugins", "servers"};
	for (const EEditorBootMode Mode : {EEditorBootMode::None, EEditorBootMode::Commandlet})
	{
		SCOPED_TRACE(static_cast<int>(Mode));
		// Boot alone does not load the module, so the block has to be complete without it.
		UE::Editor::Boot(Mode);
		const TSharedPtr<FJsonObject> Editor = Block();
		EXPECT_EQ(Keys(*Editor), Expected);
		EXPECT_EQ(Utf8(Editor->GetStringField(TEXT("project"))), Utf8(FApp::GetProjectName()));
		EXPECT_FALSE(Editor->GetBoolField(TEXT("pie_running")));
		EXPECT_EQ(Utf8(Editor->GetStringField(TEXT("level"))), "");
		EXPECT_EQ(Utf8(Editor->GetStringField(TEXT("level_name"))), "");
		EXPECT_TRUE(SelectedLabels(*Editor).empty());
		EXPECT_EQ(Utf8(Editor->GetStringField(TEXT("servers"))), "Agent servers off");
		std::vector<std::string> Plugins;
		for (const FString& Name : EditorStatePlugins()) { Plugins.push_back(Utf8(Name)); }
		// The plug-in keys must follow the order of EditorStatePlugins, not just hold the same
		// names.
		EXPECT_EQ(Keys(*Editor->GetObjectField(TEXT("plugins"))), Plugins);
	}
}

TEST_F(FEditorModuleTest, TheBlockNamesTheEditedLevelAndTheSelectedActorsOnly)
{
	UE::Editor::Boot(EEditorBootMode::HeadlessEditor);
	UWorld* World = GEditor->GetEditorWorldContext().World();
	// Saving gives the world a package path, which the block then reports as the level; the level
	// name is its last part.
	ASSERT_TRUE(UEditorLoadingAndSavingUtils::SaveMap(World, TEXT("/Game/Maps/Yard")));
	// Fetched again, because the pointer from before the save need not be the edited world
	// afterwards.
	World = GEditor->GetEditorWorldContext().World();
	TArray<AStaticMeshActor*> Actors;
	for (const TCHAR* Label : {TEXT("Crate"), TEXT("Barrel"), TEXT("Lamp"), TEXT("Unpicked")})
	{
		AStaticMeshActor* Actor = World->SpawnActor<AStaticMeshActor>();
		Actor->SetActorLabel(Label);
		Actors.Add(Actor);
	}
	// Selection order, not spawn order; a selected component is no actor.
	GEditor->SelectActor(Actors[2], true, false);
	GEditor->SelectActor(Actors[0], true, false);
	GEditor->SelectActor(Actors[1], true, false);
	GEditor->SelectComponent(Actors[3]->GetStaticMeshComponent(), true, false);

	const TSharedPtr<FJsonObject> Editor = Block();
	EXPECT_EQ(Utf8(Editor->GetStringField(TEXT("level"))), "/Game/Maps/Yard");
	EXPECT_EQ(Utf8(Editor->GetStringField(TEXT("level_name"))), "Yard");
	// The indices 2, 0, 1 selected above give Lamp, Crate, Barrel. The fourth actor is missing
	// because only its component was selected.
	EXPECT_EQ(SelectedLabels(*Editor), (std::vector<std::string>{"Lamp", "Crate", "Barrel"}));
	const TSharedPtr<FJsonObject> First = Editor->GetObjectField(TEXT("selection"))->GetArrayField(TEXT("actors"))[0]->AsObject();
	EXPECT_EQ(Utf8(First->GetStringField(TEXT("actor_path"))), Utf8(Actors[2]->GetPathName()));
	EXPECT_EQ(Utf8(First->GetStringField(TEXT("class"))), "StaticMeshActor");

	// While play-in-editor runs the block still names the edited level, not the play copy.
	FRequestPlaySessionParams Params;
	GEditor->RequestPlaySession(Params);
	// The request is only queued until this call, which starts it at once instead of on a later
	// editor tick.
	GEditor->StartQueuedPlaySessionRequest();
	// Fatal, since a block read without a running session would say nothing about play-in-editor.
	ASSERT_TRUE(GEditor->IsPlaySessionInProgress());
	const TSharedPtr<FJsonObject> Playing = Block();
	EXPECT_TRUE(Playing->GetBoolField(TEXT("pie_running")));
	EXPECT_EQ(Utf8(Playing->GetStringField(TEXT("level"))), "/Game/Maps/Yard");
	// The session is ended here so that the fixture does not shut the editor down in the middle of
	// play.
	GEditor->EndPlayMap();
}

TEST_F(FEditorModuleTest, APlugInCountsWhenTheProjectOrThePlugInEnablesIt)
{
	// One enabled, one listed but switched off, one listed without a switch; the plug-in's own
	// descriptor enables the importer and the geometry scripts.
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("{\"FileVersion\": 3, \"Plugins\": [{\"Name\": \"USDCore\", \"Enabled\": true}, "
		"{\"Name\": \"GLTFExporter\", \"Enabled\": false}, {\"Name\": \"PythonScriptPlugin\"}]}"), *(Project / TEXT("Yard.uproject"))));
	// The descriptor is written before the project directory is set, so it is already in place
	// when the block is read.
	UE::Testing::SetProjectDir(Project.Path());
	const TSharedPtr<FJsonObject> Plugins = Block()->GetObjectField(TEXT("plugins"));
	const TSet<FString> Enabled = {TEXT("USDCore"), TEXT("USDImporter"), TEXT("GeometryScripting")};
	// Both directions are checked: a name in the set must read true, and a listed one outside it
	// must read false. USDCore comes from the project file, the other two from the plug-in's own
	// descriptor.
	for (const FString& Name : EditorStatePlugins())
	{
		EXPECT_EQ(Plugins->GetBoolField(Name), Enabled.Contains(Name)) << Utf8(Name);
	}
}
