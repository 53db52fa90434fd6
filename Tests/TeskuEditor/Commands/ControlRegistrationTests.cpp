// The control tool set as one registration: every tool once, in its group, with the local-only
// and remote rules the relay relies on.
#include "ControlToolTest.h"

#include "Commands/TeskuCommandHelpers.h"
#include "Commands/TeskuEditorControl.h"
#include "Components/DynamicMeshComponent.h"
#include "DynamicMeshActor.h"
#include "EngineUtils.h"
#include "UDynamicMesh.h"
#include "Commands/TeskuPolicy.h"
#include "TeskuEditorCommands.h"

namespace
{
	// Spelled out by hand rather than read from the registry, so a tool that is dropped, renamed
	// or added shows up as a difference. The count of 42 and the split of 37 remote to 5 local are
	// both taken over this list; a new control tool needs an entry here and new totals below.
	const TCHAR* const ControlToolNames[] = {
		TEXT("list_actors"), TEXT("get_actor"), TEXT("spawn_static_mesh"), TEXT("set_transform"), TEXT("delete_actors"), TEXT("select"),
		TEXT("duplicate"), TEXT("attach"), TEXT("set_folder"), TEXT("set_visibility"), TEXT("save_level"), TEXT("open_level"), TEXT("new_level"),
		TEXT("list_assets"), TEXT("save_assets"), TEXT("delete_assets"), TEXT("import_file"),
		TEXT("list_material_slots"), TEXT("assign_material"), TEXT("set_material_params"), TEXT("create_material_instance"),
		TEXT("frame"), TEXT("look_at"), TEXT("set_view_mode"), TEXT("set_viewport"), TEXT("create_camera"), TEXT("render_image"),
		TEXT("lighting_preset"), TEXT("play"), TEXT("stop"),
		TEXT("model_create"), TEXT("model_edit"), TEXT("model_uv"), TEXT("uv_check"), TEXT("model_to_asset"), TEXT("model_info"),
		TEXT("set_sockets"), TEXT("list_sockets"), TEXT("make_level_instance"),
		TEXT("ui_locate"), TEXT("ui_list"), TEXT("open_tesku_tab")};
	// A subset of ControlToolNames. A control tool missing from this list is expected to be open
	// to remote callers.
	const TCHAR* const LocalOnlyControlTools[] = {TEXT("open_level"), TEXT("import_file"), TEXT("open_tesku_tab"), TEXT("ui_locate"), TEXT("ui_list")};
	// Kept apart from the 42 because FTeskuEditorControl registers them, not RegisterControl;
	// together they make the 46 commands expected in the registry.
	const TCHAR* const EditorControlTools[] = {TEXT("viewport_screenshot"), TEXT("list_objects"), TEXT("execute_python"), TEXT("execute_console_command")};

	class FControlRegistrationTest : public FControlToolTest
	{
	protected:
		// The base fixture has already registered the actor, asset and material tools one group at
		// a time. The registry is emptied again so that what the tests count comes from the two
		// registrars alone.
		void SetUp() override
		{
			FControlToolTest::SetUp();
			FTeskuCommandRegistry::Get().Reset();
			FTeskuEditorControl::Register();
			FTeskuEditorCommands::RegisterControl();
		}

		// A linear search that respects case. The comparison is spelled out because FString's ==
		// ignores case and would let a wrongly cased name through.
		static bool IsListed(const FString& Name, TArrayView<const TCHAR* const> Names)
		{
			for (const TCHAR* Listed : Names)
			{
				if (Name.Equals(Listed, ESearchCase::CaseSensitive)) { return true; }
			}
			return false;
		}
	};
}

TEST_F(FControlRegistrationTest, HoldsTheFortyTwoToolsAndTheEditorsFourOnce)
{
	// A reference to the one shared registry, so the second Num() below sees whatever the repeated
	// registration did to it.
	const FTeskuCommandRegistry& Registry = FTeskuCommandRegistry::Get();
	// Guards the list itself: without it, a name deleted from the array would simply no longer be
	// looked for.
	EXPECT_EQ(UE_ARRAY_COUNT(ControlToolNames), 42);
	// 42 control tools plus the editor's 4. The total catches an extra command, which the lookups
	// by name below cannot notice.
	EXPECT_EQ(Registry.Num(), 46);
	for (const TCHAR* Name : ControlToolNames)
	{
		EXPECT_TRUE(Registry.Contains(FName(Name))) << Utf8(Name);
	}
	for (const TCHAR* Name : EditorControlTools)
	{
		EXPECT_TRUE(Registry.Contains(FName(Name))) << Utf8(Name);
	}

	// Either registrar again: nothing added, no duplicate stops the process.
	FTeskuEditorCommands::RegisterControl();
	FTeskuEditorControl::Register();
	EXPECT_EQ(Registry.Num(), 46);
}

// The command's own flag and the policy's answer are separate sources, so both are compared with
// the hand-written list for each tool; a change to just one of them fails here.
TEST_F(FControlRegistrationTest, FiveControlToolsAreLocalOnlyAndTheOtherThirtySevenRemote)
{
	// Counts what the policy lets through. If a sixth tool were made local only and also added to
	// the list, each single check would still pass, but this would end at 36 instead of 37.
	int32 Remote = 0;
	for (const TCHAR* Name : ControlToolNames)
	{
		const FTeskuCommand* Command = FTeskuCommandRegistry::Get().Find(FName(Name));
		// Fatal on purpose: the lines after it dereference the pointer.
		ASSERT_NE(Command, nullptr) << Utf8(Name);
		EXPECT_TRUE(Command->Group.StartsWith(TEXT("unreal."), ESearchCase::CaseSensitive)) << Utf8(Name) << " in " << Utf8(Command->Group);
		const bool bLocalOnly = IsListed(Name, LocalOnlyControlTools);
		EXPECT_EQ(Command->bLocalOnly, bLocalOnly) << Utf8(Name);
		EXPECT_EQ(FTeskuPolicy::IsRemoteAllowed(FName(Name)), !bLocalOnly) << Utf8(Name);
		Remote += FTeskuPolicy::IsRemoteAllowed(FName(Name)) ? 1 : 0;
	}
	EXPECT_EQ(Remote, 37);

	// The editor's four: the two that reach into scripts and the console are local only.
	struct FCase { const TCHAR* Name; const TCHAR* Group; bool bLocalOnly; };
	// Group and flag are written out for each tool, since these four are not in ControlToolNames
	// and the loop above never reaches them.
	const FCase Cases[] = {
		{TEXT("viewport_screenshot"), TEXT("unreal.viewport"), false},
		{TEXT("list_objects"), TEXT("unreal.actors"), false},
		{TEXT("execute_python"), TEXT("unreal.python"), true},
		{TEXT("execute_console_command"), TEXT("unreal.python"), true},
	};
	for (const FCase& Case : Cases)
	{
		const FTeskuCommand* Command = FTeskuCommandRegistry::Get().Find(FName(Case.Name));
		ASSERT_NE(Command, nullptr) << Utf8(Case.Name);
		EXPECT_EQ(Utf8(Command->Group), Utf8(Case.Group));
		EXPECT_EQ(Command->bLocalOnly, Case.bLocalOnly) << Utf8(Case.Name);
		// The same for all four, so not part of the table: they run on the main thread, are not
		// undo steps and answer directly instead of through a job.
		EXPECT_TRUE(Command->bMainThread);
		EXPECT_FALSE(Command->bUndoable);
		EXPECT_FALSE(Command->bReturnsJob);
	}
}

// Refusal depends on the tool, the parameter and its value together: "folder" passes for
// set_folder with "Props/Kitchen", fails there with "C:/x", and fails for duplicate even with
// plain "Props".
TEST_F(FControlRegistrationTest, TheRemoteScopeRefusesLocalToolsAndPathsButPassesFolders)
{
	struct FCase { const TCHAR* Name; const char* Params; bool bRefused; };
	// import_file is sent without parameters and must still answer with the scope's code, not with
	// a complaint about its parameters.
	const FCase Cases[] = {
		{TEXT("set_folder"), R"({"actors": ["a"], "folder": "Props/Kitchen"})", false},
		{TEXT("list_assets"), R"({"path": "/Game/Tesku"})", false},
		{TEXT("set_folder"), R"({"actors": ["a"], "folder": "C:/x"})", true},
		{TEXT("duplicate"), R"({"actors": ["a"], "folder": "Props"})", true},
		{TEXT("delete_actors"), R"({"actors": ["a"], "force": true})", true},
		{TEXT("open_tesku_tab"), "{}", true},
		{TEXT("ui_locate"), R"({"id": "Tab.Library"})", true},
		{TEXT("ui_list"), "{}", true},
		{TEXT("open_level"), R"({"path": "/Game/Maps/Main"})", true},
		{TEXT("import_file"), "{}", true},
		{TEXT("execute_python"), R"({"code": "1+1"})", true},
		{TEXT("execute_console_command"), R"({"command": "stat fps"})", true},
	};
	for (const FCase& Case : Cases)
	{
		const FTeskuEnvelope Envelope = Run(Case.Name, Case.Params, ETeskuScope::Remote);
		// A refused call must carry both the code and HTTP status 403. A passing call only has to
		// avoid that code: no actor "a" is placed here, so set_folder may still fail for a reason
		// of its own.
		if (Case.bRefused)
		{
			EXPECT_EQ(Code(Envelope), "not_allowed_remotely") << Utf8(Case.Name) << " " << Case.Params;
			EXPECT_EQ(Envelope.StatusCode, 403) << Utf8(Case.Name);
		}
		else
		{
			EXPECT_NE(Code(Envelope), "not_allowed_remotely") << Utf8(Case.Name) << " " << Case.Params << " -> " << Message(Envelope);
		}
	}
}

TEST_F(FControlRegistrationTest, TheModellingCommandsDoTheirWorkAndTheGroupHoldsAllNine)
{
	const TSharedPtr<FJsonObject> Created = Ok(TEXT("model_create"), R"({"type": "box", "size": 2, "name": "Crate"})");
	ASSERT_TRUE(Created->HasField(TEXT("actor_path")));
	// The actor is searched for by the path the command answered, which proves that the path names
	// a live actor in the editor's world and not just that some model exists.
	ADynamicMeshActor* Model = nullptr;
	for (TActorIterator<ADynamicMeshActor> It(World()); It; ++It)
	{
		if (IsValid(*It) && It->GetPathName() == Created->GetStringField(TEXT("actor_path"))) { Model = *It; }
	}
	ASSERT_NE(Model, nullptr);
	EXPECT_EQ(Model->GetActorLabel(), TEXT("Crate"));
	// A plain box has six sides of two triangles each, 6 x 2 = 12; any extra subdivision would
	// raise the number.
	EXPECT_EQ(Model->GetDynamicMeshComponent()->GetDynamicMesh()->GetMeshRef().TriangleCount(), 12);

	// The UV commands registered through the group's callback work: a new layout passes the check.
	Ok(TEXT("model_uv"), R"({"actor": "Crate"})");
	// Depends on the model_uv call just before it, which lays out the same actor's UVs.
	EXPECT_TRUE(Ok(TEXT("uv_check"), R"({"actor": "Crate"})")->GetBoolField(TEXT("valid")));

	// The registry keeps no order of its own: the group holds exactly its nine commands.
	TSet<FString> Modelling;
	// Compared as a set in both directions: a command missing from the group fails, and so does a
	// tenth one that joins it.
	for (const FTeskuCommand* Command : FTeskuCommandRegistry::Get().All())
	{
		if (Command->Group == TEXT("unreal.modelling")) { Modelling.Add(Command->Name.ToString()); }
	}
	EXPECT_EQ(Modelling, TSet<FString>({TEXT("model_create"), TEXT("model_edit"), TEXT("model_uv"), TEXT("uv_check"), TEXT("model_to_asset"),
		TEXT("model_info"), TEXT("set_sockets"), TEXT("list_sockets"), TEXT("make_level_instance")}));
}

TEST_F(FControlRegistrationTest, EveryLabelAssetNameAndFolderTheToolsTakeIsBounded)
{
	// Keeps the test from passing on nothing. The loop skips keys a tool lacks, so if the keys or
	// schemas were renamed it could check no property at all; the floor of 30 would then fail.
	int32 Bounded = 0;
	for (const TCHAR* Name : ControlToolNames)
	{
		const FTeskuCommand* Command = FTeskuCommandRegistry::Get().Find(FName(Name));
		ASSERT_NE(Command, nullptr) << Utf8(Name);
		const TSharedPtr<FJsonObject> Properties = Command->Params->GetObjectField(TEXT("properties"));
		for (const FString& Key : TeskuCommands::NameParamKeys())
		{
			if (!Properties->HasField(Key)) { continue; }
			TSharedPtr<FJsonObject> Schema = Properties->GetObjectField(Key);
			// For a list of names the limit belongs to each element, so the check moves from the
			// array's schema to that of its items.
			if (Schema->GetStringField(TEXT("type")) == TEXT("array")) { Schema = Schema->GetObjectField(TEXT("items")); }
			// A key may stand for something other than text in some tool; a length limit has no
			// meaning there.
			if (Schema->GetStringField(TEXT("type")) != TEXT("string")) { continue; }
			ASSERT_TRUE(Schema->HasField(TEXT("maxLength"))) << Utf8(Name) << "." << Utf8(Key);
			// At most, not equal: a tool may set a tighter limit than the shared one.
			EXPECT_LE(Schema->GetNumberField(TEXT("maxLength")), TeskuCommands::MaxNameLength) << Utf8(Name) << "." << Utf8(Key);
			++Bounded;
		}
	}
	EXPECT_GE(Bounded, 30);
}

TEST_F(FControlRegistrationTest, ANameLongerThanALabelIsRefusedFromEveryCaller)
{
	// The three lengths sit at the limit, one past it, and far beyond it. They are plain ASCII, so
	// bytes and characters agree and nothing needs escaping inside the JSON.
	const std::string Longest(TeskuCommands::MaxNameLength, 'n');
	const std::string TooLong(TeskuCommands::MaxNameLength + 1, 'n');
	const std::string Huge(500000, 'n');
	const struct
	{
		const TCHAR* Command;
		const char* Params;
	} Cases[] = {
		{TEXT("create_camera"), R"({"name": "%s"})"},
		{TEXT("spawn_static_mesh"), R"({"asset_path": "/Engine/BasicShapes/Cube", "name": "%s"})"},
		{TEXT("spawn_static_mesh"), R"({"asset_path": "/Engine/BasicShapes/Cube", "folder": "%s"})"},
		{TEXT("set_folder"), R"({"actors": ["%s"], "folder": "Props"})"},
		{TEXT("list_actors"), R"({"name_contains": "%s"})"},
		{TEXT("create_material_instance"), R"({"parent": "/Engine/BasicShapes/BasicShapeMaterial", "name": "MI_A", "folder": "%s"})"},
		{TEXT("model_create"), R"({"type": "box", "name": "%s"})"},
	};
	// Puts the text in place of the first "%s". The format must contain one: otherwise find
	// returns npos and replace throws.
	const auto Fill = [](const char* Format, const std::string& Text)
	{
		std::string Out = Format;
		Out.replace(Out.find("%s"), 2, Text);
		return Out;
	};
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(Utf8(Case.Command) + " " + Case.Params);
		for (const std::string* Name : {&TooLong, &Huge})
		{
			// Runs with the default local scope, so the limit holds for trusted callers on this
			// machine as well as for remote ones.
			EXPECT_EQ(Code(Run(Case.Command, Fill(Case.Params, *Name).c_str())), "invalid_params");
			// Over the relay a long folder may meet the remote policy's own bound first.
			const std::string Remote = Code(Run(Case.Command, Fill(Case.Params, *Name).c_str(), ETeskuScope::Remote));
			EXPECT_TRUE(Remote == "invalid_params" || Remote == "not_allowed_remotely") << Remote;
		}
	}
	// A label as long as the bound is taken as it is.
	const TSharedPtr<FJsonObject> Camera = Ok(TEXT("create_camera"), Fill(R"({"name": "%s"})", Longest).c_str());
	// The full length must come back, which shows that the name was neither refused nor cut short.
	EXPECT_EQ(Camera->GetStringField(TEXT("name")).Len(), TeskuCommands::MaxNameLength);
}
