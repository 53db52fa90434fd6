// The parent-material tools through the registry: the state of a project with nothing set, changes
// of parents and parameter names made all at once or not at all, the copy of the masters (never
// through a link out of the content folder, never half made), and the two editor hooks (the
// settings' copy button and the warning when the settings stop working).
#include "Materials/MaterialBuilderTestSupport.h"

#include "Commands/TeskuCoreCommands.h"
#include "EditorAssetSubsystem.h"
#include "Editor/EditorBoot.h"
#include "Framework/Notifications/NotificationManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Settings/TeskuProjectSettings.h"
#include "Support/TeskuToolCalls.h"
#include "TeskuEditorCommands.h"
#include "Widgets/Notifications/SNotificationList.h"

#include <filesystem>

namespace
{
	// Puts the tool calls on top of the material fixture and adds two readers, one for the
	// settings file on disk and one for the newest notification.
	class FParentMaterialToolsTest : public FMaterialBuilderTest, protected FTeskuToolCalls
	{
	protected:
		using FTeskuToolCalls::Run;

		// The registry is shared by the process, so it is emptied before the tools are registered,
		// and TearDown empties it again for the suites that follow.
		void SetUp() override
		{
			FMaterialBuilderTest::SetUp();
			FTeskuCommandRegistry::Get().Reset();
			FTeskuCoreCommands::RegisterAll();
			FTeskuEditorCommands::RegisterParentMaterial();
		}

		void TearDown() override
		{
			FTeskuCommandRegistry::Get().Reset();
			FMaterialBuilderTest::TearDown();
		}

		// Reads the file from disk each time, so a test sees what was saved and not what the
		// settings object holds in memory. A file that does not exist reads as empty text, which
		// still works for comparing before and after.
		static std::string Ini()
		{
			FString Text;
			FFileHelper::LoadFileToString(Text, *(FPaths::ProjectConfigDir() / TEXT("DefaultEditor.ini")));
			return Utf8(Text);
		}

		static std::string LastNotification()
		{
			const TArray<TSharedRef<SNotificationItem>>& All = FSlateNotificationManager::Get().GetAllNotificationsForTesting();
			// With no notification yet, a fixed text is returned: the comparison then fails with
			// something readable instead of calling Last on an empty array.
			return All.Num() > 0 ? Utf8(FNotificationItemTesting::GetText(All.Last()).ToString()) : std::string("(none)");
		}
	};
}

TEST_F(FParentMaterialToolsTest, NothingSetMeansTeskusOwnParentsAndTheDefaultNames)
{
	const TSharedPtr<FJsonObject> State = Ok(TEXT("parent_material_state"));
	const TArray<TSharedPtr<FJsonValue>> Parents = State->GetArrayField(TEXT("parents"));
	ASSERT_EQ(Parents.Num(), 3);
	for (const TSharedPtr<FJsonValue>& Parent : Parents)
	{
		EXPECT_TRUE(Parent->AsObject()->GetBoolField(TEXT("tesku")));
		// With nothing set, path holds this wording and not an asset path, so a caller should go
		// by the tesku flag.
		EXPECT_EQ(Utf8(Parent->AsObject()->GetStringField(TEXT("path"))), "Tesku's own");
	}
	EXPECT_TRUE(State->GetBoolField(TEXT("ok")));
	// Names print in the spelling the process met first, so they are compared without case.
	EXPECT_EQ(Utf8(FString(UTF8_TO_TCHAR(JsonText(State->GetObjectField(TEXT("parameter_names"))).c_str())).ToLower()),
		R"({"basecolor":"basecolor","orm":"orm","metallic":"metallic","roughness":"roughness","normal":"normal","height":"height",)"
		R"("basecolortint":"basecolortint","specular":"specular","metallicscale":"metallicscale","roughnessscale":"roughnessscale",)"
		R"("useorm":"useorm","usespecularmap":"usespecularmap"})");
}

TEST_F(FParentMaterialToolsTest, ARefusedMemberLeavesEverySettingAndTheFileAsTheyWere)
{
	// A copy is made first so that a parent is set. Otherwise a refused call that wrongly applied
	// its "parent": "" would change nothing that could be seen.
	const TSharedPtr<FJsonObject> Copied = Ok(TEXT("copy_tesku_master"), R"({"folder": "/Game/Studio", "prefix": "Own"})");
	const std::string Base = Utf8(Copied->GetStringField(TEXT("base")));
	// Read after the copy, so what the copy itself saved is part of the starting point.
	const std::string Before = Ini();
	int32 Broadcasts = 0;
	const FDelegateHandle Handle = UTeskuProjectSettings::OnMaterialSettingsChanged().AddLambda([&Broadcasts]() { ++Broadcasts; });
	struct FCase
	{
		const char* Params;
		const char* Message;
	};
	// In the first two rows valid members come before the bad one, so a tool that applied members
	// as it went would leave them changed. In the last row the refused name is empty, which
	// explains the two spaces in its message.
	const FCase Refused[] = {
		{R"({"parent": "", "displaced_parent": "/Game/Nowhere/M_None"})", "displaced_parent: no material at /Game/Nowhere/M_None."},
		{R"({"parent": "", "parameter_names": {"basecolor": "Albedo", "Colour": "Tint"}})",
			"parameter_names: Colour is not one of Tesku's (parent_material_state lists them)."},
		{R"({"parameter_names": {"": "x"}})", "parameter_names:  is not one of Tesku's (parent_material_state lists them)."},
	};
	for (const FCase& Case : Refused)
	{
		const FTeskuEnvelope Answer = Run(TEXT("set_parent_material"), Case.Params);
		EXPECT_EQ(Code(Answer), "invalid_params") << Case.Params;
		EXPECT_EQ(Message(Answer), Case.Message) << Case.Params;
	}
	EXPECT_EQ(Utf8(UTeskuProjectSettings::Get().ParentMaterial.ToString()), Base) << "the parent before the refused member stays";
	// FName compares without case, so this checks the name and not its spelling.
	EXPECT_EQ(UTeskuProjectSettings::Get().ParameterNames.BaseColor, FName(TEXT("BaseColor")));
	EXPECT_EQ(Ini(), Before);
	// A refusal must not broadcast either, or listeners would react to a change that never
	// happened.
	EXPECT_EQ(Broadcasts, 0);

	// Values are trimmed: a parent of two spaces counts as empty and clears the setting, and "
	// Albedo " is stored as Albedo. The key basecolor finds BaseColor whatever its case, and an
	// empty Height stays empty instead of returning to its default.
	const TSharedPtr<FJsonObject> Changed =
		Ok(TEXT("set_parent_material"), R"({"parent": "  ", "parameter_names": {"basecolor": " Albedo ", "Height": ""}})");
	// One broadcast for the whole call, although it changed a parent and two names.
	EXPECT_EQ(Broadcasts, 1);
	EXPECT_TRUE(UTeskuProjectSettings::Get().ParentMaterial.IsNull());
	EXPECT_EQ(Utf8(Changed->GetObjectField(TEXT("parameter_names"))->GetStringField(TEXT("BaseColor"))), "Albedo");
	EXPECT_EQ(Utf8(Changed->GetObjectField(TEXT("parameter_names"))->GetStringField(TEXT("Height"))), "");
	EXPECT_NE(Ini().find("Albedo"), std::string::npos);

	// No members at all still writes and broadcasts, and answers the state.
	EXPECT_TRUE(Ok(TEXT("set_parent_material"))->HasField(TEXT("parents")));
	EXPECT_EQ(Broadcasts, 2);
	// The lambda holds a reference to the local counter, and the delegate outlives this test, so
	// it has to be removed before the function returns.
	UTeskuProjectSettings::OnMaterialSettingsChanged().Remove(Handle);
}

TEST_F(FParentMaterialToolsTest, ACopyThatCannotBeSavedWhereAskedChangesNothingForAnyCaller)
{
	// A folder apart from the project. The link made below points into it, so anything written
	// through the link would turn up here.
	const FTempFolder Elsewhere;
	// Content has to exist before a link can be made inside it.
	std::filesystem::create_directories(Project.Std() / "Content");
	std::filesystem::create_directory_symlink(Elsewhere.Std(), Project.Std() / "Content" / "Linked");
	// The file and both parents are recorded before any attempt, and every attempt below is
	// compared with these same values.
	const std::string Before = Ini();
	const FSoftObjectPath Parent = UTeskuProjectSettings::Get().ParentMaterial;
	const FSoftObjectPath Displaced = UTeskuProjectSettings::Get().DisplacedParentMaterial;
	const std::string LongFolder = "/Game/" + std::string(300, 'f');
	const std::string LongFolderParams = R"({"folder": ")" + LongFolder + R"("})";
	const std::string LongPrefixParams = R"({"prefix": ")" + std::string(300, 'p') + R"("})";
	// A null Code means that any refusal will do. Folder is where the copy would have gone, which
	// for the long prefix is the default folder, as that case gives none.
	const struct
	{
		const char* Name;
		std::string Params;
		const char* Code;
		std::string Folder;
	} Cases[] = {
		{"a folder linked out of the project", R"({"folder": "/Game/Linked"})", nullptr, "/Game/Linked"},
		{"below a folder linked out of the project", R"({"folder": "/Game/Linked/Materials"})", nullptr, "/Game/Linked/Materials"},
		// The file names are longer than the file system takes: both saves fail.
		{"a folder too long for the file names", LongFolderParams, "save_failed", LongFolder},
		{"a prefix too long for the file names", LongPrefixParams, "invalid_params", "/Game/Tesku/Materials"},
	};
	// Each of the four cases runs once per scope, eight attempts in all. The remote ones follow
	// the local ones, so anything a local failure left behind would show there too.
	for (const ETeskuScope Scope : {ETeskuScope::Local, ETeskuScope::Remote})
	{
		for (const auto& Case : Cases)
		{
			SCOPED_TRACE(std::string(Case.Name) + (Scope == ETeskuScope::Remote ? " (remote)" : " (local)"));
			const FTeskuEnvelope Answer = Run(TEXT("copy_tesku_master"), Case.Params.c_str(), Scope);
			EXPECT_NE(Code(Answer), "<ok>");
			// The remote scope may turn a call down before the copy is tried, so
			// not_allowed_remotely is accepted in place of the code that the case names.
			if (Case.Code && Code(Answer) != "not_allowed_remotely") { EXPECT_EQ(Code(Answer), Case.Code) << Message(Answer); }
			EXPECT_EQ(UTeskuProjectSettings::Get().ParentMaterial, Parent);
			EXPECT_EQ(UTeskuProjectSettings::Get().DisplacedParentMaterial, Displaced);
			EXPECT_EQ(Ini(), Before);
			EXPECT_TRUE(std::filesystem::is_empty(Elsewhere.Std())) << "nothing was written outside the project";
			for (const TCHAR* Asset : {TEXT("M_Studio_Base"), TEXT("M_Studio_Base_Displaced")})
			{
				// One copy makes two masters, and both are looked for: a base left without its
				// displaced partner, or the reverse, counts as a failure.
				EXPECT_FALSE(UEditorAssetSubsystem::Get()->DoesAssetExist(FString(UTF8_TO_TCHAR(Case.Folder.c_str())) / Asset)) << Utf8(Asset);
			}
		}
	}
	// Nothing of a failed copy is in the way of the next one.
	EXPECT_EQ(Code(Run(TEXT("copy_tesku_master"), R"({"folder": "/Game/Studio"})")), "<ok>");
}

TEST_F(FParentMaterialToolsTest, TheSettingsButtonAndTheListenerSpeakThroughNotifications)
{
	// The tools were registered in SetUp, before this restart, and have to keep working after it,
	// as the next calls run them.
	UE::Editor::Shutdown();
	UE::Editor::Boot(EEditorBootMode::Editor);
	// The first copy takes the default folder and prefix, so the second call and the button below
	// both meet an asset that already exists.
	ASSERT_EQ(Code(Run(TEXT("copy_tesku_master"))), "<ok>");
	EXPECT_EQ(Code(Run(TEXT("copy_tesku_master"))), "exists");

	// The button reaches the copy through this hook, so without it the next call would have
	// nothing to show.
	ASSERT_TRUE((bool)UTeskuProjectSettings::CopyMasterHook);
	GetMutableDefault<UTeskuProjectSettings>()->CopyTeskuMasterIntoProject();
	// The button has no answer to return, so the refusal has to reach the user as a notification,
	// with the reason and what to do about it.
	EXPECT_EQ(LastNotification(),
		"/Game/Tesku/Materials/M_Studio_Base already exists: give another prefix or folder, or set it as the parent yourself.");

	// A parent that no longer loads is said at once.
	GetMutableDefault<UTeskuProjectSettings>()->ParentMaterial = FSoftObjectPath(TEXT("/Game/Gone/M_Gone.M_Gone"));
	// The wording is taken from the tool, so the listener and parent_material_state must describe
	// the problem in the same words.
	const FString Expected = FTeskuParams::Str(Ok(TEXT("parent_material_state")), TEXT("message"), FString());
	// Assigning the field above tells nobody, so the change is announced by hand to make the
	// listener look at the settings.
	UTeskuProjectSettings::OnMaterialSettingsChanged().Broadcast();
	EXPECT_EQ(LastNotification(), Utf8(Expected));
}
