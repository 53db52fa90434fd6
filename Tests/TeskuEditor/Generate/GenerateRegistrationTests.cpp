// RegisterGenerate and RegisterHistory: the tools with their groups and flags, what each scope may
// run, the get_state blocks, and the mint watcher only in the editor.
#include "GenerateToolTest.h"

#include "Commands/TeskuPolicy.h"

namespace
{
	// Compares the command registry with a table of expected tools, then calls the tools under
	// remote scope to see which ones the policy turns away. The fixture's Boot has already
	// registered everything when a test begins, so most tests only inspect the outcome. The last
	// two repeat registration or boot again by hand, and broadcast OnPreExit to imitate the editor
	// closing, which is what unbinds the mint watcher.
	class FGenerateRegistrationTest : public FGenerateToolTest
	{
	};

	// Allowed means only that the policy lets the call through; the tool may still answer with an
	// error of its own.
	enum class ERemote : uint8 { Allowed, Refused };

	struct FToolRow
	{
		const TCHAR* Name;
		const TCHAR* Group;
		bool bReturnsJob;
		bool bLocalOnly;
		// Kept apart from bLocalOnly because the two differ: check_mint_watch, list_history and
		// list_style_presets are not local only, yet are refused remotely.
		ERemote Remote;
	};

	// The test walks this table, not the registry, so a new tool is covered only once it has a row
	// here.
	const FToolRow GenerateTools[] = {
		{TEXT("save_to_state"), TEXT("save_to"), false, true, ERemote::Refused},
		{TEXT("list_studio_projects"), TEXT("save_to"), true, true, ERemote::Refused},
		{TEXT("set_save_project"), TEXT("save_to"), false, true, ERemote::Refused},
		{TEXT("create_studio_project"), TEXT("save_to"), true, true, ERemote::Refused},
		{TEXT("generate_state"), TEXT("generate"), false, false, ERemote::Allowed},
		{TEXT("generate_image"), TEXT("generate"), true, true, ERemote::Refused},
		{TEXT("choose_image"), TEXT("generate"), false, true, ERemote::Refused},
		{TEXT("clear_image"), TEXT("generate"), false, true, ERemote::Refused},
		{TEXT("upload_image"), TEXT("generate"), true, true, ERemote::Refused},
		{TEXT("create_3d_asset"), TEXT("generate"), true, true, ERemote::Refused},
		{TEXT("queue_list"), TEXT("queue"), false, false, ERemote::Allowed},
		{TEXT("queue_remove"), TEXT("queue"), false, false, ERemote::Allowed},
		{TEXT("queue_resume"), TEXT("queue"), false, true, ERemote::Refused},
		{TEXT("mint_status"), TEXT("generate"), false, false, ERemote::Allowed},
		{TEXT("check_mint_watch"), TEXT("generate"), true, false, ERemote::Refused},
		{TEXT("scene_image_options"), TEXT("scene_images"), false, false, ERemote::Allowed},
		{TEXT("generate_scene_image"), TEXT("scene_images"), true, true, ERemote::Refused},
		{TEXT("edit_scene_image"), TEXT("scene_images"), true, true, ERemote::Refused},
		{TEXT("scene_image_result"), TEXT("scene_images"), false, false, ERemote::Allowed},
		{TEXT("describe_settings"), TEXT("session"), false, false, ERemote::Allowed},
		{TEXT("get_settings"), TEXT("session"), false, false, ERemote::Allowed},
		{TEXT("set_settings"), TEXT("session"), false, false, ERemote::Allowed},
		{TEXT("list_history"), TEXT("history"), false, false, ERemote::Refused},
		{TEXT("list_style_presets"), TEXT("history"), false, false, ERemote::Refused},
	};
}

TEST_F(FGenerateRegistrationTest, EveryToolHasItsGroupFlagsAndRemoteAnswer)
{
	for (const FToolRow& Row : GenerateTools)
	{
		const FTeskuCommand* Command = FTeskuCommandRegistry::Get().Find(FName(Row.Name));
		// Must be an ASSERT, since the pointer is dereferenced on the next lines.
		ASSERT_NE(Command, nullptr) << Utf8(Row.Name);
		EXPECT_EQ(Utf8(Command->Group), Utf8(Row.Group)) << Utf8(Row.Name);
		EXPECT_EQ(Command->bReturnsJob, Row.bReturnsJob) << Utf8(Row.Name);
		EXPECT_EQ(Command->bLocalOnly, Row.bLocalOnly) << Utf8(Row.Name);
		// The table has no column for these two because the same answer holds for every row.
		EXPECT_TRUE(Command->bMainThread) << Utf8(Row.Name);
		EXPECT_FALSE(Command->bUndoable) << Utf8(Row.Name);
		EXPECT_FALSE(Command->Description.IsEmpty()) << Utf8(Row.Name);

		// Empty parameters: an allowed tool answers for itself (or its schema check), never the policy.
		const FTeskuEnvelope Remote = Run(Row.Name, "{}", ETeskuScope::Remote);
		if (Row.Remote == ERemote::Allowed) { EXPECT_NE(Code(Remote), "not_allowed_remotely") << Utf8(Row.Name); }
		else
		{
			EXPECT_EQ(Code(Remote), "not_allowed_remotely") << Utf8(Row.Name);
			// rfind with position 0 matches only at the start, so this is a prefix check and the
			// rest of the message may change freely.
			EXPECT_EQ(Message(Remote).rfind("'" + Utf8(Row.Name) + "' is not available over the agent connection.", 0), 0u) << Message(Remote);
		}
	}
	// Goes a step past the table: the unknown id is reported by the tool itself, so the remote
	// call really reached it.
	EXPECT_EQ(Code(Run(TEXT("queue_remove"), R"({"queue_id": "q999"})", ETeskuScope::Remote)), "unknown_queue_id");
}

TEST_F(FGenerateRegistrationTest, ARemoteGenerateStateCarriesNoLocalPath)
{
	const std::string Image = WriteFile("held.png", "\x89PNG....");
	// The same file is named as the held image and again in a candidate, so the remote answer has
	// two places from which a path could slip out.
	UseGenerateState(R"({"prompt": "a lamp", "image_asset_id": "img-1", "image_path": ")" + Image + R"(", "candidates": [)"
		R"({"image_asset_id": "img-1", "image_path": ")" + Image + R"(", "prompt": "a lamp"}]})");
	const TSharedPtr<FJsonObject> Local = Ok(TEXT("generate_state"));
	// Without this check the remote one below could pass simply because the path was never in the
	// answer.
	ASSERT_NE(JsonText(Local).find(Image), std::string::npos) << "the local answer names the file";
	EXPECT_TRUE(Local->HasField(TEXT("mint_watch")));

	const FTeskuEnvelope Remote = Run(TEXT("generate_state"), "{}", ETeskuScope::Remote);
	ASSERT_TRUE(Remote.Ok()) << Utf8(Remote.ToString(false));
	const std::string Text = Utf8(Remote.ToString(false));
	// Searches the whole envelope for the project folder rather than the image path, which also
	// catches the cache and downloads folders that Boot puts beneath it.
	EXPECT_EQ(Text.find(Utf8(Project.Path())), std::string::npos) << Text;
}

TEST_F(FGenerateRegistrationTest, GetStateCarriesTheGenerateMintWatchAndQueueBlocks)
{
	const TSharedPtr<FJsonObject> State = Ok(TEXT("get_state"));
	EXPECT_TRUE(State->HasTypedField<EJson::Object>(TEXT("generate")));
	EXPECT_TRUE(State->HasTypedField<EJson::Array>(TEXT("mint_watch")));
	ASSERT_TRUE(State->HasTypedField<EJson::Object>(TEXT("queue")));
	// Compared as serialized text, so the block and queue_list have to stay identical in every
	// field.
	EXPECT_EQ(JsonText(State->GetObjectField(TEXT("queue"))), JsonText(Ok(TEXT("queue_list"))));
}

TEST_F(FGenerateRegistrationTest, ASecondRegistrationAddsNothingAndTheWatcherRunsOnlyInTheEditor)
{
	EXPECT_TRUE(TeskuGenerate::IsMintWatcherBound()) << "the headless editor is an editor";
	// Boot sets this hook and the notifier to null before registering, so finding them set shows
	// that registration did it.
	EXPECT_TRUE(FTeskuGenerateService::Get().ImportHook);
	EXPECT_TRUE(FTeskuMintWatcher::Get().Notifier);
	const int32 Count = FTeskuCommandRegistry::Get().Num();
	// Cleared on purpose: the tool count alone would not show a second call that installs the hook
	// again.
	FTeskuGenerateService::Get().ImportHook = nullptr;
	FTeskuEditorCommands::RegisterGenerate();
	FTeskuEditorCommands::RegisterHistory();
	EXPECT_EQ(FTeskuCommandRegistry::Get().Num(), Count);
	EXPECT_FALSE(FTeskuGenerateService::Get().ImportHook) << "a second call does nothing at all";

	FCoreDelegates::OnPreExit.Broadcast();
	EXPECT_FALSE(TeskuGenerate::IsMintWatcherBound());
}

TEST_F(FGenerateRegistrationTest, ACommandletRegistersTheToolsButNeverStartsTheWatcher)
{
	// SetUp has already booted a headless editor and bound its watcher. That one must be let go
	// before the new boot, or the check below would see the old binding.
	FCoreDelegates::OnPreExit.Broadcast();
	UE::Editor::Shutdown();
	Boot(EEditorBootMode::Commandlet);
	EXPECT_FALSE(TeskuGenerate::IsMintWatcherBound());
	EXPECT_NE(FTeskuCommandRegistry::Get().Find(FName(TEXT("set_settings"))), nullptr);
	// The hook does not depend on the watcher: it is installed in a commandlet as well.
	EXPECT_TRUE(FTeskuGenerateService::Get().ImportHook);
}
