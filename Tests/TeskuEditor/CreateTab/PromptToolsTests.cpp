// The prompt tools under a prompt box: the recent prompts of the host's own list (labels cut at 90
// characters without splitting a character, the whole prompt picked), the greyed entry of an empty
// list, and the style menu's presets and how a pick rewrites the prompt.
#include <gtest/gtest.h>

#include <string>
#include "CoreGlobals.h"
#include "Framework/Application/SlateApplication.h"
#include "Framework/Testing/SlateControlTesting.h"
#include "Framework/Testing/SlateTesting.h"
#include "History/TeskuHistory.h"
#include "History/TeskuStylePresets.h"
#include "Settings/TeskuProjectSettings.h"
#include "TempFolder.h"
#include "TeskuTestHelpers.h"
#include "Testing/ObjectTesting.h"
#include "UI/Kit/STeskuPromptTools.h"
#include "UI/Kit/TeskuStyle.h"
#include "UI/Kit/TeskuUiTags.h"
#include "Widgets/Input/SComboButton.h"
#include "Widgets/SWindow.h"

namespace
{
	// The tools read and write the fixture's Prompt through callbacks, so a test sets Prompt,
	// picks a menu entry and reads Prompt back. The history folder and the settings are reset
	// around each test because both are reached through globals.
	class FPromptToolsTest : public testing::Test
	{
	protected:
		void SetUp() override
		{
			// Slate has to exist before the style set and the widgets that Make builds.
			FSlateApplication::Create();
			FTeskuStyle::Create();
			GIsAutomationTesting = true;
			FTeskuHistory::Get().UseFolder(Folder.Path());
			// A fresh default object drops the StylePresets that an earlier test wrote into the
			// settings.
			UE::Testing::RecreateDefaultObject(UTeskuProjectSettings::StaticClass());
		}

		void TearDown() override
		{
			// The widget is released first: as a fixture member it would otherwise live on until
			// after Slate has been shut down.
			Tools.Reset();
			FTeskuHistory::Get().UseFolder(FString());
			UE::Testing::RecreateDefaultObject(UTeskuProjectSettings::StaticClass());
			FTeskuStyle::Shutdown();
			FSlateApplication::Shutdown();
			GIsAutomationTesting = false;
		}

		/** The tools over this test's prompt text, with or without the getter. */
		TSharedRef<STeskuPromptTools> Make(const TCHAR* Prefix, const TCHAR* Key, bool bWithGetter = true)
		{
			// The arguments are filled by hand instead of through SNew because the getter is bound
			// only on request.
			STeskuPromptTools::FArguments Args;
			Args.IdPrefix(Prefix).PromptKey(Key).OnSetPrompt_Lambda([this](const FString& Text) { Prompt = Text; ++Writes; });
			// The getter reads Prompt when it is called, so a test may change Prompt after Make
			// and the next pick sees the new text.
			if (bWithGetter) { Args.OnGetPrompt_Lambda([this]() { return Prompt; }); }
			Tools = SArgumentNew(Args, STeskuPromptTools);
			return Tools.ToSharedRef();
		}

		static std::string TooltipOf(const TSharedPtr<SWidget>& Entry) { return Entry.IsValid() ? Utf8(Entry->GetToolTipText().ToString()) : "<none>"; }

		FTempFolder Folder;
		TSharedPtr<STeskuPromptTools> Tools;
		FString Prompt;
		// Counts calls of the setter, including those that write the same text again.
		int32 Writes = 0;
	};
}

TEST_F(FPromptToolsTest, AnEmptyListOffersOneGreyedEntryThatCannotBePicked)
{
	Make(TEXT("Create"), TEXT("create"));
	const TSharedRef<SWidget> Menu = Tools->MakeRecentMenu();
	const FString NoneYet = TEXT("No prompts yet: the ones you run show here");
	const TSharedPtr<SWidget> Entry = FSlateControlTesting::FindMenuEntry(Menu, NoneYet);
	ASSERT_TRUE(Entry.IsValid());
	EXPECT_EQ(FSlateTesting::FindAllByType(Menu, TEXT("SMenuEntryButton")).Num(), 1);
	// Invoking a greyed entry is refused and returns false, so the setter is never reached.
	EXPECT_FALSE(FSlateControlTesting::InvokeMenuEntry(Menu, NoneYet));
	EXPECT_EQ(TooltipOf(Entry), "");
	EXPECT_EQ(Writes, 0);
}

TEST_F(FPromptToolsTest, RecentLabelsAreCutAt90CharactersNeverInsideACharacter)
{
	const FString Emoji = FString(TEXT("\xD83D\xDE00")); // one character, two UTF-16 units
	struct FCase
	{
		const char* What;
		FString Prompt;
		FString Label;
	};
	const FString Ninety = FString::ChrN(90, TEXT('a'));
	// Lengths count UTF-16 units. 91 units keep 87 and gain three dots, 90 again. A pair at units
	// 86 and 87 would be split by a cut after 87, so the cut moves back to 86 and the label has 89
	// units. A pair at 85 and 86 ends right at the cut and stays.
	const FCase Cases[] = {
		{"90 characters stay whole", Ninety, Ninety},
		{"91 become 87 and three dots", Ninety + TEXT("b"), FString::ChrN(87, TEXT('a')) + TEXT("...")},
		{"a pair across the cut goes whole", FString::ChrN(86, TEXT('c')) + Emoji + FString::ChrN(10, TEXT('d')), FString::ChrN(86, TEXT('c')) + TEXT("...")},
		{"a pair before the cut stays", FString::ChrN(85, TEXT('e')) + Emoji + FString::ChrN(10, TEXT('f')), FString::ChrN(85, TEXT('e')) + Emoji + TEXT("...")},
		{"line breaks stay", TEXT("two\nlines"), TEXT("two\nlines")},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Utf8(STeskuPromptTools::RecentLabel(Case.Prompt)), Utf8(Case.Label)) << Case.What;
	}

	// In the menu: the label shows, the tooltip and the pick are the whole prompt.
	const FString Long = Cases[1].Prompt;
	FTeskuHistory::Get().AddPrompt(TEXT("create"), Long);
	FTeskuHistory::Get().AddPrompt(TEXT("create"), TEXT("an oak barrel"));
	Make(TEXT("Create"), TEXT("create"));
	const TSharedRef<SWidget> Menu = Tools->MakeRecentMenu();
	EXPECT_EQ(FSlateTesting::FindAllByType(Menu, TEXT("SMenuEntryButton")).Num(), 2);
	// The entry is looked up by its cut label, while its tooltip still holds all 91 characters.
	const TSharedPtr<SWidget> Entry = FSlateControlTesting::FindMenuEntry(Menu, Cases[1].Label);
	EXPECT_EQ(TooltipOf(Entry), Utf8(Long));
	// Text is already in the box, so the check below shows that a pick replaces it and does not
	// append.
	Prompt = TEXT("something typed");
	ASSERT_TRUE(FSlateControlTesting::InvokeMenuEntry(Menu, Cases[1].Label)) << Utf8(FSlateTesting::GetLastRefusal());
	EXPECT_EQ(Utf8(Prompt), Utf8(Long));
}

TEST_F(FPromptToolsTest, EachHostShowsItsOwnListNewestFirst)
{
	// Two keys are filled in one history, so a menu that ignored its PromptKey would show three
	// entries instead of two.
	FTeskuHistory::Get().AddPrompt(TEXT("create"), TEXT("an oak barrel"));
	FTeskuHistory::Get().AddPrompt(TEXT("create"), TEXT("a brass lamp"));
	FTeskuHistory::Get().AddPrompt(TEXT("retexture"), TEXT("rusty iron"));

	Make(TEXT("Create"), TEXT("create"));
	const TSharedRef<SWidget> CreateMenu = Tools->MakeRecentMenu();
	const TArray<TSharedRef<SWidget>> Entries = FSlateTesting::FindAllByType(CreateMenu, TEXT("SMenuEntryButton"));
	ASSERT_EQ(Entries.Num(), 2);
	EXPECT_EQ(TooltipOf(Entries[0]), "a brass lamp");
	EXPECT_EQ(TooltipOf(Entries[1]), "an oak barrel");
	EXPECT_FALSE(FSlateControlTesting::FindMenuEntry(CreateMenu, TEXT("rusty iron")).IsValid());

	// Make replaces Tools, so from here on the searches by tag look at the Retexture widget.
	Make(TEXT("Retexture"), TEXT("retexture"));
	const TSharedRef<SWidget> RetextureMenu = Tools->MakeRecentMenu();
	EXPECT_TRUE(FSlateControlTesting::FindMenuEntry(RetextureMenu, TEXT("rusty iron")).IsValid());
	EXPECT_FALSE(FSlateControlTesting::FindMenuEntry(RetextureMenu, TEXT("an oak barrel")).IsValid());
	// The ids follow the prefix, and the button opens the menu built now.
	EXPECT_TRUE(TeskuUi::FindTagged(Tools.ToSharedRef(), TEXT("Retexture.Style")).IsValid());
	const TSharedPtr<SWidget> Button = TeskuUi::FindTagged(Tools.ToSharedRef(), TEXT("Retexture.RecentPrompts"));
	ASSERT_TRUE(Button.IsValid());
	EXPECT_EQ(Utf8(Button->GetToolTipText().ToString()), "Prompts you used here before, newest first: pick one to use it again");
	// This prompt is added after the tools and RetextureMenu were built, so it can show up below
	// only if opening the button builds the menu again.
	FTeskuHistory::Get().AddPrompt(TEXT("retexture"), TEXT("mossy stone"));
	// The button needs a window that has been added and arranged before its menu can be opened.
	const TSharedRef<SWindow> Window = SNew(SWindow).ClientSize(FVector2D(400.0, 100.0))[Tools.ToSharedRef()];
	FSlateApplication::Get().AddWindow(Window);
	FSlateApplication::Get().ArrangeWindow(Window);
	// The static cast checks nothing: it relies on the widget tagged RecentPrompts being an
	// SComboButton.
	const TSharedPtr<SWidget> Opened = FSlateControlTesting::OpenComboButton(StaticCastSharedRef<SComboButton>(Button.ToSharedRef()));
	ASSERT_TRUE(Opened.IsValid()) << Utf8(FSlateTesting::GetLastRefusal());
	EXPECT_TRUE(FSlateControlTesting::FindMenuEntry(Opened, TEXT("mossy stone")).IsValid());
	// The menu is closed before the window it was opened from is destroyed.
	FSlateApplication::Get().DismissAllMenus();
	FSlateApplication::Get().DestroyWindowImmediately(Window);
}

TEST_F(FPromptToolsTest, AStyleAddsItsWordsOnceAndReplacesAnotherStyle)
{
	UTeskuProjectSettings* Settings = GetMutableDefault<UTeskuProjectSettings>();
	auto Preset = [](const TCHAR* Name, const TCHAR* Text)
	{
		FTeskuStylePreset Made;
		Made.Name = Name;
		Made.Text = Text;
		return Made;
	};
	// Only the first preset is usable. One has a name of spaces and one has words of spaces, and
	// both are left out, hence the built-in count plus 1 below.
	Settings->StylePresets = {Preset(TEXT("Studio look"), TEXT("our studio's clean look")), Preset(TEXT("  "), TEXT("hidden words")), Preset(TEXT("Blank words"), TEXT(" "))};
	Make(TEXT("Create"), TEXT("create"));
	const TSharedRef<SWidget> Menu = Tools->MakeStyleMenu();
	const TArray<TSharedRef<SWidget>> Entries = FSlateTesting::FindAllByType(Menu, TEXT("SMenuEntryButton"));
	ASSERT_EQ(Entries.Num(), TeskuBuiltInStylePresetCount + 1);
	// The project's presets follow the built-in ones.
	EXPECT_EQ(TooltipOf(Entries.Last()), "our studio's clean look");
	EXPECT_FALSE(FSlateControlTesting::FindMenuEntry(Menu, TEXT("Blank words")).IsValid());

	const std::string Weathered = "weathered and well used, scuffed edges, faded finish, dust in the crevices";
	ASSERT_TRUE(FSlateControlTesting::InvokeMenuEntry(Menu, TEXT("Weathered")));
	EXPECT_EQ(Utf8(Prompt), Weathered) << "an empty prompt becomes the words";

	// The outer spaces are trimmed before the words are joined on with a comma and a space.
	Prompt = TEXT("  an oak barrel ");
	ASSERT_TRUE(FSlateControlTesting::InvokeMenuEntry(Menu, TEXT("Weathered")));
	EXPECT_EQ(Utf8(Prompt), "an oak barrel, " + Weathered);
	const int32 WritesBefore = Writes;
	// The words are already at the end of the prompt, so picking the style again must not add them
	// a second time.
	ASSERT_TRUE(FSlateControlTesting::InvokeMenuEntry(Menu, TEXT("Weathered")));
	EXPECT_EQ(Utf8(Prompt), "an oak barrel, " + Weathered) << "twice changes nothing";
	EXPECT_EQ(Writes, WritesBefore + 1) << "the result is written back even when equal";
	// Only the words of the earlier style are taken out; the typed "an oak barrel" stays in front
	// of the new ones.
	ASSERT_TRUE(FSlateControlTesting::InvokeMenuEntry(Menu, TEXT("Brand new")));
	EXPECT_EQ(Utf8(Prompt), "an oak barrel, brand new, clean factory finish, crisp edges") << "a second style replaces the first";
}

TEST_F(FPromptToolsTest, WithoutAGetterAStyleAppliesToAnEmptyPrompt)
{
	Make(TEXT("Create"), TEXT("create"), false);
	// The tools have no getter to see this text with, so the pick overwrites it with the bare
	// words of the style.
	Prompt = TEXT("an oak barrel");
	ASSERT_TRUE(FSlateControlTesting::InvokeMenuEntry(Tools->MakeStyleMenu(), TEXT("Antique")));
	EXPECT_EQ(Utf8(Prompt), "antique, aged patina, tarnished metal, worn lacquer");
}
