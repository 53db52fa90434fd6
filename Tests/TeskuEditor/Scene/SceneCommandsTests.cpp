// The scene_assets commands: what agents read of them, and what the remote connection may run.
#include "Commands/TeskuCommand.h"
#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuPolicy.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "TeskuEditorCommands.h"
#include "TeskuTestHelpers.h"
#include "gtest/gtest.h"

// Checks the scene commands from two sides without running one. The first test registers them and
// reads back the flags, parameter schemas and descriptions held in the registry; the second asks
// the policy directly what the remote scope may call. The registry is shared by the whole process,
// so it is emptied before and after each test, and a test that needs the commands registers them
// itself.
class FSceneCommandsTest : public ::testing::Test
{
protected:
	void SetUp() override { FTeskuCommandRegistry::Get().Reset(); }
	void TearDown() override { FTeskuCommandRegistry::Get().Reset(); }

	// Returns the schema of one parameter, found under properties by its name; the tests read
	// limits and descriptions from it.
	static TSharedPtr<FJsonObject> Prop(const FTeskuCommand& Command, const TCHAR* Key)
	{
		return Command.Params->GetObjectField(TEXT("properties"))->GetObjectField(Key);
	}
};

TEST_F(FSceneCommandsTest, RegistersTheThreeCommandsOnce)
{
	FTeskuEditorCommands::RegisterScenes();
	const int32 Count = FTeskuCommandRegistry::Get().Num();
	FTeskuEditorCommands::RegisterScenes();
	// A second registration must replace or skip what is there. The total itself is not pinned,
	// only that it does not grow.
	EXPECT_EQ(FTeskuCommandRegistry::Get().Num(), Count);

	// One row for each command. Required is compared as an array, so the order in the schema
	// counts too, and only the opening words of a description are fixed.
	const struct
	{
		const TCHAR* Name;
		bool bLocalOnly;
		TArray<FString> Required;
		const TCHAR* DescriptionStart;
	} Cases[] = {
		{TEXT("scene_reference"), true, {TEXT("label"), TEXT("crop_path"), TEXT("prompt"), TEXT("row")}, TEXT("Make the reference image of ONE object")},
		{TEXT("scene_mesh"), true, {TEXT("generation_node_id"), TEXT("image_asset_id"), TEXT("label"), TEXT("row")}, TEXT("Make the 3D asset of one")},
		{TEXT("import_scene_asset"), false, {TEXT("pbr_asset_id"), TEXT("name"), TEXT("collection")}, TEXT("Import one scene asset (pbr_asset_id)")},
	};
	for (const auto& Case : Cases)
	{
		const FTeskuCommand* Command = FTeskuCommandRegistry::Get().Find(FName(Case.Name));
		// Stops the test here, because the pointer is dereferenced in the lines that follow.
		ASSERT_NE(Command, nullptr) << Utf8(Case.Name);
		EXPECT_EQ(Command->Group, TEXT("scene_assets"));
		EXPECT_TRUE(Command->bMainThread);
		EXPECT_TRUE(Command->bReturnsJob);
		EXPECT_FALSE(Command->bUndoable);
		EXPECT_FALSE(Command->Example.IsValid());
		EXPECT_EQ(Command->bLocalOnly, Case.bLocalOnly);
		EXPECT_TRUE(Command->Description.StartsWith(Case.DescriptionStart, ESearchCase::CaseSensitive));
		EXPECT_FALSE(Command->Params->GetBoolField(TEXT("additionalProperties")));
		TArray<FString> Required;
		Command->Params->TryGetStringArrayField(TEXT("required"), Required);
		EXPECT_EQ(Required, Case.Required);
	}

	const FTeskuCommand& Reference = *FTeskuCommandRegistry::Get().Find(FName(TEXT("scene_reference")));
	EXPECT_EQ(Prop(Reference, TEXT("prompt"))->GetNumberField(TEXT("maxLength")), 16000);
	// The same upper limit that the framing keeps: 0.5 is accepted there and 0.51 is refused.
	EXPECT_EQ(Prop(Reference, TEXT("margin"))->GetNumberField(TEXT("maximum")), 0.5);
	EXPECT_FALSE(Prop(Reference, TEXT("label"))->HasField(TEXT("description")));
	const FTeskuCommand& Import = *FTeskuCommandRegistry::Get().Find(FName(TEXT("import_scene_asset")));
	EXPECT_EQ(Prop(Import, TEXT("folder"))->GetStringField(TEXT("description")), TEXT("Outliner folder (default: the collection)."));
	EXPECT_EQ(Prop(Import, TEXT("copies"))->GetNumberField(TEXT("maximum")), 100);
}

TEST_F(FSceneCommandsTest, RemotelyOnlyTheImportRunsAndItsFolderIsChecked)
{
	// A null Folder leaves the field out entirely, which is the case of a caller who does not name
	// a folder.
	auto Params = [](const TCHAR* Folder)
	{
		const TSharedPtr<FJsonObject> Object = MakeShared<FJsonObject>();
		Object->SetStringField(TEXT("pbr_asset_id"), TEXT("a1"));
		Object->SetStringField(TEXT("name"), TEXT("Chair"));
		Object->SetStringField(TEXT("collection"), TEXT("Chairs"));
		if (Folder) { Object->SetStringField(TEXT("folder"), Folder); }
		return Object;
	};
	// Nothing has been registered in this test, so the refusal comes from the policy by name. The
	// parameters are empty, yet the code is not_allowed_remotely: the command is refused before
	// missing parameters matter.
	for (const TCHAR* Generator : {TEXT("scene_reference"), TEXT("scene_mesh")})
	{
		TValueOrError<void, FTeskuError> Checked = FTeskuPolicy::Check(ETeskuScope::Remote, FName(Generator), MakeShared<FJsonObject>());
		ASSERT_TRUE(Checked.HasError()) << Utf8(Generator);
		EXPECT_EQ(Checked.GetError().Code, TEXT("not_allowed_remotely"));
	}
	EXPECT_TRUE(FTeskuPolicy::Check(ETeskuScope::Remote, FName(TEXT("import_scene_asset")), Params(TEXT("Props/Chairs"))).HasValue());
	EXPECT_TRUE(FTeskuPolicy::Check(ETeskuScope::Remote, FName(TEXT("import_scene_asset")), Params(nullptr)).HasValue());
	// The first .. leads from Props back to the root and the second one above it, so the path is
	// refused although it begins with a valid folder.
	TValueOrError<void, FTeskuError> Escaping = FTeskuPolicy::Check(ETeskuScope::Remote, FName(TEXT("import_scene_asset")), Params(TEXT("Props/../..")));
	ASSERT_TRUE(Escaping.HasError());
	EXPECT_EQ(Escaping.GetError().Message, TEXT("folder must be an Outliner or content folder such as Props/Kitchen or /Game/Tesku."));
}
