// The agent-changeable settings: the listing, each coercion's reason, all-or-nothing changes and
// where the values are kept.
#include <cmath>
#include <limits>
#include <gtest/gtest.h>
#include "Commands/CommandTestHelpers.h"
#include "Commands/TeskuSettingsTable.h"
#include "CoreCommandTestSupport.h"
#include "Dom/JsonValue.h"
#include "Settings/TeskuTestEnvironment.h"

namespace
{
	// The order counts: the list is compared as a whole vector with both All() and the keys of
	// Values(). A new setting has to be added here in its registered place, and the count of 20 in
	// the Describe test changed with it.
	const std::vector<std::string> DefaultNames = {"generate_prompt", "generate_model", "generate_polygon_count", "generate_texture",
		"generate_wait_for_mint", "import_spawn", "import_set_ground", "import_keep_parts", "import_auto_save", "import_nanite_triangle_threshold",
		"import_generate_lightmap_uvs", "import_max_texture_size", "import_pack_orm", "import_create_physical_materials", "import_merge_looks",
		"import_gameplay_tags", "ui_show_credits", "import_collision", "import_hollow_density_factor", "import_physical_material_class"};

	// Gives success a text of its own, so a table of cases can compare accepted and refused
	// changes in one way, and a failure message can print the answer without first asking whether
	// it holds an error.
	std::string ErrorOf(const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>& Answer)
	{
		return Answer.HasError() ? Utf8(Answer.GetError().Message) : std::string("<applied>");
	}

	// A refused change is a non-fatal failure here, and the empty object returned then keeps
	// callers from following a null pointer. Success only means that SetValues gave a value:
	// settings that passed their checks but could not be saved still come back this way, listed
	// under "failed".
	TSharedPtr<FJsonObject> Applied(const char* Values)
	{
		TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer = FTeskuSettingsTable::SetValues(JsonObject(Values));
		EXPECT_TRUE(Answer.HasValue()) << Values << ": " << ErrorOf(Answer);
		return Answer.HasValue() ? Answer.GetValue() : MakeShared<FJsonObject>();
	}

	// Gives the current value as JSON text, so strings keep their quotes: a test expects "convex"
	// with quotes but true and 2048 without. Values() is asked again on each call, so a change
	// made just before is seen.
	std::string Value(const TCHAR* Name)
	{
		const TSharedPtr<FJsonValue> Found = FTeskuSettingsTable::Values()->TryGetField(Name);
		if (!Found.IsValid())
		{
			return "<missing>";
		}
		TSharedPtr<FJsonObject> Holder = MakeShared<FJsonObject>();
		Holder->SetField(TEXT("v"), Found);
		const std::string Text = Condensed(Holder);
		// Strips the wrapper put on above: {"v":true} has 10 characters, so 4 are taken from
		// position 5, which leaves true. This relies on Condensed writing no spaces.
		return Text.substr(5, Text.size() - 6);
	}
}

class FTeskuSettingsTableTest : public FTeskuTest
{
protected:
	// Registration comes before the first change, since SetValues refuses names it does not know.
	// import_spawn is not reset here, so the tests that check it set it first.
	void SetUp() override
	{
		FTeskuTest::SetUp();
		FTeskuSettingsTable::RegisterDefaults();
		// The Create options live in one process-wide service; start each test from the defaults.
		Applied(R"({"generate_model":"hunyuan_3d_3_1","generate_prompt":"","generate_wait_for_mint":false})");
		// Sent after the model is in place. "none" clears any stored texture option, so a choice
		// made by an earlier test does not show up under this test's model.
		ASSERT_TRUE(FTeskuSettingsTable::SetValues(JsonObject(R"({"generate_polygon_count":500000,"generate_texture":"none"})")).HasValue());
	}
};

TEST_F(FTeskuSettingsTableTest, RegisterDefaultsTwiceLeavesTheTwentySettingsInOrder)
{
	// SetUp has already registered once, so this is the second time. Entries added twice would
	// make the list longer than the expected names.
	FTeskuSettingsTable::RegisterDefaults();
	std::vector<std::string> Names;
	for (const FTeskuSettingDef& Def : FTeskuSettingsTable::All())
	{
		Names.push_back(Utf8(Def.Name));
	}
	EXPECT_EQ(Names, DefaultNames);
	EXPECT_EQ(Keys(FTeskuSettingsTable::Values()), DefaultNames);
	// Lookup ignores case, which is what lets a caller write Generate_Model in a later test.
	EXPECT_NE(FTeskuSettingsTable::Find(TEXT("GENERATE_MODEL")), nullptr);
	EXPECT_EQ(FTeskuSettingsTable::Find(TEXT("nope")), nullptr);
}

TEST_F(FTeskuSettingsTableTest, DescribeCarriesChoicesForEnumsAndRangesForNumbers)
{
	const TArray<TSharedPtr<FJsonValue>> Described = FTeskuSettingsTable::Describe();
	ASSERT_EQ(Described.Num(), 20);
	// An unknown name gives an empty object, so a missing entry shows up as a failed comparison of
	// keys and not as a null pointer.
	auto Entry = [&Described](const char* Name) -> TSharedPtr<FJsonObject>
	{
		for (const TSharedPtr<FJsonValue>& Each : Described)
		{
			if (Utf8(Each->AsObject()->GetStringField(TEXT("name"))) == Name)
			{
				return Each->AsObject();
			}
		}
		return MakeShared<FJsonObject>();
	};
	EXPECT_EQ(Keys(Entry("generate_prompt")), (std::vector<std::string>{"name", "type", "label", "description", "group", "value"}));
	EXPECT_EQ(Keys(Entry("generate_texture")), (std::vector<std::string>{"name", "type", "label", "description", "group", "value", "choices"}));
	// The six choices match in number the list that the refusal message for generate_texture
	// spells out.
	EXPECT_EQ(Entry("generate_texture")->GetArrayField(TEXT("choices")).Num(), 6);
	// Binding a reference is fine although Entry returns a temporary pointer, because Described
	// still holds the object that owns the array.
	const TArray<TSharedPtr<FJsonValue>>& Models = Entry("generate_model")->GetArrayField(TEXT("choices"));
	ASSERT_GE(Models.Num(), 1);
	EXPECT_EQ(Utf8(Models[0]->AsString()), "hunyuan_3d_3_1");
	// The limits are added only where they mean something: a number carries min and max and no
	// choices, an enum carries choices and no limits, and text carries neither.
	EXPECT_EQ(Keys(Entry("generate_polygon_count")), (std::vector<std::string>{"name", "type", "label", "description", "group", "value", "min", "max"}));
	EXPECT_EQ(Entry("generate_polygon_count")->GetNumberField(TEXT("max")), 10000000);
	EXPECT_EQ(Entry("import_hollow_density_factor")->GetNumberField(TEXT("max")), 1);
	const TSharedPtr<FJsonObject> Credits = Entry("ui_show_credits");
	EXPECT_EQ(Utf8(Credits->GetStringField(TEXT("group"))), "interface");
	EXPECT_EQ(Utf8(Credits->GetStringField(TEXT("label"))), "Show credits in the Tesku tab");
	EXPECT_TRUE(Credits->GetBoolField(TEXT("value")));
}

TEST_F(FTeskuSettingsTableTest, EachRefusalNamesItsReason)
{
	// A null Error means the change must be accepted. Each case names a single setting, so the
	// accepted ones, which really do change the table, have no effect on the cases after them.
	struct FCase
	{
		const char* Values;
		const char* Error;
	};
	// Both sides of the limits are tried: 10000000 polygons pass and 0 do not, 16384 is the top
	// for the texture size so 16385 fails, and the density factor takes 0 and 1 themselves.
	// Nothing is converted between types: "5000" is not a number, and neither "true" nor 1 is a
	// boolean.
	const FCase Cases[] = {
		{R"({"generate_polygon_count":0})", "Setting 'generate_polygon_count' must be between 1 and 10000000."},
		{R"({"generate_polygon_count":2.5})", "Setting 'generate_polygon_count' must be a whole number."},
		{R"({"generate_polygon_count":"5000"})", "Setting 'generate_polygon_count' must be a number."},
		{R"({"generate_polygon_count":10000000})", nullptr},
		{R"({"import_hollow_density_factor":0})", nullptr},
		{R"({"import_hollow_density_factor":0.35})", nullptr},
		{R"({"import_hollow_density_factor":1})", nullptr},
		{R"({"import_hollow_density_factor":1.5})", "Setting 'import_hollow_density_factor' must be between 0 and 1."},
		{R"({"import_max_texture_size":16385})", "Setting 'import_max_texture_size' must be between 0 and 16384."},
		{R"({"import_max_texture_size":0})", nullptr},
		{R"({"generate_texture":3})", "Setting 'generate_texture' must be one of [none, 2k, 4k, 8k, standard, detailed]."},
		{R"({"generate_texture":"16k"})", "Setting 'generate_texture' must be one of [none, 2k, 4k, 8k, standard, detailed]."},
		{R"({"import_spawn":"true"})", "Setting 'import_spawn' must be true or false."},
		{R"({"import_spawn":1})", "Setting 'import_spawn' must be true or false."},
		{R"({"import_spawn":null})", "Setting 'import_spawn' must be true or false."},
		{R"({"generate_prompt":5})", "Setting 'generate_prompt' must be text."},
		{R"({"import_collision":"sphere"})", "Setting 'import_collision' must be one of [usd_then_convex, convex, none]."},
		{R"({"nope":1})", "Unknown setting: nope"},
	};
	for (const FCase& Case : Cases)
	{
		const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer = FTeskuSettingsTable::SetValues(JsonObject(Case.Values));
		EXPECT_EQ(ErrorOf(Answer), Case.Error ? Case.Error : "<applied>") << Case.Values;
		if (Answer.HasError())
		{
			EXPECT_EQ(Utf8(Answer.GetError().Code), "invalid_setting");
			// All refusals share one code and kind and differ in their message only. The status
			// stays 0 because no HTTP answer lies behind them.
			EXPECT_EQ(Answer.GetError().Kind, ETeskuErrorKind::Service);
			EXPECT_EQ(Answer.GetError().Status, 0);
		}
	}
}

// Calls Coerce directly, since these values can't be written in JSON text and so would not come
// through JsonObject.
TEST_F(FTeskuSettingsTableTest, CoerceRefusesWhatNoJsonParserMakes)
{
	const FTeskuSettingDef& Polygons = *FTeskuSettingsTable::Find(TEXT("generate_polygon_count"));
	const FTeskuSettingDef& Hollow = *FTeskuSettingsTable::Find(TEXT("import_hollow_density_factor"));
	// A missing value has its own reason. It is not the same as a JSON null, which import_spawn
	// refuses above as not being true or false.
	EXPECT_EQ(Utf8(FTeskuSettingsTable::Coerce(Polygons, nullptr).GetError().Message), "Setting 'generate_polygon_count' needs a value.");
	// A value that is not a number passes every comparison, so it must be refused as no number.
	for (const double Odd : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
	{
		EXPECT_EQ(Utf8(FTeskuSettingsTable::Coerce(Hollow, MakeShared<FJsonValueNumber>(Odd)).GetError().Message),
			"Setting 'import_hollow_density_factor' must be a number.");
	}
	// Built by hand and not registered, to reach the branch for a type that Coerce does not know.
	// Such a setting is refused whatever its value.
	FTeskuSettingDef Colour;
	Colour.Name = TEXT("ui_colour");
	Colour.Type = TEXT("colour");
	EXPECT_EQ(Utf8(FTeskuSettingsTable::Coerce(Colour, MakeShared<FJsonValueString>(TEXT("red"))).GetError().Message), "Setting 'ui_colour' can't be changed.");
	// Model names pass through with the caller's spelling; Coerce does not turn them to lower
	// case.
	const TSharedPtr<FJsonValue> Kept = FTeskuSettingsTable::Coerce(*FTeskuSettingsTable::Find(TEXT("generate_model")), MakeShared<FJsonValueString>(TEXT("MESHY_6"))).GetValue();
	EXPECT_EQ(Utf8(Kept->AsString()), "MESHY_6");
}

TEST_F(FTeskuSettingsTableTest, AChangeIsAllOrNothing)
{
	Applied(R"({"import_spawn":true})");
	// The valid change is written first in both texts, so a table that applied values as it read
	// them would already have turned import_spawn off before meeting the bad one. The two texts
	// cover an unknown name and a value out of range.
	for (const char* Values : {R"({"import_spawn":false,"nope":1})", R"({"import_spawn":false,"generate_polygon_count":0})"})
	{
		EXPECT_TRUE(FTeskuSettingsTable::SetValues(JsonObject(Values)).HasError()) << Values;
		EXPECT_EQ(Value(TEXT("import_spawn")), "true") << Values;
	}
	EXPECT_EQ(ErrorOf(FTeskuSettingsTable::SetValues(JsonObject(R"({"import_spawn":false,"nope":1})"))), "Unknown setting: nope");
}

TEST_F(FTeskuSettingsTableTest, AppliedNamesAreSortedAsTheCallerWroteThem)
{
	// The names are given in reverse of the expected order, so the sorted list can't come from the
	// input order. The odd capitals must come back as written in "applied", while the value lands
	// in generate_model.
	const TSharedPtr<FJsonObject> Answer = Applied(R"({"import_spawn":false,"generate_prompt":"a red chair","Generate_Model":"meshy_6"})");
	EXPECT_EQ(Keys(Answer), (std::vector<std::string>{"applied", "settings"}));
	// The answer carries the whole table as it stands after the change, not just the settings that
	// were sent.
	EXPECT_EQ(Condensed(Answer->GetObjectField(TEXT("settings"))), Condensed(FTeskuSettingsTable::Values()));
	std::vector<std::string> Names;
	for (const TSharedPtr<FJsonValue>& Name : Answer->GetArrayField(TEXT("applied")))
	{
		Names.push_back(Utf8(Name->AsString()));
	}
	EXPECT_EQ(Names, (std::vector<std::string>{"Generate_Model", "generate_prompt", "import_spawn"}));
	EXPECT_EQ(Value(TEXT("generate_model")), R"("meshy_6")");
	EXPECT_EQ(Value(TEXT("generate_prompt")), R"("a red chair")");

	// Changing nothing is a success with an empty "applied" list, and a null object counts the
	// same as an empty one.
	const TSharedPtr<FJsonObject> Nothing = Applied("{}");
	EXPECT_TRUE(Nothing->GetArrayField(TEXT("applied")).IsEmpty());
	EXPECT_EQ(Keys(Nothing->GetObjectField(TEXT("settings"))), DefaultNames);
	EXPECT_TRUE(FTeskuSettingsTable::SetValues(nullptr).GetValue()->GetArrayField(TEXT("applied")).IsEmpty());
}

TEST_F(FTeskuSettingsTableTest, TextureOptionsPassAsGivenAndNoneStoresNoOption)
{
	Applied(R"({"generate_model":"meshy_6"})");
	// The option is matched without regard to case but stored as given, so "4K" reads back as
	// "4K".
	Applied(R"({"generate_texture":"4K"})");
	EXPECT_EQ(Value(TEXT("generate_texture")), R"("4K")");
	// No stored option: the model's own comes back.
	Applied(R"({"generate_texture":"NONE"})");
	EXPECT_EQ(Value(TEXT("generate_texture")), R"("4k")");
	Applied(R"({"generate_model":"hunyuan_3d_3_1"})");
	EXPECT_EQ(Value(TEXT("generate_texture")), R"("none")");
}

TEST_F(FTeskuSettingsTableTest, ChangingTheModelKeepsTheStoredCountAndTexture)
{
	Applied(R"({"generate_model":"meshy_6"})");
	Applied(R"({"generate_polygon_count":100000,"generate_texture":"8k"})");
	// The switch between models must not replace values the user has chosen: 100000 and "8k" were
	// stored under meshy_6 and have to be read back under meshy_7.
	Applied(R"({"generate_model":"meshy_7"})");
	EXPECT_EQ(Value(TEXT("generate_polygon_count")), "100000");
	EXPECT_EQ(Value(TEXT("generate_texture")), R"("8k")");
	EXPECT_EQ(Value(TEXT("generate_wait_for_mint")), "false");
	Applied(R"({"generate_wait_for_mint":true})");
	EXPECT_EQ(Value(TEXT("generate_wait_for_mint")), "true");
}

TEST_F(FTeskuSettingsTableTest, ProjectSettingsAreWrittenToTheProjectsConfig)
{
	// "Convex" is read back as "convex" because this setting is kept as an enum value and turned
	// into text again, unlike generate_texture, which keeps the caller's spelling.
	Applied(R"({"import_collision":"Convex","import_max_texture_size":2048,"import_spawn":false,"import_physical_material_class":"/Script/MyGame.MyPhysicalMaterial"})");
	EXPECT_EQ(UTeskuProjectSettings::Get().CollisionMode, ETeskuCollisionMode::Convex);
	EXPECT_EQ(Value(TEXT("import_collision")), R"("convex")");
	EXPECT_EQ(UTeskuProjectSettings::Get().MaxTextureSize, 2048);
	EXPECT_EQ(Value(TEXT("import_physical_material_class")), R"("/Script/MyGame.MyPhysicalMaterial")");
	// Reads the file itself, since the checks above would also pass if the values were changed in
	// memory only. The file uses the property names, such as bSpawnOnImport for import_spawn.
	const std::string Ini = ReadText(Project("Config/DefaultEditor.ini"));
	EXPECT_NE(Ini.find("MaxTextureSize=2048"), std::string::npos) << Ini;
	EXPECT_NE(Ini.find("bSpawnOnImport=False"), std::string::npos) << Ini;

	Applied(R"({"import_collision":"none"})");
	EXPECT_EQ(UTeskuProjectSettings::Get().CollisionMode, ETeskuCollisionMode::None);
	Applied(R"({"import_collision":"usd_then_convex"})");
	EXPECT_EQ(Value(TEXT("import_collision")), R"("usd_then_convex")");
}

TEST_F(FTeskuSettingsTableTest, AProjectSettingThatCannotBeSavedIsNotReportedApplied)
{
	// Starting from true makes a wrongly kept false visible, and saving it creates the config file
	// whose permissions are changed next.
	Applied(R"({"import_spawn":true})");
	const std::filesystem::path Ini = Project("Config/DefaultEditor.ini");
	ASSERT_TRUE(std::filesystem::exists(Ini));
	std::filesystem::permissions(Ini, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);

	// One setting that needs the file and one that does not. A failed save does not undo the other
	// change, unlike a refused value, which stops the whole call.
	const TSharedPtr<FJsonObject> Answer = Applied(R"({"import_spawn":false,"generate_prompt":"kept"})");
	// Made writable again before the first ASSERT, because a failing ASSERT leaves the test at
	// once and the file would stay read-only.
	std::filesystem::permissions(Ini, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

	ASSERT_EQ(Answer->GetArrayField(TEXT("applied")).Num(), 1);
	EXPECT_EQ(Utf8(Answer->GetArrayField(TEXT("applied"))[0]->AsString()), "generate_prompt");
	const TArray<TSharedPtr<FJsonValue>>& Failed = Answer->GetArrayField(TEXT("failed"));
	ASSERT_EQ(Failed.Num(), 1);
	EXPECT_EQ(Utf8(Failed[0]->AsObject()->GetStringField(TEXT("name"))), "import_spawn");
	EXPECT_FALSE(Failed[0]->AsObject()->GetStringField(TEXT("message")).IsEmpty());
	// What is shown is what is kept.
	EXPECT_TRUE(UTeskuProjectSettings::Get().bSpawnOnImport);
	EXPECT_TRUE(Answer->GetObjectField(TEXT("settings"))->GetBoolField(TEXT("import_spawn")));
}

TEST_F(FTeskuSettingsTableTest, TheCreditDisplayIsAUserSetting)
{
	EXPECT_EQ(Value(TEXT("ui_show_credits")), "true");
	Applied(R"({"ui_show_credits":false})");
	// This value lives in the user's editor settings and is written to their ini, not to the
	// project's DefaultEditor.ini.
	EXPECT_FALSE(UTeskuSettings::GetChecked().bShowCreditsInHeader);
	EXPECT_NE(ReadText(EditorSettingsIni()).find("bShowCreditsInHeader=False"), std::string::npos);
}

TEST_F(FTeskuSettingsTableTest, ACreditDisplayThatCannotBeSavedIsNotReportedApplied)
{
	// A file where the user's editor settings folder should be: nothing can be written there.
	std::filesystem::remove_all(EditorSettingsIni().parent_path());
	WriteText(EditorSettingsIni().parent_path(), "not a folder");
	const TSharedPtr<FJsonObject> Answer = Applied(R"({"ui_show_credits":false})");
	// The blocking file is removed before the checks, so a failing ASSERT can't leave it in the
	// way of the folder.
	std::filesystem::remove(EditorSettingsIni().parent_path());

	EXPECT_TRUE(Answer->GetArrayField(TEXT("applied")).IsEmpty());
	ASSERT_EQ(Answer->GetArrayField(TEXT("failed")).Num(), 1);
	// The value in memory has to go back to true when the save fails, or the editor would show a
	// choice that is lost at the next start.
	EXPECT_TRUE(UTeskuSettings::GetChecked().bShowCreditsInHeader);
}
