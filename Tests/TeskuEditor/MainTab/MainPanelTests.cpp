// The main panel: the tab kept per project and user, tab names, the Jobs badge, the API-key and
// update notices, the start-up balance and update checks, and the panel that Get finds.
#include "MainPanelTest.h"

#include "Commands/TeskuAccountState.h"
#include "FakeAccountEndpoints.h"
#include "FakeService.h"
#include "HAL/FileManager.h"
#include "Http/TeskuHttpClient.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/ScopeLock.h"
#include "Settings/TeskuProjectUserState.h"
#include "Testing/ClockTesting.h"
#include "Testing/ProcessTesting.h"
#include "TeskuVersion.h"

namespace
{
	// The suites below build a real panel through the base fixture and watch it from outside:
	// through its tagged controls, the stored user state, the shared account state and the
	// commands put to the registry. Saving is observed on disk. A test removes the settings file,
	// acts, then sees whether the file has come back, so TakeSaved has to run right before the
	// action being measured. Account, config overrides and the automation flag are process-wide,
	// so a test that changes them affects every panel made after it.
	class FMainPanelTabsTest : public FMainPanelTest
	{
	protected:
		static FString UserStateFile()
		{
			// The class names its config and GConfig turns that name into the path on disk, so the
			// tests follow wherever the settings are kept.
			return GConfig->GetConfigFilename(*UTeskuProjectUserState::StaticClass()->GetConfigName());
		}

		/** Whether the user state was written since the file was last removed. */
		static bool TakeSaved()
		{
			const FString File = UserStateFile();
			const bool bSaved = IFileManager::Get().FileExists(*File);
			// Removing the file makes each call answer only for the time since the previous call.
			// A check therefore also resets the state for the next one.
			IFileManager::Get().Delete(*File);
			return bSaved;
		}

	};
}

TEST_F(FMainPanelTabsTest, TheStoredTabIsHeldToTheTabsAndOnlyAChangeIsSaved)
{
	UTeskuProjectUserState* State = UTeskuProjectUserState::Get();
	ASSERT_NE(State, nullptr);
	struct FCase { int32 Stored; const char* Tab; };
	// Out-of-range values go to the nearest tab: 7 lies past the last index, 3, and opens Jobs,
	// while -2 lies below 0 and opens Library. 2 is in range and opens Retexture as stored.
	for (const FCase Case : {FCase{7, "Jobs"}, FCase{-2, "Library"}, FCase{2, "Retexture"}})
	{
		State->LastTab = Case.Stored;
		// Drops any file an earlier step left, so the check after construction sees only what the
		// constructor wrote.
		TakeSaved();
		MakePanel();
		EXPECT_EQ(Utf8(Panel->GetActiveTabName()), Case.Tab) << Case.Stored;
		EXPECT_EQ(State->LastTab, Case.Stored) << "construction writes nothing back";
		EXPECT_FALSE(TakeSaved()) << Case.Stored;
	}

	// Stored 2: pressing Retexture again is no change; Jobs is one save, then Jobs again none.
	Press(TEXT("Tab.Retexture"));
	EXPECT_FALSE(TakeSaved()) << "the Retexture tab was selected already";
	Press(TEXT("Tab.Jobs"));
	// The stored value is the tab's index in the order Library 0, Create 1, Retexture 2, Jobs 3.
	EXPECT_EQ(State->LastTab, 3);
	EXPECT_TRUE(TakeSaved());
	Press(TEXT("Tab.Jobs"));
	EXPECT_FALSE(TakeSaved());

	for (const TCHAR* Name : {TEXT("Library"), TEXT("Create"), TEXT("Retexture"), TEXT("Jobs")})
	{
		ASSERT_TRUE(Press(FString(TEXT("Tab.")) + Name));
		EXPECT_EQ(Panel->GetActiveTabName(), FString(Name));
	}
	EXPECT_TRUE(Find(TEXT("Batches.List")).IsValid()) << "the Jobs page is the Jobs tab's widget";
}

TEST_F(FMainPanelTabsTest, OpenTabTakesTheFourTabNamesInAnyCaseOnly)
{
	MakePanel();
	// Starting on Create makes the first table row a real change of tab. The file that this
	// opening saves is then removed, so it isn't counted for that row.
	Panel->OpenTab(TEXT("Create"));
	TakeSaved();
	struct FCase { const TCHAR* Name; bool bOpened; const char* Tab; };
	// The rows build on each other: after "retexture" opens, the three refused names must leave
	// that tab in place. "Jobs " shows that names aren't trimmed. Each accepted name also changes
	// the tab, which is why one flag serves for both the return value and the save.
	const FCase Cases[] = {
		{TEXT("retexture"), true, "Retexture"},
		{TEXT("SimInfo"), false, "Retexture"},
		{TEXT(""), false, "Retexture"},
		{TEXT("Jobs "), false, "Retexture"},
		{TEXT("JOBS"), true, "Jobs"},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Panel->OpenTab(Case.Name), Case.bOpened) << Utf8(Case.Name);
		EXPECT_EQ(Utf8(Panel->GetActiveTabName()), Case.Tab) << Utf8(Case.Name);
		EXPECT_EQ(TakeSaved(), Case.bOpened) << Utf8(Case.Name);
	}

	// Both Retexture modes are there, and choosing one keeps it.
	Panel->OpenTab(TEXT("Retexture"));
	ASSERT_TRUE(Press(TEXT("Retexture.Mode.AutoPbr")));
	EXPECT_EQ(Panel->RetextureMode, 1);
	// Going to Jobs and back shows that the mode belongs to the panel and isn't reset when its
	// page is left. 1 is the AutoPbr mode and 0 is Retexture.
	Panel->OpenTab(TEXT("Jobs"));
	Panel->OpenTab(TEXT("Retexture"));
	EXPECT_EQ(Panel->RetextureMode, 1);
	ASSERT_TRUE(Press(TEXT("Retexture.Mode.Retexture")));
	EXPECT_EQ(Panel->RetextureMode, 0);
}

TEST_F(FMainPanelTabsTest, GetFindsThePanelMadeLastWhileItLives)
{
	EXPECT_FALSE(STeskuPanel::Get().IsValid());
	MakePanel();
	// A raw pointer, so that the test itself adds no owner. It is compared while the panel lives
	// and never followed after that.
	const STeskuPanel* First = Panel.Get();
	EXPECT_EQ(STeskuPanel::Get().Get(), First);
	// The window owns the panel as its content and the fixture holds a second reference. Both must
	// go before the panel dies, and the empty Get afterwards shows that Get keeps no panel alive.
	Window.Reset();
	Panel.Reset();
	EXPECT_FALSE(STeskuPanel::Get().IsValid()) << "the tab was closed";
	MakePanel();
	EXPECT_EQ(STeskuPanel::Get().Get(), Panel.Get());
}

TEST_F(FMainPanelTabsTest, TheJobsBadgeCountsTheJobsAPersonStartedOnTheJobsTabOnly)
{
	MakePanel();
	EXPECT_TRUE(STeskuPanel::BadgeText().IsEmpty());
	const TSharedRef<FTeskuJob> Background = HoldKey(TEXT("credits_hold"), TEXT("busy"), TEXT("refresh_credits"));
	EXPECT_TRUE(STeskuPanel::BadgeText().IsEmpty()) << "background jobs alone show nothing";
	const TSharedRef<FTeskuJob> Import = HoldKey(TEXT("import_hold"), TEXT("busy"), TEXT("import_assets"));
	// Two jobs are held here, but refresh_credits isn't counted, so the badge reads 1 and not 2.
	EXPECT_EQ(Utf8(STeskuPanel::BadgeText().ToString()), "1");
	Layout();

	// The badge is the chip border inside each tab button: only the Jobs tab's ever shows.
	for (const TCHAR* Name : {TEXT("Tab.Library"), TEXT("Tab.Create"), TEXT("Tab.Retexture"), TEXT("Tab.Jobs")})
	{
		const TSharedPtr<SWidget> Button = Find(Name);
		ASSERT_TRUE(Button.IsValid());
		const TArray<TSharedRef<SWidget>> Borders = FSlateTesting::FindAllByType(Button.ToSharedRef(), TEXT("SBorder"));
		bool bBadgeShown = false;
		// Every tab button holds such a border, so finding one proves nothing and only its
		// visibility counts. Another visible SBorder added inside a tab button would break this
		// check.
		for (const TSharedRef<SWidget>& Border : Borders) { bBadgeShown |= Border->GetVisibility().IsVisible(); }
		EXPECT_EQ(bBadgeShown, FString(Name) == TEXT("Tab.Jobs")) << Utf8(Name);
	}
	DrainJobs();
	EXPECT_TRUE(STeskuPanel::BadgeText().IsEmpty());
}

TEST_F(FMainPanelTabsTest, TheNoticesFollowTheKeyAndTheUpdateWithoutARebuild)
{
	MakePanel();
	EXPECT_TRUE(Shows(TEXT("Header.SetKey")));
	EXPECT_EQ(TextsUnder(TEXT("Header.SetKey")), TEXT("Set API key"));
	const FString NoKey = FString::Printf(TEXT("Add your Tesku API key to start (%s > Dashboard > API keys)."), TeskuUi::WebSite);
	EXPECT_TRUE(FSlateTesting::FindText(Panel.ToSharedRef(), NoKey).IsValid());

	// The same panel is kept through the whole test, and only a new layout follows each change.
	// The notices must therefore read the key and account state live, not copy them at
	// construction.
	FTeskuConfig::SetRuntimeOverrides({{TEXT("api_key"), TEXT("qoj_test_0123456789abcdef0123456789abcdef")}});
	Layout();
	EXPECT_FALSE(Shows(TEXT("Header.SetKey"))) << "a key and a relay that is off";

	// The update notice: hidden but in the tree, then shown with the version, then gone again.
	EXPECT_TRUE(Find(TEXT("Header.GetUpdate")).IsValid());
	EXPECT_FALSE(Shows(TEXT("Header.GetUpdate")));
	// Both fields change under one hold of the account's lock, so no reader can see the flag
	// without its version.
	SetAccount([](FTeskuAccountState& Account) { Account.bUpdateAvailable = true; Account.LatestVersion = TEXT("99.0.0"); });
	Layout();
	EXPECT_TRUE(Shows(TEXT("Header.GetUpdate")));
	const FString Update = FString::Printf(TEXT("Tesku 99.0.0 is available for Unreal Engine %s (you have %s)."), *FTeskuVersion::EngineMinor(), *FTeskuVersion::Get());
	EXPECT_TRUE(FSlateTesting::FindText(Panel.ToSharedRef(), Update).IsValid()) << Utf8(Update);
	EXPECT_NE(TooltipOf(TEXT("Header.GetUpdate")).Find(FTeskuVersion::DownloadUrl()), INDEX_NONE);

	GIsAutomationTesting = true;
	// Emptied first, so the list holds only what the next press tried to open.
	UE::Testing::ClearRefusedLaunchUrls();
	ASSERT_TRUE(Press(TEXT("Header.GetUpdate")));
	EXPECT_TRUE(UE::Testing::GetRefusedLaunchUrls().IsEmpty()) << "no browser under automation";
	// Outside automation the press does try to open the page. The attempt lands in the list of
	// refused launches, where its address can be compared.
	GIsAutomationTesting = false;
	ASSERT_TRUE(Press(TEXT("Header.GetUpdate")));
	EXPECT_EQ(UE::Testing::GetRefusedLaunchUrls(), TArray<FString>{FString(FTeskuVersion::DownloadUrl())});
	UE::Testing::ClearRefusedLaunchUrls();

	SetAccount([](FTeskuAccountState& Account) { Account.bUpdateAvailable = false; });
	Layout();
	EXPECT_FALSE(Shows(TEXT("Header.GetUpdate")));
	EXPECT_TRUE(Find(TEXT("Header.GetUpdate")).IsValid());
}

TEST_F(FMainPanelTabsTest, StartUpAsksOnceForTheBalanceAndTheUpdateOutsideAutomation)
{
	// The hosted pages ask for what they show (batches, projects, prices, the retexture state): only the panel's own count here.
	auto IsPanelsOwnCommand = [](const FString& Command)
	{
		for (const TCHAR* PageCommand : {TEXT("batch_list"), TEXT("list_studio_projects"), TEXT("refresh_pricing"), TEXT("retexture_state")})
		{
			// Recorded entries are the command's name, a space and its JSON parameters, so
			// comparing the start is enough to recognise a command.
			if (Command.StartsWith(PageCommand)) { return false; }
		}
		return true;
	};
	FFakeService Service;
	ASSERT_NE(Service.Start(), 0);
	// Moves the clock 60 s past the client's longest retry wait, so a wait left over from an
	// earlier test can't hold back the requests here.
	UE::Testing::AdvanceMonotonicClock(FTeskuHttpClient::RetryAfterMaxSeconds + 60.0);
	FTeskuConfig::SetRuntimeOverrides({
		{TEXT("api_key"), TEXT("qoj_test_0123456789abcdef0123456789abcdef")},
		{TEXT("api_endpoint"), FString(Service.ApiRoot().c_str())},
	});
	FakeAccount::RouteCredits(Service, FFakeResponse::Json(200, FakeAccount::CreditsBody(1250)));
	FakeAccount::RouteAddons(Service, FFakeResponse::Json(200, "{\"addons\": []}"));

	// Under automation neither runs, and nothing reaches the service.
	GIsAutomationTesting = true;
	// With true, the interceptor notes each command and returns false, which lets the command run.
	// The balance and the update check must really reach the fake service for the later counts to
	// mean anything.
	RecordCommands(true);
	// Passing true keeps MakePanel from switching automation on by itself, so the flag set just
	// above is what decides. Here it is on, and the second panel is made with it off.
	MakePanel(420.0f, true);
	Ran = Ran.FilterByPredicate(IsPanelsOwnCommand);
	EXPECT_TRUE(Ran.IsEmpty()) << Utf8(FString::Join(Ran, TEXT(", ")));
	GIsAutomationTesting = false;

	MakePanel(420.0f, true);
	Ran = Ran.FilterByPredicate(IsPanelsOwnCommand);
	EXPECT_EQ(Utf8(FString::Join(Ran, TEXT(", "))), "refresh_credits {}, check_update {}");
	// Both asked before the drain, which cancels what still runs.
	ASSERT_TRUE(UE::Testing::PumpUntil([&Service]() { return FTeskuAccountState::Balance() == 1250 && FakeAccount::AddonsRequests(Service) == 1u; }, 60.0));
	DrainJobs();

	// A second panel: the balance is known and the check ran this session.
	Ran.Reset();
	// The counts further down are totals since the service started. They still read 1 after this
	// panel, so it sent no request of its own.
	MakePanel(420.0f, true);
	Ran = Ran.FilterByPredicate(IsPanelsOwnCommand);
	EXPECT_TRUE(Ran.IsEmpty()) << Utf8(FString::Join(Ran, TEXT(", ")));
	EXPECT_EQ(FakeAccount::CreditsRequests(Service), 1u);
	EXPECT_EQ(FakeAccount::AddonsRequests(Service), 1u);
	FTeskuCommandRegistry::Get().SetInterceptor(nullptr);
	FTeskuConfig::ClearRuntimeOverrides();
	Service.Stop();
}
