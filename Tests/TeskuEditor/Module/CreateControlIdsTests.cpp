// The Create page's control ids: every acting control names a command the started editor has, no id
// is both an action and an input, and a settings control does what set_settings does.
#include "EditorModuleTest.h"

#include <string>
#include "Dom/JsonValue.h"
#include "Services/TeskuGenerateService.h"
#include "UI/Create/STeskuCreate.h"

// Checks the Create page's static id tables and its settings path against a booted headless
// editor. Start comes first in both tests, because the fixture empties the command registry and
// loading the module fills it again. The first test looks the ids up in that registry; the second
// carries a control's value through SettingParams into RunAction and reads it back from the
// generate service. That service is a singleton, so the second test resets it before and after.
TEST_F(FEditorModuleTest, EveryCreateControlRunsACommandTheStartedEditorHas)
{
	Start(EEditorBootMode::HeadlessEditor);
	const FTeskuUiActions& Actions = STeskuCreate::UiActions();
	// The loops below would pass on empty tables, so the exact sizes are pinned first. Adding or
	// removing a control means changing these numbers too.
	EXPECT_EQ(Actions.Num(), 18);
	EXPECT_EQ(STeskuCreate::UiInputs().Num(), 17);
	for (const TPair<FString, FString>& Action : Actions)
	{
		EXPECT_TRUE(FTeskuCommandRegistry::Get().Find(FName(*Action.Value)) != nullptr) << Utf8(Action.Key) << " runs " << Utf8(Action.Value);
	}
	for (const FString& Input : STeskuCreate::UiInputs())
	{
		EXPECT_FALSE(Actions.Contains(Input)) << Utf8(Input) << " is both an input and an action";
	}
	// An id without an action still answers with an envelope that has a body and an error code,
	// even when the parameters are null.
	EXPECT_EQ(Utf8(STeskuCreate::RunAction(TEXT("Create.Nothing"), nullptr).Body->GetObjectField(TEXT("error"))->GetStringField(TEXT("code"))),
		"unknown_command");
}

TEST_F(FEditorModuleTest, TheSettingsControlsSendWhatSetSettingsTakes)
{
	Start(EEditorBootMode::HeadlessEditor);
	FTeskuGenerateService& Generate = FTeskuGenerateService::Get();
	Generate.Reset();
	const TSharedPtr<FJsonObject> Params = STeskuCreate::SettingParams(TEXT("Create.WaitForMint"), MakeShared<FJsonValueBoolean>(true));
	ASSERT_TRUE(Params.IsValid());
	FString Text;
	// The condensed policy writes no spaces or line breaks, which lets the whole object be
	// compared as one string.
	FJsonSerializer::Serialize(Params.ToSharedRef(), TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text));
	EXPECT_EQ(Utf8(Text), R"({"values":{"generate_wait_for_mint":true}})");
	const FTeskuEnvelope Pressed = STeskuCreate::RunAction(TEXT("Create.WaitForMint"), Params);
	ASSERT_TRUE(Pressed.Ok()) << Utf8(Pressed.ToString(false));
	EXPECT_TRUE(Generate.GetState().bWaitForMint);

	struct FCase
	{
		const TCHAR* Control;
		TSharedPtr<FJsonValue> Value;
		const char* Key;
	};
	const FCase Cases[] = {
		{TEXT("Create.Model"), MakeShared<FJsonValueString>(TEXT("meshy_6")), "generate_model"},
		{TEXT("Create.Polygons"), MakeShared<FJsonValueNumber>(100000), "generate_polygon_count"},
		{TEXT("Create.Texture"), MakeShared<FJsonValueString>(TEXT("8k")), "generate_texture"},
	};
	for (const FCase& Case : Cases)
	{
		const TSharedPtr<FJsonObject> Sent = STeskuCreate::SettingParams(Case.Control, Case.Value);
		ASSERT_TRUE(Sent.IsValid()) << Utf8(Case.Control);
		EXPECT_TRUE(Sent->GetObjectField(TEXT("values"))->HasField(FString(Case.Key))) << Utf8(Case.Control);
		EXPECT_TRUE(STeskuCreate::RunAction(Case.Control, Sent).Ok()) << Utf8(Case.Control);
	}
	// With no choice given in the arguments, the selection has to show the three values the loop
	// stored.
	const FTeskuGen3dSelection Chosen = Generate.Selection(FString(), 0, FString());
	EXPECT_EQ(Utf8(Chosen.Model.Id), "meshy_6");
	EXPECT_EQ(Chosen.PolygonCount, 100000);
	EXPECT_EQ(Utf8(Chosen.Texture), "8k");
	// This control is an action and not a setting, so a well-formed boolean still gives a null
	// object.
	EXPECT_FALSE(STeskuCreate::SettingParams(TEXT("Create.GenerateImage"), MakeShared<FJsonValueBoolean>(true)).IsValid());
	Generate.Reset();
}
