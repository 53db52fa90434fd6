// RegisterTexture: the sixteen commands with their groups and flags, once; the remote scope's
// rules for them; the two get_state blocks; and the history's view of the Retexture panel.
#include "Commands/TeskuCommand.h"
#include "Commands/TeskuCoreCommands.h"
#include "Commands/TeskuParams.h"
#include "Commands/TeskuPolicy.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "History/TeskuHistory.h"
#include "Jobs/TeskuJobManager.h"
#include "TeskuEditorCommands.h"
#include "TeskuTestHelpers.h"
#include "TextureCommandTest.h"
#include "Texture/TeskuRetextureRequest.h"
#include "Texture/TeskuTextureState.h"

namespace
{
	using FTextureRegistrationTest = FTextureCommandTest;

	// Walks the value depth first and stops at the first string that contains Root, at whatever
	// depth: a path inside an object inside an array is found. Field names are not searched, just
	// their values.
	bool HasLocalPath(const TSharedPtr<FJsonValue>& Value, const FString& Root)
	{
		// A missing value holds no path, which also ends the walk on null elements.
		if (!Value.IsValid()) { return false; }
		FString Text;
		if (Value->Type == EJson::String && Value->TryGetString(Text)) { return Text.Contains(Root); }
		if (Value->Type == EJson::Array)
		{
			for (const TSharedPtr<FJsonValue>& Element : Value->AsArray()) { if (HasLocalPath(Element, Root)) { return true; } }
		}
		if (Value->Type == EJson::Object)
		{
			for (const auto& Field : Value->AsObject()->Values) { if (HasLocalPath(Field.Value, Root)) { return true; } }
		}
		return false;
	}
}

// Compares the registry with a table written by hand, so a change to a command's group or flags
// has to be made here as well, and a new texture command needs a row to be covered.
TEST_F(FTextureRegistrationTest, RegistersEachCommandOnceWithItsGroupAndFlags)
{
	struct FRow
	{
		const TCHAR* Name;
		const char* Group;
		bool bReturnsJob;
		bool bUndoable;
	};
	const FRow Rows[] = {
		{TEXT("export_glb"), "retexture", false, false},
		{TEXT("retexture_state"), "retexture", false, false},
		{TEXT("assembly_state"), "retexture", false, false},
		{TEXT("reset_look"), "retexture", false, true},
		{TEXT("group_as_asset"), "retexture", false, true},
		{TEXT("prepare_assembly"), "retexture", true, true},
		{TEXT("retexture"), "retexture", true, true},
		{TEXT("pbr_state"), "auto_pbr", false, false},
		{TEXT("pbr_add"), "auto_pbr", false, true},
		{TEXT("pbr_remove"), "auto_pbr", false, true},
		{TEXT("pbr_clear"), "auto_pbr", false, true},
		{TEXT("pbr_reset"), "auto_pbr", false, true},
		{TEXT("pbr_generate"), "auto_pbr", true, true},
		{TEXT("library_material"), "auto_pbr", true, true},
		{TEXT("capture_reference"), "scene_input", true, false},
		{TEXT("image_material"), "scene_input", true, true},
	};
	// SetUp has already registered the commands, so this count includes them and the next call is
	// a true second registration.
	const int32 Before = FTeskuCommandRegistry::Get().Num();
	FTeskuEditorCommands::RegisterTexture();
	EXPECT_EQ(FTeskuCommandRegistry::Get().Num(), Before) << "a second registration adds nothing";
	for (const FRow& Row : Rows)
	{
		const FTeskuCommand* Command = FTeskuCommandRegistry::Get().Find(FName(Row.Name));
		// Stops the test here, because the checks below read through the pointer.
		ASSERT_NE(Command, nullptr) << Utf8(Row.Name);
		EXPECT_EQ(Utf8(Command->Group), Row.Group) << Utf8(Row.Name);
		EXPECT_EQ(Command->bReturnsJob, Row.bReturnsJob) << Utf8(Row.Name);
		EXPECT_EQ(Command->bUndoable, Row.bUndoable) << Utf8(Row.Name);
		EXPECT_TRUE(Command->bMainThread) << Utf8(Row.Name);
		EXPECT_FALSE(Command->bLocalOnly) << Utf8(Row.Name);
		EXPECT_FALSE(Command->Description.IsEmpty()) << Utf8(Row.Name);
		// Only the file writer stays on this computer's side of the agent connection.
		EXPECT_EQ(FTeskuPolicy::IsRemoteAllowed(FName(Row.Name)), FString(Row.Name) != TEXT("export_glb")) << Utf8(Row.Name);
	}
	// Not tested for null again, since the loop has already found this name. Just the two ends of
	// the description are fixed, which leaves the wording between them free.
	const FTeskuCommand* Retexture = FTeskuCommandRegistry::Get().Find(FName(TEXT("retexture")));
	EXPECT_TRUE(Retexture->Description.StartsWith(TEXT("Give a mesh (object_name, or the selection) a new look")));
	EXPECT_TRUE(Retexture->Description.EndsWith(TEXT("given, it also becomes the panel's choice.")));
}

// Goes through the ways a local file could reach a remote caller: a path given as a parameter, a
// name that leads to another folder, a file picked earlier in the panel, and paths inside a state
// reply.
TEST_F(FTextureRegistrationTest, TheRemoteScopeNeverReachesLocalFiles)
{
	PlaceBox(TEXT("/Game/Props/SM_Mug"), TEXT("Mug"));
	// The files really exist, so a remote run that leaves them out does so because of its scope
	// and not because they are missing.
	const FString Picked = WriteFile(TEXT("pick.png"), 64);
	const FString Reference = WriteFile(TEXT("reference.png"), 64);
	FTeskuTextureState& State = FTeskuTextureState::Get();
	// The pick is kept in two places: retexture is checked against the one in the Retexture
	// options, pbr_generate against the one on the state itself.
	State.Retexture.ConditionImagePath = Picked;
	State.Retexture.ReferencePath = Reference;
	State.ConditionImagePath = Picked;

	// rfind with position 0 matches just at the start of the text and returns 0 there, so this
	// checks the error code and leaves the message free.
	EXPECT_EQ(Failure(Run(TEXT("export_glb"), R"({"object_name": "Mug"})", ETeskuScope::Remote)).rfind("not_allowed_remotely", 0), 0u);
	EXPECT_EQ(Failure(Run(TEXT("retexture"), R"({"object_name": "Mug", "reference_path": "/tmp/x.png"})", ETeskuScope::Remote)).rfind("not_allowed_remotely", 0), 0u);
	EXPECT_EQ(Failure(Run(TEXT("image_material"), R"({"filepath": "/tmp/x.png"})", ETeskuScope::Remote)).rfind("not_allowed_remotely", 0), 0u);
	EXPECT_EQ(Failure(Run(TEXT("retexture"), R"({"object_name": "Mug", "condition_image_path": "/tmp/x.png"})", ETeskuScope::Remote)).rfind("not_allowed_remotely", 0), 0u);

	// A name can act as a path too: "../../Config" climbs out of its folder and "a/b" enters
	// another. The whole message is compared here because it has to say which parameter was
	// refused.
	EXPECT_EQ(Failure(Run(TEXT("retexture"), R"({"object_name": "Mug", "look_name": "../../Config"})", ETeskuScope::Remote)),
		"not_allowed_remotely: look_name must be a plain file name.");
	EXPECT_EQ(Failure(Run(TEXT("retexture"), R"({"object_name": "Mug", "name": "a/b"})", ETeskuScope::Remote)), "not_allowed_remotely: name must be a plain file name.");

	// Without a condition image id, a remote run uses neither the panel's pick nor its reference.
	const FTeskuEnvelope Remote = Run(TEXT("retexture"), R"({"object_name": "Mug", "prompt": "brass"})", ETeskuScope::Remote);
	ASSERT_TRUE(Remote.Ok()) << Utf8(Remote.ToString(false));
	// The double records its input on the job's thread, so the job must have ended before Seen is
	// read.
	DrainJobs();
	// Exactly one also shows that none of the refused calls above started a retexture job.
	ASSERT_EQ(Seen().Retextures.Num(), 1);
	EXPECT_FALSE(Seen().Retextures[0]->ConditionPick.IsSet());
	EXPECT_TRUE(Seen().Retextures[0]->ReferencePath.IsEmpty());
	// Queued in the local scope to give the remote pbr_generate something to work on.
	Ok(TEXT("pbr_add"), R"({"names": ["Mug"]})");
	ASSERT_TRUE(Run(TEXT("pbr_generate"), "{}", ETeskuScope::Remote).Ok());
	DrainJobs();
	ASSERT_EQ(Seen().PbrRuns.Num(), 1);
	EXPECT_FALSE(Seen().PbrRuns[0].Condition.IsSet());
	// The remote run has to pass over the pick without clearing it, since the panel still shows
	// it.
	EXPECT_EQ(Utf8(State.ConditionImagePath), Utf8(Picked)) << "the panel's pick stays";

	// What a remote caller reads carries no path of this computer.
	const FString Root = Project.Path();
	for (const TCHAR* Command : {TEXT("retexture_state"), TEXT("pbr_state")})
	{
		// The paths set at the top are still in the state at this point, so a reply without them
		// means they were held back.
		const FTeskuEnvelope Read = Run(Command, R"({})", ETeskuScope::Remote);
		ASSERT_TRUE(Read.Ok()) << Utf8(Command);
		EXPECT_FALSE(HasLocalPath(MakeShared<FJsonValueObject>(Read.Body), Root)) << Utf8(Command) << ": " << Utf8(Read.ToString(false));
	}
	// The counterpart of the loop above: the same search must find a path in the local reply.
	// Otherwise the remote check could pass merely because there was no path to find.
	const FTeskuEnvelope LocalRead = Run(TEXT("retexture_state"));
	EXPECT_TRUE(HasLocalPath(MakeShared<FJsonValueObject>(LocalRead.Body), Root)) << "the local panel sees its own files";
}

// Checks that the texture commands' registration also connects them to the shared state reply and
// to the history, which reads the panel through function members.
TEST_F(FTextureRegistrationTest, GetStateCarriesBothBlocksAndTheHistoryReadsThePanel)
{
	// The mug is placed but not selected, which is why the blocker below asks for a selection.
	PlaceBox(TEXT("/Game/Props/SM_Mug"), TEXT("Mug"));
	const TSharedPtr<FJsonObject> State = FTeskuCoreCommands::BuildState();
	const TSharedPtr<FJsonObject> AutoPbr = FTeskuParams::Obj(State, TEXT("auto_pbr"));
	ASSERT_TRUE(AutoPbr.IsValid());
	EXPECT_TRUE(AutoPbr->HasField(TEXT("queue")));
	const TSharedPtr<FJsonObject> Retexture = FTeskuParams::Obj(State, TEXT("retexture"));
	ASSERT_TRUE(Retexture.IsValid());
	EXPECT_EQ(Utf8(FTeskuParams::Str(Retexture, TEXT("blocker"), FString())), "Select a mesh object to retexture.");

	// Written straight into the state and not saved, so the history has to read the live value.
	FTeskuTextureState::Get().Retexture.Prompt = TEXT("weathered bronze");
	// Calling an unbound function would assert, so the binding is checked first and a missing one
	// fails as a plain test.
	ASSERT_TRUE((bool)FTeskuHistory::Get().RetexturePrompt);
	EXPECT_EQ(Utf8(FTeskuHistory::Get().RetexturePrompt()), "weathered bronze");
	ASSERT_TRUE((bool)FTeskuHistory::Get().RetextureCost);
	// Minus one marks an unknown price and keeps it apart from a cost of zero.
	EXPECT_EQ(FTeskuHistory::Get().RetextureCost(TEXT("multiview")), -1) << "no prices fetched";
}
