// The main panel's header: the version tooltip before and after a check, the credits chip's
// figure and visibility, the connection indicator by local servers, the chevron, the top-up
// and settings buttons, and check_update dispatched by the version button.
#include "MainPanelTest.h"

#include "Commands/TeskuAccountState.h"
#include "Misc/ScopeLock.h"
#include "Modules/ModuleManager.h"
#include "Server/TeskuServers.h"
#include "Settings/TeskuSettings.h"
#include "Styling/ISlateStyle.h"
#include "Testing/ClockTesting.h"
#include "Testing/ModuleTesting.h"
#include "Testing/SettingsModuleTesting.h"
#include "TeskuVersion.h"
#include "UI/Kit/TeskuStyle.h"

namespace
{
	// Adds ways to feed the header account data and to read its colours. TearDown puts back the
	// clock offset, the module's availability and the credits setting, which live outside the
	// panel.
	class FMainPanelHeaderTest : public FMainPanelTest
	{
	protected:
		// TotalJson is pasted in as raw JSON, so a caller decides between a number, a string and
		// null. TEXT("\"1250\"") gives {"total_credits": "1250"}. A null pointer differs from
		// TEXT("null"): it leaves the account with no credits object at all.
		static void SetCredits(const TCHAR* TotalJson)
		{
			SetAccount([TotalJson](FTeskuAccountState& Account)
			{
				Account.Credits = TotalJson ? Json(std::string("{\"total_credits\": ") + Utf8(TotalJson) + "}") : nullptr;
			});
		}

		void TearDown() override
		{
			// An unset optional removes the fixed offset, which a value of zero would not do: that
			// would pin local time to UTC.
			UE::Testing::SetLocalTimeOffset(TOptional<double>());
			UE::Testing::SetModuleUnavailable(TEXT("Settings"), false);
			UTeskuSettings::Get()->bShowCreditsInHeader = true;
			FMainPanelTest::TearDown();
		}

		/** The colour of the indicator's dot. */
		FLinearColor DotColor() const
		{
			const TSharedPtr<SWidget> Indicator = Find(TEXT("Header.Connection"));
			// The dot is the first image under the indicator and the chevron the last, so the
			// order of the images matters to these tests.
			const TArray<TSharedRef<SWidget>> Images = FSlateTesting::FindAllByType(Indicator.ToSharedRef(), TEXT("SImage"));
			return StaticCastSharedRef<SImage>(Images[0])->GetColorAndOpacity().GetSpecifiedColor();
		}

		static FLinearColor Colour(const TCHAR* Name) { return FTeskuStyle::Get().GetColor(Name); }
	};
}

TEST_F(FMainPanelHeaderTest, TheVersionTooltipGainsTheNoteAndTheLocalTimeOfTheCheck)
{
	MakePanel();
	const FString Base = FString::Printf(TEXT("Tesku for Unreal %s, built for Unreal Engine %s."), *FTeskuVersion::Get(), *FTeskuVersion::EngineMinor());
	EXPECT_EQ(TextsUnder(TEXT("Header.CheckUpdate")), FTeskuVersion::Get());
	EXPECT_EQ(TooltipOf(TEXT("Header.CheckUpdate")), Base + TEXT("\nClick to check for a newer version (check_update)."));

	// Checked at 12:05:30 UTC, shown two hours ahead as the local time.
	UE::Testing::SetLocalTimeOffset(2.0 * 3600.0);
	SetAccount([](FTeskuAccountState& Account)
	{
		Account.UpdateNote = TEXT("Tesku 1.2.0 is up to date.");
		Account.UpdateCheckedAt = FDateTime(2026, 12, 16, 12, 5, 30);
	});
	EXPECT_EQ(TooltipOf(TEXT("Header.CheckUpdate")), Base + TEXT("\nTesku 1.2.0 is up to date. Checked at 14:05. Click to check again (check_update)."));

	RecordCommands();
	ASSERT_TRUE(Press(TEXT("Header.CheckUpdate")));
	EXPECT_EQ(Utf8(FString::Join(Ran, TEXT(", "))), "check_update {}");
}

TEST_F(FMainPanelHeaderTest, TheCreditsChipShowsTheWholeBalanceOrTheWordCredits)
{
	MakePanel();
	struct FCase { const TCHAR* Total; const char* Shown; };
	// Fractions are cut, not rounded: 1250.7 shows 1,250. A numeric string counts as a number. A
	// missing, negative or unreadable total falls back to the word, while zero is a real balance.
	// 1e300 is held at the largest signed 64-bit value.
	const FCase Cases[] = {
		{nullptr, "Credits"},
		{TEXT("1250.7"), "1,250"},
		{TEXT("0"), "0"},
		{TEXT("99999999"), "99,999,999"},
		{TEXT("-3"), "Credits"},
		{TEXT("\"1250\""), "1,250"},
		{TEXT("\"many\""), "Credits"},
		{TEXT("null"), "Credits"},
		{TEXT("1e300"), "9,223,372,036,854,775,807"},
	};
	for (const FCase& Case : Cases)
	{
		SetCredits(Case.Total);
		EXPECT_EQ(Utf8(TextsUnder(TEXT("Header.Credits"))), Case.Shown) << (Case.Total ? Utf8(Case.Total) : "none");
		EXPECT_EQ(Utf8(TooltipOf(TEXT("Header.Credits"))), std::string(Case.Shown) + " Tesku credits. Click to buy more on " + Utf8(TeskuUi::WebSite) + ".");
	}

	Layout();
	EXPECT_TRUE(Shows(TEXT("Header.Credits")));
	// The setting is read when the layout runs, so the panel does not have to be built again.
	UTeskuSettings::Get()->bShowCreditsInHeader = false;
	Layout();
	EXPECT_FALSE(Shows(TEXT("Header.Credits")));
	UTeskuSettings::Get()->bShowCreditsInHeader = true;

	// A click opens the top-up page (no browser under automation) and runs no command.
	GIsAutomationTesting = true;
	// A global flag, cleared first so that a true value below can come only from this press, and
	// cleared again afterwards for later tests.
	TeskuUi::bTopUpOpened = false;
	RecordCommands();
	ASSERT_TRUE(Press(TEXT("Header.Credits")));
	EXPECT_TRUE(TeskuUi::bTopUpOpened);
	EXPECT_TRUE(Ran.IsEmpty());
	TeskuUi::bTopUpOpened = false;
	TeskuUi::bRefreshCreditsOnActivate = false;
	GIsAutomationTesting = false;
}

TEST_F(FMainPanelHeaderTest, TheIndicatorFollowsTheLocalServersAndOpensTheConnectionPanel)
{
	MakePanel();
	UsePort(FindFreePort());
	EXPECT_EQ(TextsUnder(TEXT("Header.Connection")), TEXT("Agents off"));
	EXPECT_EQ(DotColor(), Colour(TEXT("Tesku.Colors.Muted")));
	// Three lines: the local servers, the relay, and the hint. Both connections are off at this
	// point.
	EXPECT_EQ(TooltipOf(TEXT("Header.Connection")),
		TEXT("Agent servers off\nOff: chat agents signed in to your Tesku account cannot reach this editor\nClick for the details."));

	// Started directly rather than through the panel. With the relay still off, the indicator
	// reaches "Agents ready" and the warning colour, not "Agents connected".
	ASSERT_FALSE(FTeskuServers::StartFromSettings().HasError());
	EXPECT_EQ(TextsUnder(TEXT("Header.Connection")), TEXT("Agents ready"));
	EXPECT_EQ(DotColor(), Colour(TEXT("Tesku.Colors.Warn")));
	EXPECT_TRUE(TooltipOf(TEXT("Header.Connection")).StartsWith(FTeskuServers::StatusLine() + TEXT("\n")));

	// Looks the image up afresh on each call, and the brushes are compared by address: a different
	// one when open, the very same one when closed again.
	const auto Chevron = [this]()
	{
		const TArray<TSharedRef<SWidget>> Images = FSlateTesting::FindAllByType(Find(TEXT("Header.Connection")).ToSharedRef(), TEXT("SImage"));
		return StaticCastSharedRef<SImage>(Images.Last())->GetImageBrush();
	};
	EXPECT_FALSE(Shows(TEXT("Header.ConnectionPanel")));
	const FSlateBrush* Closed = Chevron();
	ASSERT_TRUE(Press(TEXT("Header.Connection")));
	EXPECT_TRUE(Panel->bShowConnection);
	Layout();
	EXPECT_TRUE(Shows(TEXT("Header.ConnectionPanel")));
	EXPECT_NE(Chevron(), Closed);
	ASSERT_TRUE(Press(TEXT("Header.Connection")));
	Layout();
	EXPECT_FALSE(Shows(TEXT("Header.ConnectionPanel")));
	EXPECT_EQ(Chevron(), Closed);
}

TEST_F(FMainPanelHeaderTest, SettingsOpensThePluginSectionOnlyWhenTheModuleIsLoaded)
{
	FModuleManager::Get().LoadModule(TEXT("Settings"));
	// Drops requests recorded before this test, so the counts start from zero.
	FSettingsModuleTesting::Reset();
	MakePanel();
	ASSERT_TRUE(Press(TEXT("Header.Settings")));
	TArray<FSettingsViewerRequest> Requests = FSettingsModuleTesting::GetViewerRequests();
	ASSERT_EQ(Requests.Num(), 1);
	EXPECT_EQ(Requests[0].ContainerName, FName(TEXT("Editor")));
	EXPECT_EQ(Requests[0].CategoryName, FName(TEXT("Plugins")));
	EXPECT_EQ(Requests[0].SectionName, FName(TEXT("Tesku")));
	ASSERT_TRUE(Press(TEXT("Header.SetKey")));
	EXPECT_EQ(FSettingsModuleTesting::GetViewerRequests().Num(), 2) << "the notice's button does the same";

	FSettingsModuleTesting::Reset();
	UE::Testing::SetModuleUnavailable(TEXT("Settings"), true);
	// The press itself still succeeds. With the module unavailable, the handler just sends no
	// request.
	ASSERT_TRUE(Press(TEXT("Header.Settings")));
	EXPECT_TRUE(FSettingsModuleTesting::GetViewerRequests().IsEmpty());
}
