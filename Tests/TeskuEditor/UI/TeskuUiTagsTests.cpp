// The UI id tags and the search over a widget tree: ids with case, tree order, the state that
// ancestors hand down (hidden, disabled, clipped, a switcher's page not shown) and what counts as on
// screen (inside the clip and the window's client area).
#include <gtest/gtest.h>

#include "Framework/Application/SlateApplication.h"
#include "TeskuTestHelpers.h"
#include "UI/Kit/TeskuUiTags.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/Layout/SScrollBox.h"
#include "Widgets/Layout/SWidgetSwitcher.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/SWindow.h"
#include "Widgets/Text/STextBlock.h"

namespace
{
	// Builds small widget trees, tags some of the widgets with ids, lays the tree out in a window
	// and then asks the search what it finds and in what state. Layout comes before any question
	// about the screen, because the rectangles and clips come from the last arrangement; after a
	// scroll or a page change the tree is arranged and searched again. The application is made
	// anew for each test.
	class FTeskuUiTagsTest : public testing::Test
	{
	protected:
		void SetUp() override { FSlateApplication::Create(); }
		void TearDown() override { FSlateApplication::Shutdown(); }

		// The label is the id as well, and the tag call hands back the button itself, so the
		// result can go straight into a slot.
		static TSharedRef<SButton> Button(const FString& Id) { return TeskuUi::Tag(SNew(SButton).Text(FText::FromString(Id)), Id); }

		static TArray<FString> Ids(const TArray<FTeskuTaggedWidget>& Found)
		{
			TArray<FString> Out;
			for (const FTeskuTaggedWidget& Entry : Found) { Out.Add(Entry.Id); }
			return Out;
		}

		// Lays the content out at once. The window starts at (10, 20), so with the default size
		// its client area runs from x 10 to 410; an origin other than zero tells screen
		// coordinates from local ones.
		static TSharedRef<SWindow> Arranged(const TSharedRef<SWidget>& Content, FVector2D Size = FVector2D(400.0, 300.0))
		{
			TSharedRef<SWindow> Window = SNew(SWindow).ClientSize(Size).ScreenPosition(FVector2D(10.0, 20.0))[Content];
			FSlateApplication::Get().ArrangeWindow(Window);
			return Window;
		}
	};
}

TEST_F(FTeskuUiTagsTest, IdsComeFromTheFirstTagWithThePrefixComparedWithCase)
{
	struct FCase { TArray<const TCHAR*> Tags; const char* Id; };
	// A tag counts when it starts with "Tesku." in exactly that case, and the id is what follows
	// the prefix. Tags without it are passed over: "Other" is skipped and "Tesku.First" gives
	// "First". With no such tag the id is empty.
	const FCase Cases[] = {
		{{TEXT("Tesku.Create.Generate")}, "Create.Generate"},
		{{TEXT("tesku.Lower.Case")}, ""},
		{{TEXT("Other"), TEXT("Tesku.First"), TEXT("Tesku.Second")}, "First"},
		{{TEXT("Tesku.Row_3")}, "Row_3"},
		{{}, ""},
	};
	for (const FCase& Case : Cases)
	{
		TSharedRef<SButton> Widget = SNew(SButton);
		for (const TCHAR* Tag : Case.Tags) { Widget->AddMetadata(MakeShared<FTagMetaData>(FName(Tag))); }
		EXPECT_EQ(Utf8(TeskuUi::IdOf(*Widget)), Case.Id);
	}
	EXPECT_EQ(Utf8(TeskuUi::IdTag(TEXT("Tab.Library")).ToString()), "Tesku.Tab.Library");
	// An empty id is not refused; it gives the bare prefix.
	EXPECT_EQ(Utf8(TeskuUi::IdTag(FString()).ToString()), "Tesku.");

	// Tagging hands back the very widget; a second tag is a second entry, the first still the id.
	TSharedRef<SButton> Twice = SNew(SButton);
	EXPECT_EQ(TeskuUi::Tag(Twice, TEXT("Create.GenerateImage")), Twice);
	TeskuUi::Tag(Twice, TEXT("Create.Other"));
	EXPECT_EQ(Twice->GetAllMetaData<FTagMetaData>().Num(), 2);
	EXPECT_EQ(Utf8(TeskuUi::IdOf(*Twice)), "Create.GenerateImage");
	// An id reads back as it was written, whatever spelling the name table saw first.
	const FName Shouting(TEXT("TESKU.CASE.KEPT"));
	EXPECT_EQ(Utf8(TeskuUi::IdOf(*TeskuUi::Tag(SNew(SButton), TEXT("Case.Kept")))), "Case.Kept");
	// The tag was made after the upper-case name, and the two are equal as names. The search
	// therefore has to compare ids as text to tell case apart.
	EXPECT_EQ(Shouting, TeskuUi::IdTag(TEXT("Case.Kept"))) << "names still compare without case";
}

TEST_F(FTeskuUiTagsTest, SearchesWalkTheTreeInOrderBelowHiddenAndDisabledParts)
{
	// The button inside is visible and enabled by its own settings, so what the search reports for
	// it must come from this box.
	TSharedRef<SBox> Collapsed = SNew(SBox).Visibility(EVisibility::Collapsed).IsEnabled(false)[Button(TEXT("Create.Hidden"))];
	TSharedRef<SVerticalBox> Root = TeskuUi::Tag(SNew(SVerticalBox)
		+ SVerticalBox::Slot().AutoHeight()[Button(TEXT("Create.A"))]
		+ SVerticalBox::Slot().AutoHeight()[SNew(SBox)[Button(TEXT("Create.A"))]]
		+ SVerticalBox::Slot().AutoHeight()[Collapsed]
		+ SVerticalBox::Slot().AutoHeight()[Button(TEXT("Batches.Approve.item1"))]
		+ SVerticalBox::Slot().AutoHeight()[Button(TEXT("Batches.Approve.item2"))], TEXT("Root"));
	Arranged(Root);

	// A parent comes before its children and siblings follow slot order. Equal ids are both
	// listed, and a collapsed part is still walked, so callers have to look at the state
	// themselves.
	EXPECT_EQ(Ids(TeskuUi::CollectTagged(Root, FString())),
		(TArray<FString>{TEXT("Root"), TEXT("Create.A"), TEXT("Create.A"), TEXT("Create.Hidden"), TEXT("Batches.Approve.item1"), TEXT("Batches.Approve.item2")}));
	const TArray<FTeskuTaggedWidget> Create = TeskuUi::CollectTagged(Root, TEXT("Create."));
	// The two equal ids and the hidden button, in tree order, so index 2 below is the hidden one.
	ASSERT_EQ(Create.Num(), 3);
	EXPECT_TRUE(Create[0].bVisible && Create[0].bEnabled);
	EXPECT_FALSE(Create[2].bVisible);
	EXPECT_FALSE(Create[2].bEnabled);
	EXPECT_FALSE(Create[2].IsOnScreen());

	// Exact search: the first of two equal ids, with case, and stems are not ids.
	EXPECT_EQ(TeskuUi::FindTagged(Root, TEXT("Create.A")), TSharedPtr<SWidget>(Create[0].Widget));
	EXPECT_FALSE(TeskuUi::FindTagged(Root, TEXT("create.a")).IsValid());
	EXPECT_TRUE(TeskuUi::CollectTagged(Root, TEXT("create.")).IsEmpty());
	EXPECT_TRUE(TeskuUi::FindTagged(Root, TEXT("Create.Hidden")).IsValid());
	// An exact search does not accept the start of an id, although two ids begin with this text.
	EXPECT_FALSE(TeskuUi::FindTagged(Root, TEXT("Batches.Approve")).IsValid());
	EXPECT_EQ(TeskuUi::CollectTagged(Root, TEXT("Batches.Approve.")).Num(), 2);
}

TEST_F(FTeskuUiTagsTest, AControlIsOnScreenWhenItHasSizeAndItsMiddleIsInsideTheClip)
{
	TSharedRef<SScrollBox> Scroll = SNew(SScrollBox)
		+ SScrollBox::Slot()[SNew(SBox).HeightOverride(100.0f)[Button(TEXT("List.First"))]]
		+ SScrollBox::Slot()[SNew(SBox).HeightOverride(100.0f)[Button(TEXT("List.Second"))]]
		+ SScrollBox::Slot()[SNew(SBox).HeightOverride(100.0f)[Button(TEXT("List.Third"))]];
	TSharedRef<SBox> Root = SNew(SBox).HeightOverride(120.0f)[Scroll];
	// The auto-height slot keeps the box at 120. Filling the window's 300 instead, it would hold
	// the rows' middles at 50, 150 and 250 all at once and nothing would be clipped away.
	TSharedRef<SWindow> Window = Arranged(SNew(SVerticalBox) + SVerticalBox::Slot().AutoHeight()[Root]);

	TArray<FTeskuTaggedWidget> Found = TeskuUi::CollectTagged(Window, TEXT("List."));
	ASSERT_EQ(Found.Num(), 3);
	ASSERT_TRUE(Found[0].Clip.IsSet()) << "the scroll box clips its content";
	// Measured from the top of the box, the middles lie at 50, 150 and 250 and the clip ends at
	// 120, so the first row alone passes.
	EXPECT_TRUE(Found[0].IsOnScreen());
	EXPECT_FALSE(Found[1].IsOnScreen()) << "its middle lies below the box";
	EXPECT_FALSE(Found[2].IsOnScreen());
	EXPECT_TRUE(Found[2].bVisible) << "by its own state it is visible";

	// Scrolled so the second one's middle is exactly on the lower edge: on screen.
	Scroll->SetScrollOffset(30.0f);
	// The offset reaches the rectangles only through a new arrangement. The middles are now at 20,
	// 120 and 220.
	FSlateApplication::Get().ArrangeWindow(Window);
	Found = TeskuUi::CollectTagged(Window, TEXT("List."));
	EXPECT_TRUE(Found[0].IsOnScreen());
	EXPECT_TRUE(Found[1].IsOnScreen());
	// Confirms that the middle really lies on the edge at 120, so the check above proves that the
	// edge itself counts as inside.
	EXPECT_FLOAT_EQ(FTeskuTaggedWidget::ScreenRect(*Found[1].Widget).GetCenter().Y, Found[1].Clip.GetValue().Bottom);
	Scroll->SetScrollOffset(90.0f);
	// With an offset of 90 the first row's middle is at -40, above the clip, and the second's is
	// at 60.
	FSlateApplication::Get().ArrangeWindow(Window);
	Found = TeskuUi::CollectTagged(Window, TEXT("List."));
	EXPECT_FALSE(Found[0].IsOnScreen()) << "scrolled out above";

	// A widget never laid out has no size.
	EXPECT_FALSE(TeskuUi::CollectTagged(Button(TEXT("Loose")), FString())[0].IsOnScreen());
	// The left side is the window's own x of 10, so the rectangle is in screen coordinates.
	const FSlateRect Rect = FTeskuTaggedWidget::ScreenRect(*Found[1].Widget);
	EXPECT_FLOAT_EQ(Rect.Left, 10.0f);
}

TEST_F(FTeskuUiTagsTest, OneTreeAnswersEverySearchAsAnAgentWouldExpect)
{
	// The first tag has no prefix and the last two do, so this widget answers to "Two.First" and
	// not to "Two.Second".
	TSharedRef<SButton> TwoTags = SNew(SButton);
	for (const TCHAR* Tag : {TEXT("Other"), TEXT("Tesku.Two.First"), TEXT("Tesku.Two.Second")}) { TwoTags->AddMetadata(MakeShared<FTagMetaData>(FName(Tag))); }
	TSharedRef<SButton> Lower = SNew(SButton);
	Lower->AddMetadata(MakeShared<FTagMetaData>(FName(TEXT("tesku.Lower"))));
	TSharedRef<SScrollBox> Scroll = SNew(SScrollBox)
		+ SScrollBox::Slot()[SNew(SBox).HeightOverride(60.0f)[Button(TEXT("Row.0"))]]
		+ SScrollBox::Slot()[SNew(SBox).HeightOverride(60.0f)[Button(TEXT("Row.1"))]]
		+ SScrollBox::Slot()[SNew(SBox).HeightOverride(60.0f)[Button(TEXT("Row.2"))]];
	TSharedRef<SVerticalBox> Root = TeskuUi::Tag(SNew(SVerticalBox)
		+ SVerticalBox::Slot().AutoHeight()[Button(TEXT("Dup"))]
		+ SVerticalBox::Slot().AutoHeight()[SNew(SBox)[Button(TEXT("Dup"))]]
		+ SVerticalBox::Slot().AutoHeight()[SNew(SBox).Visibility(EVisibility::Collapsed).IsEnabled(false)[Button(TEXT("Hidden.Button"))]]
		+ SVerticalBox::Slot().AutoHeight()[SNew(SBox).IsEnabled(false)[Button(TEXT("Disabled.Button"))]]
		+ SVerticalBox::Slot().AutoHeight()[TwoTags]
		+ SVerticalBox::Slot().AutoHeight()[Lower]
		+ SVerticalBox::Slot().AutoHeight()[Button(TEXT("Batches.Approve.item1"))]
		+ SVerticalBox::Slot().AutoHeight()[Button(TEXT("Batches.Approve.item2"))]
		+ SVerticalBox::Slot().AutoHeight()[SNew(SBox).WidthOverride(0.0f).HeightOverride(0.0f)[Button(TEXT("Zero.Size"))]]
		// 90 high: the middle row's centre lies exactly on the clip's lower edge, half of it scrolled out.
		+ SVerticalBox::Slot().AutoHeight()[SNew(SBox).HeightOverride(90.0f)[Scroll]], TEXT("Root"));
	Arranged(Root, FVector2D(400.0, 600.0));
	TSharedRef<SButton> NeverShown = Button(TEXT("Never.Shown"));
	// This window is never arranged, so its button can be found by id but has no size.
	TSharedRef<SWindow> Hidden = SNew(SWindow).ClientSize(FVector2D(200.0, 100.0))[SNew(SBox)[NeverShown]];

	struct FFind
	{
		const TCHAR* Id;
		bool bFound;
	};
	// The empty id finds nothing here, although as a prefix it matches every tagged widget in the
	// table further down.
	const FFind Finds[] = {
		{TEXT("Dup"), true}, {TEXT("dup"), false}, {TEXT("Hidden.Button"), true}, {TEXT("Two.First"), true}, {TEXT("Two.Second"), false},
		{TEXT("Lower"), false}, {TEXT("Batches.Approve"), false}, {TEXT("Batches.Approve.item2"), true}, {TEXT(""), false}, {TEXT("Root"), true},
	};
	for (const FFind& Case : Finds)
	{
		EXPECT_EQ(TeskuUi::FindTagged(Root, Case.Id).IsValid(), Case.bFound) << Utf8(FString(Case.Id));
	}
	const TArray<FTeskuTaggedWidget> Dups = TeskuUi::CollectTagged(Root, TEXT("Dup"));
	ASSERT_EQ(Dups.Num(), 2);
	EXPECT_EQ(TeskuUi::FindTagged(Root, TEXT("Dup")), TSharedPtr<SWidget>(Dups[0].Widget)) << "the first in tree order";
	EXPECT_EQ(TeskuUi::FindTagged(Hidden, TEXT("Never.Shown")), TSharedPtr<SWidget>(NeverShown));

	struct FCollect
	{
		const TCHAR* Prefix;
		TArray<FString> Ids;
	};
	// Prefixes are compared with the id after "Tesku." has been taken off, so asking for "Tesku."
	// finds nothing. The empty prefix lists the whole tree in order, without the button tagged in
	// lower case, which has no id.
	const FCollect Collects[] = {
		{TEXT("Batches.Approve."), {TEXT("Batches.Approve.item1"), TEXT("Batches.Approve.item2")}},
		{TEXT("Batches.Approve"), {TEXT("Batches.Approve.item1"), TEXT("Batches.Approve.item2")}},
		{TEXT("batches."), {}},
		{TEXT("Tesku."), {}},
		{TEXT("Row."), {TEXT("Row.0"), TEXT("Row.1"), TEXT("Row.2")}},
		{TEXT(""), {TEXT("Root"), TEXT("Dup"), TEXT("Dup"), TEXT("Hidden.Button"), TEXT("Disabled.Button"), TEXT("Two.First"),
			TEXT("Batches.Approve.item1"), TEXT("Batches.Approve.item2"), TEXT("Zero.Size"), TEXT("Row.0"), TEXT("Row.1"), TEXT("Row.2")}},
	};
	for (const FCollect& Case : Collects)
	{
		EXPECT_EQ(Ids(TeskuUi::CollectTagged(Root, Case.Prefix)), Case.Ids) << Utf8(FString(Case.Prefix));
	}

	struct FState
	{
		const TCHAR* Id;
		bool bVisible;
		bool bEnabled;
		bool bOnScreen;
	};
	// The three answers are independent in part: a disabled button is still on screen, and one
	// without size is visible and enabled but not on screen. The rows' middles are at 30, 90 and
	// 150 against a clip that ends at 90, so Row.1 just passes and Row.2 does not.
	const FState States[] = {
		{TEXT("Dup"), true, true, true},
		{TEXT("Hidden.Button"), false, false, false},
		{TEXT("Disabled.Button"), true, false, true},
		{TEXT("Zero.Size"), true, true, false},
		{TEXT("Row.0"), true, true, true},
		{TEXT("Row.1"), true, true, true},
		{TEXT("Row.2"), true, true, false},
	};
	for (const FState& Case : States)
	{
		// This is a prefix search with a whole id, and the first hit is the one judged; for "Dup"
		// that is the first of two.
		const TArray<FTeskuTaggedWidget> Found = TeskuUi::CollectTagged(Root, Case.Id);
		ASSERT_FALSE(Found.IsEmpty()) << Utf8(FString(Case.Id));
		EXPECT_EQ(Found[0].bVisible, Case.bVisible) << Utf8(FString(Case.Id));
		EXPECT_EQ(Found[0].bEnabled, Case.bEnabled) << Utf8(FString(Case.Id));
		EXPECT_EQ(Found[0].IsOnScreen(), Case.bOnScreen) << Utf8(FString(Case.Id));
	}
	const TArray<FTeskuTaggedWidget> Rows = TeskuUi::CollectTagged(Root, TEXT("Row.1"));
	EXPECT_FLOAT_EQ(FTeskuTaggedWidget::ScreenRect(*Rows[0].Widget).GetCenter().Y, Rows[0].Clip.GetValue().Bottom);
	EXPECT_FALSE(TeskuUi::CollectTagged(Hidden, TEXT("Never."))[0].IsOnScreen()) << "never laid out, so of no size";
}

TEST_F(FTeskuUiTagsTest, APageThatIsNotShownOrAControlPastItsWindowsEdgeIsNotOnScreen)
{
	// Filled while the tree is built, so that the test can change the page afterwards.
	TSharedPtr<SWidgetSwitcher> Pages;
	// A 400 x 300 window from x 10 with a row 750 wide: one control inside, one across the
	// window's right edge at 410, one wholly past it.
	TSharedRef<SWindow> Window = Arranged(SNew(SVerticalBox)
		+ SVerticalBox::Slot().AutoHeight()[SAssignNew(Pages, SWidgetSwitcher).WidgetIndex(1)
			+ SWidgetSwitcher::Slot()[Button(TEXT("Page.Create"))]
			+ SWidgetSwitcher::Slot()[SNew(SBox)[Button(TEXT("Page.Library"))]]]
		+ SVerticalBox::Slot().AutoHeight()[SNew(SHorizontalBox)
			+ SHorizontalBox::Slot().AutoWidth()[SNew(SBox).WidthOverride(150.0f).HeightOverride(40.0f)[Button(TEXT("Edge.Inside"))]]
			+ SHorizontalBox::Slot().AutoWidth()[SNew(SBox).WidthOverride(300.0f).HeightOverride(40.0f)[Button(TEXT("Edge.Across"))]]
			+ SHorizontalBox::Slot().AutoWidth()[SNew(SBox).WidthOverride(300.0f).HeightOverride(40.0f)[Button(TEXT("Edge.Beyond"))]]]);
	// The library page was shown first, so it keeps a rectangle of its own.
	Pages->SetActiveWidgetIndex(0);
	// Only the page now shown gets a new rectangle; the library page keeps the one from the first
	// arrangement, which must not make it count as on screen.
	FSlateApplication::Get().ArrangeWindow(Window);

	struct FCase
	{
		const TCHAR* Id;
		bool bVisible;
		bool bOnScreen;
	};
	// The rows follow tree order, since they are matched with the results by index. Inside spans x
	// 10 to 160, Across 160 to 460 and Beyond 460 to 760. Across has its middle at 310, well
	// inside the window, and still fails: the window's edge is a stricter test than a clip, where
	// the middle decides.
	const FCase Cases[] = {
		{TEXT("Page.Create"), true, true},
		{TEXT("Page.Library"), false, false}, // a page the switcher does not show
		{TEXT("Edge.Inside"), true, true},
		{TEXT("Edge.Across"), true, false},
		{TEXT("Edge.Beyond"), true, false}, // wholly past the window's edge
	};
	const TArray<FTeskuTaggedWidget> Found = TeskuUi::CollectTagged(Window, FString());
	// The loop indexes Cases by the position in Found, so a different count must stop the test
	// here.
	ASSERT_EQ(Found.Num(), 5);
	for (int32 Index = 0; Index < Found.Num(); ++Index)
	{
		SCOPED_TRACE(Utf8(Found[Index].Id));
		EXPECT_EQ(Found[Index].Id, Cases[Index].Id);
		ASSERT_TRUE(Found[Index].WindowArea.IsSet()) << "a search over a window knows its client area";
		EXPECT_EQ(Found[Index].bVisible, Cases[Index].bVisible);
		EXPECT_EQ(Found[Index].IsOnScreen(), Cases[Index].bOnScreen);
	}
	EXPECT_GT(FTeskuTaggedWidget::ScreenRect(*Found[1].Widget).GetSize().X, 0.0f) << "its old rectangle is kept, yet it is not shown";

	// Proves that this control really crosses the edge at 410, so its result does not come from
	// lying wholly outside.
	const FSlateRect Across = FTeskuTaggedWidget::ScreenRect(*Found[3].Widget);
	EXPECT_LT(Across.Left, 410.0f);
	EXPECT_GT(Across.Right, 410.0f);

	// A search below the window has no window to hold the rectangle against.
	EXPECT_TRUE(TeskuUi::CollectTagged(Window->GetContent(), TEXT("Edge.Beyond"))[0].IsOnScreen());
}
