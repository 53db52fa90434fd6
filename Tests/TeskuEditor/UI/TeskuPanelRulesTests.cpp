// The panels' control tables and the rules a built panel keeps: the tables as the panels publish
// them, and the conformance check on small panels that keep or break each rule.
#include <gtest/gtest.h>

#include "Commands/TeskuCommandBuilder.h"
#include "Commands/TeskuCommandRegistry.h"
#include "Framework/Application/SlateApplication.h"
#include "Support/TeskuPanelConformance.h"
#include "TeskuTestHelpers.h"
#include "UI/Windows/STeskuBlockouts.h"
#include "UI/Windows/STeskuConnectAgent.h"
#include "UI/Windows/STeskuPalette.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Input/SCheckBox.h"
#include "Widgets/Input/SEditableTextBox.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/SWindow.h"
#include "Widgets/Text/STextBlock.h"

namespace
{
	// The first test compares the tables the panels publish with expected sizes and end entries;
	// most others hand FTeskuPanelConformance small panels or tables and compare its findings word
	// for word. Tables() and Panel() describe the same made-up panel from two sides, so they agree
	// until an argument or an added entry makes them differ. The Slate application has to exist
	// before a widget is built. The command registry is shared by the whole process, so it is
	// emptied before and after each test.
	class FTeskuPanelRulesTest : public testing::Test
	{
	protected:
		void SetUp() override
		{
			FSlateApplication::Create();
			FTeskuCommandRegistry::Get().Reset();
			// No table names fake_other. It is registered so that a button running it runs a real
			// command that is merely the wrong one.
			for (const TCHAR* Name : {TEXT("fake_sync"), TEXT("fake_star"), TEXT("fake_other")})
			{
				FTeskuCommandBuilder(Name).Handler([](const TSharedPtr<FJsonObject>&) -> FTeskuCommandResult { return MakeValue(MakeShared<FJsonObject>()); }).Register();
			}
		}

		void TearDown() override
		{
			// Left set, an interceptor could answer commands run by the next test.
			FTeskuCommandRegistry::Get().SetInterceptor(nullptr);
			FTeskuCommandRegistry::Get().Reset();
			FSlateApplication::Shutdown();
		}

		// Fake.Label and Fake.Hidden are tagged in Panel() but absent here, and the panel still
		// passes: a tagged id outside the tables is no finding.
		static FTeskuPanelTables Tables()
		{
			return {TEXT("SFakePanel"), TeskuUi::MakeActions({{TEXT("Fake.Sync"), TEXT("fake_sync")}, {TEXT("Fake.Star"), TEXT("fake_star")}}),
				TeskuUi::MakeInputs({TEXT("Fake.Search"), TEXT("Fake.Ground")})};
		}

		// The click handler keeps the Command pointer, not a copy of the text, so callers must
		// pass a string that outlives the button. The literals used here do.
		static TSharedRef<SButton> Runs(const FString& Id, const TCHAR* Command)
		{
			return TeskuUi::Tag(SNew(SButton).OnClicked_Lambda([Command]()
			{
				FTeskuCommandRegistry::Get().Execute(FName(Command), MakeShared<FJsonObject>(), ETeskuScope::Local, 120.0);
				return FReply::Handled();
			}), Id);
		}

		/** A small panel that keeps every rule; each argument breaks one. */
		static TSharedRef<SWidget> Panel(const TCHAR* StarRuns = TEXT("fake_star"), bool bUntaggedBox = false, bool bWithGround = true)
		{
			// The order of the slots matters. These six are children 0 to 5 and Fake.Ground is 6,
			// so the untagged box added last is child 7. The rule 1 case expects exactly that in
			// root/0/7/0: window, vertical box, SBox, check box.
			TSharedRef<SVerticalBox> Box = SNew(SVerticalBox)
				+ SVerticalBox::Slot().AutoHeight()[Runs(TEXT("Fake.Sync"), TEXT("fake_sync"))]
				// A family: one star per tile, the stem in the table.
				+ SVerticalBox::Slot().AutoHeight()[Runs(TEXT("Fake.Star.asset-1"), StarRuns)]
				+ SVerticalBox::Slot().AutoHeight()[Runs(TEXT("Fake.Star.asset-2"), StarRuns)]
				// The text inside a tagged box is covered by it.
				+ SVerticalBox::Slot().AutoHeight()[TeskuUi::Tag(SNew(SHorizontalBox) + SHorizontalBox::Slot()[SNew(SEditableTextBox)], TEXT("Fake.Search"))]
				// An untagged button around a tagged text is covered too.
				+ SVerticalBox::Slot().AutoHeight()[SNew(SButton)[TeskuUi::Tag(SNew(STextBlock), TEXT("Fake.Label"))]]
				// Hidden parts obey the rules like the rest.
				+ SVerticalBox::Slot().AutoHeight()[SNew(SBox).Visibility(EVisibility::Collapsed)[TeskuUi::Tag(SNew(SCheckBox), TEXT("Fake.Hidden"))]];
			if (bWithGround) { Box->AddSlot().AutoHeight()[TeskuUi::Tag(SNew(SCheckBox), TEXT("Fake.Ground"))]; }
			if (bUntaggedBox) { Box->AddSlot().AutoHeight()[SNew(SBox)[SNew(SCheckBox)]]; }
			// The window is what the caller gets, so it is the root that the paths in findings
			// start from, and holding it keeps the whole panel alive.
			TSharedRef<SWindow> Window = SNew(SWindow).ClientSize(FVector2D(300.0, 400.0))[Box];
			FSlateApplication::Get().ArrangeWindow(Window);
			return Window;
		}

		static std::string Joined(const TArray<FString>& Findings) { return Utf8(FString::Join(Findings, TEXT(" | "))); }
	};
}

TEST_F(FTeskuPanelRulesTest, TheTablesAreReadableWithoutAPanelInTheirSizesAndOrder)
{
	struct FCase
	{
		const char* Class;
		// Null for a panel that has no action table; the loop then compares an empty key list with
		// a count of 0.
		const FTeskuUiActions* Actions;
		const TArray<FString>* Inputs;
		int32 ActionCount;
		int32 InputCount;
		// The four names below are null where the table they belong to is empty, which skips the
		// check of its ends.
		const char* FirstAction;
		const char* LastAction;
		const char* FirstInput;
		const char* LastInput;
	};
	// The palette's case points here, so the loop can dereference Inputs in every case without a
	// null check.
	const TArray<FString> NoInputs;
	const FCase Cases[] = {
		{"STeskuPanel", &STeskuPanel::UiActions(), &STeskuPanel::UiInputs(), 4, 14, "Header.CheckUpdate", "Header.RelayDisconnect", "Header.Settings", "Retexture.Mode.AutoPbr"},
		{"STeskuLibrary", &STeskuLibrary::UiActions(), &STeskuLibrary::UiInputs(), 11, 19, "Library.Sync", "Library.UpdateAll", "Library.Scope.Remote", "Library.Chip"},
		{"STeskuLocalLibrary", &STeskuLocalLibrary::UiActions(), &STeskuLocalLibrary::UiInputs(), 1, 6, "Local.UpdateSearchData", "Local.UpdateSearchData", "Local.Search", "Local.TileSize"},
		{"STeskuCreate", &STeskuCreate::UiActions(), &STeskuCreate::UiInputs(), 18, 17, "Create.RefreshProjects", "Create.RetryThumbnail", "Create.NewProject", "Create.MintSection"},
		{"STeskuRetexture", &STeskuRetexture::UiActions(), &STeskuRetexture::UiInputs(), 10, 26, "Retexture.Run", "Retexture.Cancel", "Retexture.Prompt", "Retexture.HoldOriginal"},
		{"STeskuAutoPbr", &STeskuAutoPbr::UiActions(), &STeskuAutoPbr::UiInputs(), 9, 14, "AutoPbr.Add", "AutoPbr.CancelMaterial", "AutoPbr.TabMeshes", "AutoPbr.ImageBalance.TopUp"},
		{"STeskuBatches", &STeskuBatches::UiActions(), &STeskuBatches::UiInputs(), 13, 2, "Batches.List", "Batches.CancelJob", "Batches.View.Jobs", "Batches.View.Background"},
		{"STeskuSimInfo", &STeskuSimInfo::UiActions(), &STeskuSimInfo::UiInputs(), 3, 0, "SimInfo.Show", "SimInfo.Reimport", nullptr, nullptr},
		{"STeskuBlockouts", &STeskuBlockouts::UiActions(), &STeskuBlockouts::UiInputs(), 1, 7, "Blockouts.Replace", "Blockouts.Replace", "Blockouts.Scene", "Blockouts.Cancel"},
		{"STeskuConnectAgent", nullptr, &STeskuConnectAgent::UiInputs(), 0, 3, nullptr, nullptr, "Agent.Client", "Agent.Copy"},
		{"STeskuPalette", &STeskuPalette::UiActions(), &NoInputs, 1, 0, "Palette.Row", "Palette.Row", nullptr, nullptr},
	};
	for (const FCase& Case : Cases)
	{
		TArray<FString> Keys;
		// Keys come out in the map's own order, so comparing the first and last key checks the
		// order of the table as well as its content.
		if (Case.Actions) { Case.Actions->GenerateKeyArray(Keys); }
		// The sizes are asserted first because Keys[0] and Last() need a filled array.
		// STeskuSimInfo, for example, has 3 actions and 0 inputs: its action ends are compared and
		// its input ends are skipped.
		ASSERT_EQ(Keys.Num(), Case.ActionCount) << Case.Class;
		ASSERT_EQ(Case.Inputs->Num(), Case.InputCount) << Case.Class;
		if (Case.FirstAction)
		{
			EXPECT_EQ(Utf8(Keys[0]), Case.FirstAction) << Case.Class;
			EXPECT_EQ(Utf8(Keys.Last()), Case.LastAction) << Case.Class;
		}
		if (Case.FirstInput)
		{
			EXPECT_EQ(Utf8((*Case.Inputs)[0]), Case.FirstInput) << Case.Class;
			EXPECT_EQ(Utf8(Case.Inputs->Last()), Case.LastInput) << Case.Class;
		}
	}
	// Compares addresses, not contents: two calls must return the same table.
	EXPECT_EQ(&STeskuRetexture::UiActions(), &STeskuRetexture::UiActions()) << "built once and kept";
	// An id need not resemble its command, so these two pairs are checked by value.
	EXPECT_EQ(Utf8(STeskuCreate::UiActions()[TEXT("Create.Prices")]), "refresh_pricing");
	EXPECT_EQ(Utf8(STeskuBatches::UiActions()[TEXT("Batches.QueueDismiss")]), "queue_remove");
}

TEST_F(FTeskuPanelRulesTest, NoIdIsInTwoTablesOfTheTabPanels)
{
	const TArray<FTeskuPanelTables> Panels = FTeskuPanelConformance::TabPanels();
	EXPECT_EQ(Panels.Num(), 8);
	EXPECT_TRUE(FTeskuPanelConformance::CheckUnique(Panels).IsEmpty()) << Joined(FTeskuPanelConformance::CheckUnique(Panels));

	// Letter case does not make two ids different.
	TArray<FTeskuPanelTables> Clashing = Panels;
	// One clash per table kind: library.sync differs from Library.Sync only in case, and
	// Create.Prompt is spelled the same in both. The commands play no part, since only the ids are
	// compared. The finding spells the id as the later table does, hence the lower-case
	// library.sync expected below.
	Clashing.Add({TEXT("SOther"), TeskuUi::MakeActions({{TEXT("library.sync"), TEXT("fake_sync")}}), TeskuUi::MakeInputs({TEXT("Create.Prompt")})});
	const TArray<FString> Findings = FTeskuPanelConformance::CheckUnique(Clashing);
	ASSERT_EQ(Findings.Num(), 2) << Joined(Findings);
	EXPECT_EQ(Utf8(Findings[0]), "rule 5: library.sync is in STeskuLibrary actions and in SOther actions");
	EXPECT_EQ(Utf8(Findings[1]), "rule 5: Create.Prompt is in STeskuCreate inputs and in SOther inputs");
}

TEST_F(FTeskuPanelRulesTest, APanelThatKeepsTheRulesPasses)
{
	const TArray<FString> Findings = FTeskuPanelConformance::Check(Panel(), Tables());
	EXPECT_TRUE(Findings.IsEmpty()) << Joined(Findings);
	// The check must not leave an interceptor behind in the shared registry, where it would go on
	// answering commands.
	EXPECT_FALSE(FTeskuCommandRegistry::Get().HasInterceptor());
}

TEST_F(FTeskuPanelRulesTest, EachBrokenRuleIsNamedWithItsId)
{
	struct FCase
	{
		const char* What;
		TSharedRef<SWidget> Root;
		FTeskuPanelTables Tables;
		const char* Finding;
	};
	FTeskuPanelTables Unregistered = Tables();
	// The panel has no Fake.Gone control either, so this entry breaks rule 4 and rule 6 together;
	// the loop drops the second finding.
	Unregistered.Actions.Add(TEXT("Fake.Gone"), TEXT("not_a_command"));
	// Each case departs from the passing panel or its tables in one respect. In the last one both
	// stars run fake_other, yet a single finding is expected, for asset-1: a family of controls is
	// reported once, not once per tile.
	const FCase Cases[] = {
		{"an untagged check box", Panel(TEXT("fake_star"), true), Tables(), "rule 1: the SCheckBox at root/0/7/0 carries no id"},
		{"an unregistered command", Panel(), Unregistered, "rule 4: Fake.Gone runs not_a_command, which is not registered"},
		{"a missing input", Panel(TEXT("fake_star"), false, false), Tables(), "rule 6: Fake.Ground is not in the panel"},
		{"a press running another command", Panel(TEXT("fake_other")), Tables(), "rule 7: Fake.Star.asset-1 ran fake_other first, not fake_star"},
	};
	for (const FCase& Case : Cases)
	{
		TArray<FString> Findings = FTeskuPanelConformance::Check(Case.Root, Case.Tables);
		// The unregistered command's control is missing as well; only its rule 4 finding matters here.
		Findings.RemoveAll([](const FString& Finding) { return Finding.StartsWith(TEXT("rule 6: Fake.Gone")); });
		// Exactly one finding shows that breaking one rule does not set off another.
		ASSERT_EQ(Findings.Num(), 1) << Case.What << ": " << Joined(Findings);
		EXPECT_EQ(Utf8(Findings[0]), Case.Finding) << Case.What;
	}
}

TEST_F(FTeskuPanelRulesTest, OnlyTheNamedKindsAreControls)
{
	struct FCase
	{
		const char* Type;
		bool bControl;
	};
	// The name has to match as a whole, without regard to letter case and with template arguments
	// ignored. So sbutton and SComboBox<TSharedPtr<FString>> count, while SButtonRow does not
	// although it begins with SButton. A table row is a control; the list view around it is not.
	const FCase Cases[] = {
		{"SButton", true}, {"sbutton", true}, {"SButtonRow", false}, {"SCheckBox", true}, {"SSearchBox", true}, {"SSlider", true},
		{"SComboBox<TSharedPtr<FString>>", true}, {"SComboButton", false}, {"SEditableText", true}, {"SEditableTextBox", true},
		{"SMultiLineEditableTextBox", true}, {"STableRow<TSharedPtr<FString>>", true}, {"SListView<TSharedPtr<FString>>", false},
		{"STextBlock", false}, {"SBorder", false},
	};
	for (const FCase& Case : Cases)
	{
		// The widget is a plain SBox every time and only its recorded type name changes, so the
		// answer can come from nothing but that name.
		TSharedRef<SBox> Widget = SNew(SBox);
		Widget->SetWidgetTypeInfo(Case.Type, __FILE__, __LINE__);
		EXPECT_EQ(FTeskuPanelConformance::IsControl(*Widget), Case.bControl) << Case.Type;
	}
}
