// The save-to project and settings tools, and the history tools over the generation history.
#include "GenerateToolTest.h"

#include "History/TeskuHistory.h"
#include "Settings/TeskuProjectSettings.h"

namespace
{
	// Checks the tools that choose a save-to project, change settings and list history and style
	// presets, mostly by writing through one tool and reading back through another. The first
	// fixture adds nothing to its base. The history fixture points the shared history at a folder
	// inside the test project and writes its file by hand, so the listing tests know each entry
	// beforehand. Refused calls are followed by a comparison with the earlier state where a
	// partial change could otherwise go unseen.
	class FSaveToSettingsToolsTest : public FGenerateToolTest
	{
	};
}

TEST_F(FSaveToSettingsToolsTest, SaveToStartsUnchosenAndOnlyLoadedProjectsCanBeChosen)
{
	const TSharedPtr<FJsonObject> State = Ok(TEXT("save_to_state"));
	EXPECT_EQ(State->TryGetField(TEXT("save_to"))->Type, EJson::Null);
	// The fallback is the opposite of what is expected, so a reply without the field fails as
	// well.
	EXPECT_FALSE(FTeskuParams::Bool(State, TEXT("loaded"), true));

	// No project list has been loaded here, so a well-formed id is as unknown as an empty one, and
	// the empty one does not mean the default project.
	for (const char* Id : {R"({"project_id": "proj-1"})", R"({"project_id": ""})"})
	{
		const FTeskuEnvelope Envelope = Run(TEXT("set_save_project"), Id);
		EXPECT_EQ(Code(Envelope), "unknown_project") << Id;
		EXPECT_EQ(Message(Envelope), "That project isn't in your list. Refresh the list, or create a new project.");
	}

	// The word default is accepted in capitals and needs no loaded list.
	const TSharedPtr<FJsonObject> Default = Ok(TEXT("set_save_project"), R"({"project_id": "DEFAULT"})");
	EXPECT_EQ(Utf8(FTeskuParams::Str(Default, TEXT("name"), FString())), "Unreal 1");
	EXPECT_EQ(Utf8(FTeskuParams::Str(Default, TEXT("message"), FString())), "New creations go to \"Unreal 1\", your default project for Unreal.");
	EXPECT_TRUE(FTeskuParams::Bool(FTeskuParams::Obj(Ok(TEXT("save_to_state")), TEXT("save_to")), TEXT("default"), false));
}

TEST_F(FSaveToSettingsToolsTest, SetSettingsAppliesAllOrNothing)
{
	const TSharedPtr<FJsonObject> Before = FTeskuParams::Obj(Ok(TEXT("get_settings")), TEXT("settings"));
	const TSharedPtr<FJsonObject> Described = Ok(TEXT("describe_settings"));
	const TArray<TSharedPtr<FJsonValue>>& Rows = Described->GetArrayField(TEXT("settings"));
	// Equal counts, with each described name found among the values, tie the two tools to the same
	// settings; the assert comes first because the loop alone would miss a value that is not
	// described.
	ASSERT_EQ(Rows.Num(), Before->Values.Num());
	for (const TSharedPtr<FJsonValue>& Row : Rows) { EXPECT_TRUE(Before->HasField(Row->AsObject()->GetStringField(TEXT("name")))); }

	// A valid prompt travels with the bad entry in both calls, so applying the values one by one
	// would show in the comparison below. The first fails on an unknown name, the second on a
	// fraction for a whole number.
	const FTeskuEnvelope Unknown = Run(TEXT("set_settings"), R"({"values": {"generate_prompt": "a changed prompt", "no_such_setting": 1}})");
	EXPECT_EQ(Code(Unknown), "invalid_setting");
	const FTeskuEnvelope Fraction = Run(TEXT("set_settings"), R"({"values": {"generate_prompt": "a changed prompt", "generate_polygon_count": 2.5}})");
	EXPECT_EQ(Code(Fraction), "invalid_setting");
	EXPECT_EQ(JsonText(FTeskuParams::Obj(Ok(TEXT("get_settings")), TEXT("settings"))), JsonText(Before)) << "nothing applied";

	const TSharedPtr<FJsonObject> Applied =
		Ok(TEXT("set_settings"), R"({"values": {"generate_prompt": "a changed prompt", "generate_polygon_count": 20000, "generate_wait_for_mint": true}})");
	EXPECT_EQ(Applied->GetArrayField(TEXT("applied")).Num(), 3);
	const TSharedPtr<FJsonObject> After = FTeskuParams::Obj(Ok(TEXT("get_settings")), TEXT("settings"));
	EXPECT_EQ(Utf8(After->GetStringField(TEXT("generate_prompt"))), "a changed prompt");
	// The Create state must show the same prompt, not just the settings tool that stored it.
	EXPECT_EQ(Utf8(FTeskuParams::Str(Ok(TEXT("generate_state")), TEXT("prompt"), FString())), "a changed prompt");
	EXPECT_EQ(Code(Run(TEXT("set_settings"), R"({"values": 3})")), "invalid_params");
}

namespace
{
	// Starts each test from a history file of four entries and one saved prompt.
	class FHistoryToolsTest : public FGenerateToolTest
	{
	protected:
		void SetUp() override
		{
			FGenerateToolTest::SetUp();
			FTeskuHistory::Get().UseFolder(Project.Path() + TEXT("/History"));
			// Covers the awkward cases: a kind in different case, entries without a date, and a
			// kind the tool lists but does not accept as a filter.
			const std::string File = R"({"version": 1, "entries": [)"
				R"({"id": "r2", "kind": "retexture", "status": "succeeded", "look": "Rusty"},)"
				R"({"id": "i1", "kind": "generate_image", "status": "succeeded"},)"
				R"({"id": "r1", "kind": "Retexture", "status": "failed", "error": "no"},)"
				R"({"id": "x", "kind": "import_assets", "status": "succeeded"}],)"
				R"("prompts": {"create": ["an oak barrel"]}})";
			FFileHelper::SaveStringToFile(FString(UTF8_TO_TCHAR(File.c_str())), *FTeskuHistory::Get().FilePath());
		}

		void TearDown() override
		{
			// The history and the project settings are shared objects that outlive the test, so
			// the folder and the presets are put back here.
			FTeskuHistory::Get().UseFolder(FString());
			GetMutableDefault<UTeskuProjectSettings>()->StylePresets.Reset();
			FGenerateToolTest::TearDown();
		}

		// Keeps the reply's order, so comparing the ids checks the sorting too.
		static std::vector<std::string> Ids(const TSharedPtr<FJsonObject>& Reply)
		{
			std::vector<std::string> Out;
			for (const TSharedPtr<FJsonValue>& Entry : Reply->GetArrayField(TEXT("entries"))) { Out.push_back(Utf8(Entry->AsObject()->GetStringField(TEXT("id")))); }
			return Out;
		}
	};
}

TEST_F(FHistoryToolsTest, ListHistoryFiltersLimitsAndCounts)
{
	TSharedPtr<FJsonObject> Reply = Ok(TEXT("list_history"));
	EXPECT_EQ(Ids(Reply), (std::vector<std::string>{"r2", "i1", "r1", "x"})) << "what the file holds is listed as it is";
	EXPECT_FALSE(Reply->HasField(TEXT("prompts")));

	// The filter ignores case, so r2 and r1 both match: total is 2, counted before the limit cuts
	// the entries to 1.
	Reply = Ok(TEXT("list_history"), R"({"kind": "retexture", "limit": 1})");
	EXPECT_EQ(Ids(Reply), (std::vector<std::string>{"r2"}));
	EXPECT_EQ(Reply->GetNumberField(TEXT("total")), 2);
	// The file gives this entry no date, so it is written out as the zero FDateTime, the first day
	// of year 1.
	EXPECT_EQ(JsonText(Reply->GetArrayField(TEXT("entries"))[0]->AsObject()),
		R"({"id":"r2","kind":"retexture","when":"0001-01-01T00:00:00.000Z","status":"succeeded","look":"Rusty"})");

	Reply = Ok(TEXT("list_history"), R"({"prompts": true})");
	// A kind without saved prompts still gets an empty list.
	EXPECT_EQ(JsonText(FTeskuParams::Obj(Reply, TEXT("prompts"))), R"({"create":["an oak barrel"],"retexture":[]})");
	// A limit above 200 is refused, not lowered.
	EXPECT_EQ(Code(Run(TEXT("list_history"), R"({"limit": 201})")), "invalid_params");
	EXPECT_EQ(Code(Run(TEXT("list_history"), R"({"kind": "import_assets"})")), "invalid_params");
}

TEST_F(FHistoryToolsTest, ListStylePresetsSaysWhereEachComesFrom)
{
	FTeskuStylePreset House;
	House.Name = TEXT("House style");
	House.Text = TEXT("muted greens, soft daylight");
	FTeskuStylePreset Blank;
	Blank.Name = TEXT("Blank");
	// The preset without text is left out, so 8 built-in ones and House style make 9, with the
	// project's own last.
	GetMutableDefault<UTeskuProjectSettings>()->StylePresets = {Blank, House};
	const TSharedPtr<FJsonObject> Listed = Ok(TEXT("list_style_presets"));
	const TArray<TSharedPtr<FJsonValue>>& Presets = Listed->GetArrayField(TEXT("presets"));
	ASSERT_EQ(Presets.Num(), 9);
	for (int32 Index = 0; Index < 8; ++Index) { EXPECT_EQ(Utf8(Presets[Index]->AsObject()->GetStringField(TEXT("from"))), "tesku"); }
	EXPECT_EQ(JsonText(Presets[8]->AsObject()), R"({"name":"House style","text":"muted greens, soft daylight","from":"project"})");
	EXPECT_EQ(Utf8(Presets[0]->AsObject()->GetStringField(TEXT("name"))), "Photoreal");
}
