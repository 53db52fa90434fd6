// Controls driven as a person would: clicks, toggles, hover, scrolling, focus and typing keys,
// every operation refused where a person could not do it, and the picture of a window.
#include <gtest/gtest.h>

#include <string>

#include "Framework/Testing/SlateTesting.h"
#include "Framework/Testing/WidgetSnapshot.h"
#include "HAL/PlatformMisc.h"
#include "Misc/Paths.h"
#include "Styling/AppStyle.h"
#include "Support/SlateTestSupport.h"
#include "TeskuTestHelpers.h"
#include "TempFolder.h"
#include "Types/TagMetaData.h"
#include "Widgets/Images/SImage.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Input/SCheckBox.h"
#include "Widgets/Layout/SBorder.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/Layout/SScrollBox.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/Text/SRichTextBlock.h"
#include "Widgets/Text/STextBlock.h"
#include "WidgetSnapshotFile.h"

namespace
{
	class FSlateControlTest : public FSlateTestBase
	{
	};
}

TEST_F(FSlateControlTest, AClickRunsTheButtonOnceAndATextMakesItsLabel)
{
	int32 Clicks = 0;
	TSharedPtr<SButton> Button;
	Show(SNew(SVerticalBox) + SVerticalBox::Slot().AutoHeight()[SAssignNew(Button, SButton)
		.Text(FText::FromString(TEXT("Go")))
		.AddMetaData<FTagMetaData>(FName(TEXT("Test.Go")))
		.OnClicked_Lambda([&Clicks]() { ++Clicks; return FReply::Handled(); })]);
	// The tag is looked up from the top-level window down, so this also shows that the window was
	// added to the application and that the metadata reached the button.
	EXPECT_EQ(FSlateTesting::FindByTag(FSlateApplication::Get().GetTopLevelWindows()[0], TEXT("Test.Go")), Button);
	ASSERT_TRUE(FSlateTesting::Click(Button.ToSharedRef())) << Utf8(FSlateTesting::GetLastRefusal());
	EXPECT_EQ(Clicks, 1);
	EXPECT_FALSE(Button->IsPressed());
	// A press captures the mouse. If the release left the capture in place, later pointer events
	// would keep going to this button.
	EXPECT_FALSE(FSlateApplication::Get().GetMouseCaptor().IsValid()) << "the release ends the capture";
	const TSharedPtr<SWidget> Label = FSlateTesting::FindText(Button.ToSharedRef(), TEXT("Go"));
	ASSERT_TRUE(Label.IsValid());
	// The Text argument makes a text block that is a direct child of the button, with no widget in
	// between.
	EXPECT_EQ(Label->GetParentWidget(), Button);
}

TEST_F(FSlateControlTest, APressIsReleasedOnceByTheMouseOrByLosingTheCapture)
{
	// All three handlers write to one string, so a comparison checks their order as well as how
	// often each one ran.
	std::string Events;
	TSharedPtr<SButton> Button;
	Show(SNew(SVerticalBox) + SVerticalBox::Slot().AutoHeight()[SAssignNew(Button, SButton)
		.Text(FText::FromString(TEXT("Hold")))
		.OnPressed_Lambda([&Events]() { Events += "pressed "; })
		.OnReleased_Lambda([&Events]() { Events += "released "; })
		.OnClicked_Lambda([&Events]() { Events += "clicked "; return FReply::Handled(); })]);

	ASSERT_TRUE(FSlateTesting::MouseDown(Button.ToSharedRef())) << Utf8(FSlateTesting::GetLastRefusal());
	EXPECT_EQ(Events, "pressed ");
	ASSERT_TRUE(FSlateTesting::MouseUp(Button.ToSharedRef())) << Utf8(FSlateTesting::GetLastRefusal());
	// Released comes before clicked, so a click handler already sees the button up.
	EXPECT_EQ(Events, "pressed released clicked ");

	// The capture taken away mid-press (the application deactivated, a menu opened): released, no click.
	Events.clear();
	ASSERT_TRUE(FSlateTesting::MouseDown(Button.ToSharedRef()));
	// No mouse-up follows here. Losing the capture must by itself end the press, or the button
	// would stay down for good.
	FSlateApplication::Get().ReleaseAllPointerCapture();
	EXPECT_EQ(Events, "pressed released ");
	EXPECT_FALSE(Button->IsPressed());
	FSlateApplication::Get().ReleaseAllPointerCapture();
	EXPECT_EQ(Events, "pressed released ") << "a button not pressed has nothing to release";
}

TEST_F(FSlateControlTest, OperationsRefuseWhatAPersonCouldNotDo)
{
	int32 Clicks = 0;
	bool bEnabled = false;
	EVisibility Shown = EVisibility::Visible;
	TSharedPtr<SButton> Disabled;
	TSharedPtr<SButton> Hidden;
	TSharedPtr<SButton> InCollapsed;
	TSharedPtr<SVerticalBox> CollapsedBox;
	TSharedPtr<SButton> Scrolled;
	// All the buttons share this counter, so a single click that slips through a refusal shows up
	// in the total, whichever button it came from.
	auto Count = [&Clicks]() { ++Clicks; return FReply::Handled(); };
	// The spacer is 100 tall and the scroll box is later held to 30, so the button starts well
	// below the visible part.
	TSharedRef<SScrollBox> Scroll = SNew(SScrollBox) + SScrollBox::Slot()[SNew(SBox).HeightOverride(100.0f)]
		+ SScrollBox::Slot()[SAssignNew(Scrolled, SButton).OnClicked_Lambda(Count)];
	Show(SNew(SVerticalBox)
		+ SVerticalBox::Slot().AutoHeight()[SAssignNew(Disabled, SButton).IsEnabled_Lambda([&bEnabled]() { return bEnabled; }).OnClicked_Lambda(Count)]
		+ SVerticalBox::Slot().AutoHeight()[SAssignNew(Hidden, SButton).Visibility_Lambda([&Shown]() { return Shown; }).OnClicked_Lambda(Count)]
		+ SVerticalBox::Slot().AutoHeight()[SAssignNew(CollapsedBox, SVerticalBox).IsEnabled(false)
			+ SVerticalBox::Slot()[SAssignNew(InCollapsed, SButton).OnClicked_Lambda(Count)]]
		+ SVerticalBox::Slot().AutoHeight()[SNew(SBox).HeightOverride(30.0f)[Scroll]]);
	TSharedPtr<SButton> NeverShown;
	// The window is never passed to Show, so the button has no geometry to click on. NeverShown
	// keeps the button alive after the statement ends.
	SNew(SWindow)[SAssignNew(NeverShown, SButton).OnClicked_Lambda(Count)];

	struct FCase
	{
		const char* What;
		TSharedPtr<SButton> Button;
		const char* Why;
	};
	// Each case pairs a button with a piece of the refusal text, which makes sure it was refused
	// for the expected reason and not by accident for another.
	const FCase Refused[] = {
		{"disabled", Disabled, "disabled"},
		{"inside a disabled box", InCollapsed, "disabled"},
		{"in a window never laid out", NeverShown, "never laid out"},
		{"scrolled out of its scroll box", Scrolled, "scrolled out of view"},
	};
	for (const FCase& Case : Refused)
	{
		EXPECT_FALSE(FSlateTesting::Click(Case.Button.ToSharedRef())) << Case.What;
		// Read before the hover below, which is refused as well and could put its own reason in
		// place of this one.
		EXPECT_TRUE(FSlateTesting::GetLastRefusal().Contains(UTF8_TO_TCHAR(Case.Why))) << Case.What << ": " << Utf8(FSlateTesting::GetLastRefusal());
		EXPECT_FALSE(FSlateTesting::Hover(Case.Button.ToSharedRef())) << Case.What;
	}
	// The button reads its visibility through the lambda, so changing the local is enough and no
	// tick is needed before the next click.
	Shown = EVisibility::Hidden;
	EXPECT_FALSE(FSlateTesting::Click(Hidden.ToSharedRef()));
	Shown = EVisibility::Collapsed;
	EXPECT_FALSE(FSlateTesting::Click(Hidden.ToSharedRef()));
	EXPECT_TRUE(FSlateTesting::GetLastRefusal().Contains(TEXT("Collapsed")));
	EXPECT_EQ(Clicks, 0) << "no refused click ran anything";

	// From here on the same widgets must accept clicks, which shows that the refusals followed
	// their state and were not remembered.
	bEnabled = true;
	Shown = EVisibility::Visible;
	EXPECT_TRUE(FSlateTesting::Click(Disabled.ToSharedRef())) << "the bound state is read again";
	EXPECT_TRUE(FSlateTesting::Click(Hidden.ToSharedRef()));
	// A negative amount scrolls towards the end of the content. The tick after it lets the layout
	// take the new offset before the button is clicked.
	ASSERT_TRUE(FSlateTesting::Scroll(Scroll, -3.0f)) << Utf8(FSlateTesting::GetLastRefusal());
	FSlateApplication::Get().Tick();
	EXPECT_TRUE(FSlateTesting::Click(Scrolled.ToSharedRef())) << Utf8(FSlateTesting::GetLastRefusal());
	// One click each from the formerly disabled, hidden and scrolled-out buttons; the refused
	// attempts added nothing.
	EXPECT_EQ(Clicks, 3);
}

TEST_F(FSlateControlTest, ACheckBoxKeepsAnUnboundStateAndOnlyReportsABoundOne)
{
	TArray<ECheckBoxState> Reported;
	ECheckBoxState Bound = ECheckBoxState::Unchecked;
	TSharedPtr<SCheckBox> Free;
	TSharedPtr<SCheckBox> Owned;
	// Free has no IsChecked binding and so stores its own state. Owned reads Bound every time, and
	// its handler only records the request without changing Bound.
	Show(SNew(SVerticalBox)
		+ SVerticalBox::Slot().AutoHeight()[SAssignNew(Free, SCheckBox).OnCheckStateChanged_Lambda([&Reported](ECheckBoxState State) { Reported.Add(State); })]
		+ SVerticalBox::Slot().AutoHeight()[SAssignNew(Owned, SCheckBox)
			.IsChecked_Lambda([&Bound]() { return Bound; })
			.OnCheckStateChanged_Lambda([&Reported](ECheckBoxState State) { Reported.Add(State); })
			[SNew(STextBlock).Text(FText::FromString(TEXT("Owned")))]]);
	ASSERT_TRUE(FSlateTesting::Toggle(Free.ToSharedRef()));
	EXPECT_TRUE(Free->IsChecked());
	ASSERT_TRUE(FSlateTesting::Toggle(Owned.ToSharedRef()));
	EXPECT_FALSE(Owned->IsChecked()) << "the owner has not changed its state";
	Bound = ECheckBoxState::Checked;
	EXPECT_TRUE(Owned->IsChecked());
	// The requested state is the opposite of the bound one. Bound is now Checked, so the space bar
	// reports Unchecked, while the earlier toggle reported Checked because Bound was still
	// Unchecked.
	ASSERT_TRUE(FSlateTesting::PressKey(Owned.ToSharedRef(), EKeys::SpaceBar));
	// In order: Free toggled, Owned toggled, Owned by key. The report arrives whether or not the
	// state then changes.
	ASSERT_EQ(Reported.Num(), 3);
	EXPECT_EQ(Reported[0], ECheckBoxState::Checked);
	EXPECT_EQ(Reported[1], ECheckBoxState::Checked);
	EXPECT_EQ(Reported[2], ECheckBoxState::Unchecked);
	EXPECT_EQ(FSlateApplication::Get().GetKeyboardFocusedWidget(), Owned) << "a key goes to the focused widget";
	EXPECT_NEAR(Owned->GetDesiredSize().X, 16.0 + 4.0 + SlateTestUnits(7145.0), 1e-2) << "the box, the padding and the label";
}

TEST_F(FSlateControlTest, HoverEntersAndLeavesAndTimersRunWhileTheWindowIsShown)
{
	TSharedPtr<SButton> First;
	TSharedPtr<SButton> Second;
	int32 Hovers = 0;
	int32 Unhovers = 0;
	TSharedRef<SWindow> Window = Show(SNew(SVerticalBox)
		+ SVerticalBox::Slot().AutoHeight()[SAssignNew(First, SButton).OnHovered_Lambda([&Hovers]() { ++Hovers; }).OnUnhovered_Lambda([&Unhovers]() { ++Unhovers; })]
		+ SVerticalBox::Slot().AutoHeight()[SAssignNew(Second, SButton)]);
	ASSERT_TRUE(FSlateTesting::Hover(First.ToSharedRef()));
	EXPECT_TRUE(First->IsHovered());
	// There is one pointer, so moving it onto the second button is also what makes it leave the
	// first; nothing asks for the leave directly.
	ASSERT_TRUE(FSlateTesting::Hover(Second.ToSharedRef()));
	EXPECT_FALSE(First->IsHovered());
	EXPECT_TRUE(Second->IsHovered());
	EXPECT_EQ(Hovers, 1);
	EXPECT_EQ(Unhovers, 1);

	int32 Runs = 0;
	// A period of zero makes the timer due on every frame. Over three frames the first run
	// continues, the second returns Stop, and the third frame finds no timer left.
	First->RegisterActiveTimer(0.0f, FWidgetActiveTimerDelegate::CreateLambda([&Runs](double, float)
	{
		++Runs;
		return Runs < 2 ? EActiveTimerReturnType::Continue : EActiveTimerReturnType::Stop;
	}));
	FSlateTesting::PumpFrames(3);
	EXPECT_EQ(Runs, 2) << "stopped after it said so";
	EXPECT_EQ(First->GetNumActiveTimers(), 0);
	Window->HideWindow();
	// This timer never stops by itself, so if Runs stays at 2 over the two frames, the hidden
	// window is the only thing holding it back.
	Second->RegisterActiveTimer(0.0f, FWidgetActiveTimerDelegate::CreateLambda([&Runs](double, float) { ++Runs; return EActiveTimerReturnType::Continue; }));
	FSlateTesting::PumpFrames(2);
	EXPECT_EQ(Runs, 2) << "a hidden window's timers wait";
}

TEST_F(FSlateControlTest, RichTextShowsItsPlainText)
{
	struct FCase
	{
		const TCHAR* Markup;
		const char* Plain;
	};
	// A named tag and its closing mark are dropped and the text between them kept. A less-than
	// sign followed by a space opens no tag, so the comparison comes through unchanged.
	const FCase Cases[] = {
		{TEXT("<Bold>Hello</> World"), "Hello World"},
		{TEXT("<Link id=\"a\">x</>"), "x"},
		{TEXT("1 < 2 > 0"), "1 < 2 > 0"},
		{TEXT("none"), "none"},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Utf8(SRichTextBlock::StripMarkup(Case.Markup)), Case.Plain) << Utf8(Case.Markup);
	}
	TSharedRef<SRichTextBlock> Rich = SNew(SRichTextBlock).Text(FText::FromString(TEXT("<Bold>Hello</>")));
	EXPECT_EQ(Utf8(Rich->GetTypeAsString()), "SRichTextBlock");
	// The widget is in no window, so nothing has measured it yet; without this pass the desired
	// size would not be set. The expected width is that of Hello alone, without its markup.
	Rich->SlatePrepass(1.0f);
	EXPECT_NEAR(Rich->GetDesiredSize().X, SlateTestUnits(5191.0), 1e-3);
}

TEST_F(FSlateControlTest, TheSnapshotOfAWindowPlacesItsBoxesAndTexts)
{
	// The last argument is the scale. It multiplies the lengths inside the window, but the
	// window's own size stays 240 by 120, as the page's width and height below show.
	TSharedRef<SWindow> Window = Show(SNew(SBorder).BorderImage(FAppStyle::GetBrush(TEXT("ToolPanel.GroupBorder"))).Padding(8.0f)
		[SNew(SVerticalBox)
			+ SVerticalBox::Slot().AutoHeight()[SNew(STextBlock).Text(FText::FromString(TEXT("Hello <World>"))).Font(FAppStyle::GetFontStyle(TEXT("BoldFont")))]
			+ SVerticalBox::Slot().AutoHeight().HAlign(HAlign_Left)[SNew(SButton).Text(FText::FromString(TEXT("Press")))]
			+ SVerticalBox::Slot().AutoHeight()[SNew(SImage).Image(FAppStyle::GetBrush(TEXT("Icons.Error")))]],
		FVector2D(240.0, 120.0), 1.5f);
	const FString Html = FWidgetSnapshot::ToHtml(Window);
	EXPECT_TRUE(Html.StartsWith(TEXT("<!DOCTYPE html>")));
	EXPECT_TRUE(Html.Contains(TEXT("Hello &lt;World&gt;"))) << "text is escaped";
	EXPECT_TRUE(Html.Contains(TEXT("font-weight:bold")));
	EXPECT_TRUE(Html.Contains(TEXT("@font-face"))) << "the measuring font by file";
	EXPECT_TRUE(Html.Contains(TEXT("border-radius:6.0px"))) << "a radius of 4 at a scale of 1.5";
	EXPECT_TRUE(Html.Contains(TEXT("left:12.00px;top:12.00px;"))) << "the text inside the 8 of padding at 1.5";
	// Either the brush name or the picture's file name will do, so the test does not fix how the
	// page refers to the image.
	EXPECT_TRUE(Html.Contains(TEXT("Icons.Error")) || Html.Contains(TEXT("Error.svg")));
	EXPECT_TRUE(Html.Contains(TEXT("width:240px;height:120px;")));
	const FTempFolder Folder;
	EXPECT_TRUE(FWidgetSnapshot::SaveHtml(Window, Folder / TEXT("window.html")));
	EXPECT_TRUE(TeskuSnapshots::SaveWindow(Window, TEXT("sample-window")));
}
