// The settings page's Account category: the key line by where the key comes from, saving a pasted
// key (typed keys wait for Enter or Save), a store that refuses, Clear and Test connection, and
// the lines following the key check, built in a details view as the editor builds it.
#include "KeyCheckSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include "CoreGlobals.h"
#include "DetailCategoryBuilder.h"
#include "DetailLayoutBuilder.h"
#include "Framework/Application/SlateApplication.h"
#include "Framework/Testing/SlateTesting.h"
#include "IDetailsView.h"
#include "Integration/TeskuSettingsCustomization.h"
#include "Modules/ModuleManager.h"
#include "PropertyEditorModule.h"
#include "Settings/TeskuSettings.h"
#include "Storage/TeskuSecretStore.h"
#include "Testing/ProcessTesting.h"
#include "UI/Kit/TeskuUiNotify.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Input/SEditableTextBox.h"
#include "Widgets/SWindow.h"

namespace
{
	// Has the form that a paste saves by itself. The same 32 digits behind sk- are not stored
	// until Save is pressed, as the Enter test shows.
	const TCHAR* const LiveKey = TEXT("qoj_live_0123456789abcdef0123456789abcdef");

	// Runs the real settings page against fake credits and add-on answers and a config folder of
	// its own. SetUp registers a factory for the page, Open builds a details view that calls it,
	// and the factory leaves the made customization in Page. The helpers that read the page or
	// press its buttons dereference Page or Window, so they need Open first.
	class FTeskuSettingsPageTest : public FTeskuKeyCheckTest
	{
	protected:
		void SetUp() override
		{
			FTeskuKeyCheckTest::SetUp();
			// The key's folder is found through this variable, so pointing it at a temp folder
			// keeps the tests away from the user's own key. The old value is copied into a string
			// at once, because a later setenv may invalidate the pointer that getenv returned.
			const char* Before = std::getenv("XDG_CONFIG_HOME");
			SavedConfigHome = Before ? Before : "";
			setenv("XDG_CONFIG_HOME", TCHAR_TO_UTF8(*Config.Path()), 1);
			UseKey(FString());
			FakeAccount::RouteCredits(Service, FFakeResponse::Json(200, FakeAccount::CreditsBody(1234)));
			FakeAccount::RouteAddons(Service, FFakeResponse::Json(200, R"({"version":"0.0.1"})"));
			FSlateApplication::Create();
			FPropertyEditorModule& Editor = FModuleManager::LoadModuleChecked<FPropertyEditorModule>(TEXT("PropertyEditor"));
			// The lambda captures the fixture, so the registration must be taken back in TearDown
			// before the fixture goes. The same instance is kept as its own type in Page and
			// returned as the interface the property editor expects.
			Editor.RegisterCustomClassLayout(UTeskuSettings::StaticClass()->GetFName(), FOnGetDetailCustomizationInstance::CreateLambda([this]
				{
					const TSharedRef<FTeskuSettingsCustomization> Made = StaticCastSharedRef<FTeskuSettingsCustomization>(FTeskuSettingsCustomization::MakeInstance());
					Page = Made;
					return StaticCastSharedRef<IDetailCustomization>(Made);
				}));
			ASSERT_TRUE(Editor.GetClassNameToDetailLayoutNameMap().Contains(UTeskuSettings::StaticClass()->GetFName()));
		}

		void TearDown() override
		{
			// The widgets, the view and the customization are let go while Slate is still running;
			// shutting Slate down first would leave them to be destroyed without it.
			Window.Reset();
			View.Reset();
			Page.Reset();
			FModuleManager::GetModuleChecked<FPropertyEditorModule>(TEXT("PropertyEditor")).UnregisterCustomClassLayout(UTeskuSettings::StaticClass()->GetFName());
			FSlateApplication::Shutdown();
			// Runs while the variable still names the temp folder. After the restore below it
			// could clear the user's own key.
			FTeskuSecretStore::Clear();
			if (SavedConfigHome.empty()) { unsetenv("XDG_CONFIG_HOME"); }
			else { setenv("XDG_CONFIG_HOME", SavedConfigHome.c_str(), 1); }
			FTeskuKeyCheckTest::TearDown();
		}

		/** The page as the editor shows it, laid out in a window. */
		void Open()
		{
			View = FModuleManager::GetModuleChecked<FPropertyEditorModule>(TEXT("PropertyEditor")).CreateDetailView(FDetailsViewArgs());
			View->SetObject(UTeskuSettings::Get());
			Window = SNew(SWindow).ClientSize(FVector2D(900.0, 600.0))[View.ToSharedRef()];
			FSlateApplication::Get().AddWindow(Window.ToSharedRef());
			FSlateApplication::Get().ArrangeWindow(Window.ToSharedRef());
			ASSERT_TRUE(Page.IsValid());
		}

		// Looked up on every call, so a rebuilt page gives no stale widget. It takes the first
		// text box in the window, which must remain the key's box.
		TSharedRef<SWidget> KeyBox() const { return FSlateTesting::FindFirstByType(Window.ToSharedRef(), TEXT("SEditableTextBox")).ToSharedRef(); }
		std::string BoxText() const { return Utf8(StaticCastSharedRef<SEditableTextBox>(KeyBox())->GetText().ToString()); }

		bool Press(const FString& Label) const
		{
			// Clicks the first button whose content holds the label and returns what the click
			// returned. With no such button the test fails here and names the label.
			for (const TSharedRef<SWidget>& Button : FSlateTesting::FindAllByType(Window.ToSharedRef(), TEXT("SButton")))
			{
				if (FSlateTesting::FindText(Button, Label).IsValid()) { return FSlateTesting::Click(Button); }
			}
			ADD_FAILURE() << "no button " << Utf8(Label);
			return false;
		}

		// Asks the customization and not the drawn text, so the answer is current without pumping
		// a frame.
		std::string KeyLine() const { return Utf8(Page->KeyLineText().ToString()); }
		std::string CheckLine() const { return Utf8(Page->CheckLineText().ToString()); }

		FTempFolder Config;
		std::string SavedConfigHome;
		TSharedPtr<FTeskuSettingsCustomization> Page;
		TSharedPtr<IDetailsView> View;
		TSharedPtr<SWindow> Window;
	};
}

TEST_F(FTeskuSettingsPageTest, TheAccountCategoryComesFirstAndHidesTheStoredKey)
{
	Open();
	const IDetailLayoutBuilder* Layout = View->GetLayoutForTesting();
	ASSERT_NE(Layout, nullptr);
	EXPECT_TRUE(Layout->IsPropertyHidden(TEXT("ApiKeyEntry")));
	TArray<FName> Names;
	Layout->GetCategoryNames(Names);
	ASSERT_TRUE(Names.Contains(FName(TEXT("Account"))));
	EXPECT_TRUE(Utf8(FSlateTesting::WhyNotOperable(KeyBox())).empty());
	// No key anywhere: nothing is checked and the check and note lines are collapsed.
	EXPECT_EQ(KeyLine(), "No API key yet. Paste your key above: it is saved and checked straight away.");
	EXPECT_TRUE(Page->KeyLineTooltip().IsEmpty());
	EXPECT_EQ(Page->KeyLineColor().GetColorUseRule(), ESlateColorStylingMode::UseColor_Foreground_Subdued);
	EXPECT_FALSE(FTeskuKeyCheck::Get().bStarted);
	EXPECT_FALSE(FSlateTesting::FindText(Window.ToSharedRef(), TEXT("Checking the key...")).IsValid());
}

TEST_F(FTeskuSettingsPageTest, TheKeyLineSaysWhereTheKeyComesFrom)
{
	struct FCase
	{
		const char* Name;
		const TCHAR* Env;
		const TCHAR* Override;
		const TCHAR* Stored;
		const char* Line;
	};
	// Three rows keep the environment variable set to show the order of precedence: a session key
	// wins over it, and so does a stored key. No row has both a session key and a stored one.
	const FCase Cases[] = {
		{"none", nullptr, nullptr, nullptr, "No API key yet. Paste your key above: it is saved and checked straight away."},
		{"environment", LiveKey, nullptr, nullptr, "API key: from the TESKU_API_KEY environment variable."},
		{"session override", LiveKey, TestKey, nullptr, "API key: set for this session only."},
		{"stored", LiveKey, nullptr, TestKey, "API key saved."},
	};
	Open();
	for (const FCase& Case : Cases)
	{
		// Every source is set or removed in each round. Otherwise the session key of the third row
		// would still be there when the fourth asks for the stored one.
		if (Case.Env) { setenv("TESKU_API_KEY", TCHAR_TO_UTF8(Case.Env), 1); }
		else { unsetenv("TESKU_API_KEY"); }
		UseKey(Case.Override ? FString(Case.Override) : FString());
		if (Case.Stored) { ASSERT_TRUE(FTeskuSecretStore::Set(Case.Stored)); }
		else { FTeskuSecretStore::Clear(); }
		EXPECT_EQ(KeyLine(), Case.Line) << Case.Name;
		const std::string Tip = Utf8(Page->KeyLineTooltip().ToString());
		if (Case.Env) { EXPECT_EQ(Tip, "Stored with Windows DPAPI outside the project: " + Utf8(FTeskuSecretStore::FilePath())) << Case.Name; }
		else { EXPECT_TRUE(Tip.empty()) << Case.Name; }
	}
	unsetenv("TESKU_API_KEY");
}

TEST_F(FTeskuSettingsPageTest, APastedKeySavesAndIsCheckedTypingNeverSaves)
{
	Open();
	ASSERT_TRUE(FSlateTesting::Paste(KeyBox(), FString(TEXT("  ")) + LiveKey + TEXT("\r\n"))) << Utf8(FSlateTesting::GetLastRefusal());
	EXPECT_EQ(Utf8(FTeskuSecretStore::Get()), Utf8(LiveKey));
	EXPECT_EQ(BoxText(), "");
	EXPECT_EQ(KeyLine(), "API key saved.");
	EXPECT_EQ(Page->KeyLineColor().GetSpecifiedColor(), StyleColor(TEXT("Tesku.Colors.Ok")));
	// The check runs on after the paste returns, so the line shows this until the fake service's
	// answer is handled. Its balance of 1234 then reads as 1,234.
	EXPECT_EQ(CheckLine(), "Checking the key...");
	ASSERT_TRUE(UntilAnswered());
	EXPECT_EQ(CheckLine(), "Connected: 1,234 credits.");
	FSlateTesting::PumpFrames(1);
	EXPECT_TRUE(FSlateTesting::FindText(Window.ToSharedRef(), TEXT("Connected: 1,234 credits.")).IsValid());

	// Typed a character at a time, a longer key is kept whole until Enter.
	const FString Longer = FString(LiveKey) + TEXT("9999");
	ASSERT_TRUE(FSlateTesting::TypeText(KeyBox(), Longer));
	EXPECT_EQ(Utf8(FTeskuSecretStore::Get()), Utf8(LiveKey));
	// Typing Longer passes through the whole of LiveKey before the last four characters. Saving at
	// that point would empty the box and leave 9999 in it. The store already holds LiveKey and
	// could not tell the difference, so the box's text is what proves it.
	EXPECT_EQ(BoxText(), Utf8(Longer));
	ASSERT_TRUE(FSlateTesting::Commit(KeyBox()));
	EXPECT_EQ(Utf8(FTeskuSecretStore::Get()), Utf8(Longer));
	EXPECT_EQ(BoxText(), "");
}

TEST_F(FTeskuSettingsPageTest, EnterSavesAnyTextAndAnEmptySaveDoesNothing)
{
	Open();
	EXPECT_TRUE(Press(TEXT("Save")));
	EXPECT_FALSE(FTeskuSecretStore::IsSet());
	EXPECT_FALSE(FTeskuKeyCheck::Get().bStarted);
	ASSERT_TRUE(FSlateTesting::TypeText(KeyBox(), TEXT("not-a-key")));
	EXPECT_FALSE(FTeskuSecretStore::IsSet());
	ASSERT_TRUE(FSlateTesting::Commit(KeyBox()));
	EXPECT_EQ(Utf8(FTeskuSecretStore::Get()), "not-a-key");
	// A pasted text without the key form is not saved by itself.
	ASSERT_TRUE(FSlateTesting::Paste(KeyBox(), TEXT("sk-0123456789abcdef0123456789abcdef")));
	// The text waits in the box, so the Save below can store it over the old key.
	EXPECT_EQ(Utf8(FTeskuSecretStore::Get()), "not-a-key");
	EXPECT_TRUE(Press(TEXT("Save")));
	EXPECT_EQ(Utf8(FTeskuSecretStore::Get()), "sk-0123456789abcdef0123456789abcdef");
}

TEST_F(FTeskuSettingsPageTest, ARefusingStoreKeepsTheTextAndSaysSo)
{
	Open();
	// Typed, not pasted: a paste would be saved before the store is blocked.
	ASSERT_TRUE(FSlateTesting::TypeText(KeyBox(), LiveKey));
	// A file where the key's folder goes: the store cannot write.
	std::filesystem::create_directories(Config.Std());
	// The temporary stream closes at the end of this statement, so the file is on disk before Save
	// is pressed.
	std::ofstream(Config.Std() / "Tesku") << "in the way";
	const int32 Serial = FTeskuKeyCheck::Get().Serial;
	EXPECT_TRUE(Press(TEXT("Save")));
	EXPECT_EQ(CheckLine(), "Could not save the key.");
	EXPECT_EQ(BoxText(), Utf8(LiveKey));
	EXPECT_EQ(FTeskuKeyCheck::Get().Serial, Serial);
	EXPECT_EQ(FTeskuKeyCheck::Get().State, ETeskuKeyCheckState::Idle);
}

TEST_F(FTeskuSettingsPageTest, KeyClearedStaysUntilSaveOrTest)
{
	ASSERT_TRUE(FTeskuSecretStore::Set(LiveKey));
	Open();
	// A stored key is checked the first time the page is shown.
	EXPECT_TRUE(FTeskuKeyCheck::Get().bStarted);
	ASSERT_TRUE(UntilAnswered());
	EXPECT_TRUE(Press(TEXT("Clear")));
	EXPECT_FALSE(FTeskuSecretStore::IsSet());
	EXPECT_EQ(CheckLine(), "Key cleared.");
	EXPECT_EQ(FTeskuKeyCheck::Get().State, ETeskuKeyCheckState::Idle);
	// Waits once more so that a late answer has its chance: one that arrived after Clear would
	// replace the message.
	ASSERT_TRUE(UntilAnswered());
	EXPECT_EQ(CheckLine(), "Key cleared.");

	EXPECT_TRUE(Press(TEXT("Test connection")));
	EXPECT_TRUE(CheckLine().empty()) << CheckLine();
	EXPECT_TRUE(Press(TEXT("Clear")));
	ASSERT_TRUE(FSlateTesting::Paste(KeyBox(), LiveKey));
	EXPECT_EQ(CheckLine(), "Checking the key...");
}

TEST_F(FTeskuSettingsPageTest, AFailedCheckTurnsBothLinesToTheDangerColour)
{
	// Takes the place of the good answer from SetUp. It has to be routed before Open, since a
	// stored key is checked as soon as the page shows.
	FakeAccount::RouteCredits(Service, FFakeResponse::Error(401, "UNAUTHORIZED", "Bad key"));
	ASSERT_TRUE(FTeskuSecretStore::Set(LiveKey));
	Open();
	ASSERT_TRUE(UntilAnswered());
	EXPECT_EQ(CheckLine(), "Test failed: Invalid API key. Update it in Editor Preferences > Plugins > Tesku.");
	EXPECT_EQ(Page->KeyLineColor().GetSpecifiedColor(), StyleColor(TEXT("Tesku.Colors.Danger")));
	EXPECT_EQ(FTeskuKeyCheck::Get().StatusColor().GetSpecifiedColor(), StyleColor(TEXT("Tesku.Colors.Danger")));
}

TEST_F(FTeskuSettingsPageTest, TheLinksOpenTheSitesKeyPageItsCreditsPageAndTheSiteItself)
{
	Open();
	const TSharedPtr<SWidget> Links = FSlateTesting::FindText(Window.ToSharedRef(), TEXT("On tesku.example"));
	ASSERT_TRUE(Links.IsValid());
	struct FCase
	{
		const TCHAR* Label;
		const TCHAR* Tip;
		const char* Url;
	};
	const FCase Cases[] = {
		{TEXT("Get an API key"), TEXT("Make or copy your key on tesku.example, then paste it above and press Save"),
			"https://www.tesku.example/dashboard/projects?settings=api"},
		{TEXT("Top up credits"), TEXT("Buy credits on tesku.example. The balance is fetched again when you come back to the editor."),
			"https://www.tesku.example/dashboard/projects?settings=credits"},
		{TEXT("Open tesku.example"), TEXT(""), "https://www.tesku.example"},
	};
	const bool bWasAutomation = GIsAutomationTesting;
	GIsAutomationTesting = false;
	TeskuUi::bTopUpOpened = false;
	for (const FCase& Case : Cases)
	{
		const TSharedPtr<SWidget> Label = FSlateTesting::FindText(Window.ToSharedRef(), Case.Label);
		ASSERT_TRUE(Label.IsValid()) << Utf8(Case.Label);
		TSharedPtr<SWidget> Button = Label;
		// The tooltip belongs to the button, not to the label in it. The climb ends at the nearest
		// SButton, or at null past the root, which the assert below catches.
		while (Button.IsValid() && Button->GetTypeAsString() != TEXT("SButton")) { Button = Button->GetParentWidget(); }
		ASSERT_TRUE(Button.IsValid()) << Utf8(Case.Label);
		EXPECT_EQ(Utf8(Button->GetToolTipText().ToString()), Utf8(Case.Tip)) << Utf8(Case.Label);
		// The list may hold entries from earlier launches, so its growth is checked: 2 before must
		// be 3 after. No launch and a double launch both fail.
		const int32 Before = UE::Testing::GetRefusedLaunchUrls().Num();
		EXPECT_TRUE(Press(Case.Label));
		const TArray<FString> Urls = UE::Testing::GetRefusedLaunchUrls();
		ASSERT_EQ(Urls.Num(), Before + 1) << Utf8(Case.Label);
		EXPECT_EQ(Utf8(Urls.Last()), Case.Url);
	}
	EXPECT_TRUE(TeskuUi::bTopUpOpened) << "the credits page asks for the balance again on return";
	TeskuUi::bRefreshCreditsOnActivate = false;
	GIsAutomationTesting = bWasAutomation;
}
