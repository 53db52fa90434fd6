// The two layout passes: desired sizes and rectangles in desktop pixels as hand-checked cases
// (padding, fill and auto slots, alignment, size overrides, wrapped text, a DPI scale of 1.5, a
// scrolled scroll box clipping its rows), bound attributes read again on the next frame, and the
// passes a frame adds for widgets that asked for layout while ticking, which give what a whole pass gives.
#include <gtest/gtest.h>

#include "Support/SlateTestSupport.h"
#include "TeskuTestHelpers.h"
#include "Widgets/Layout/SBorder.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/Layout/SScrollBox.h"
#include "Framework/Testing/SlateTesting.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Input/SEditableText.h"
#include "Widgets/Layout/SSpacer.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/SOverlay.h"
#include "Widgets/Text/STextBlock.h"
#include "Widgets/Views/STableRow.h"
#include "Widgets/Views/STileView.h"

namespace
{
	// Adds nothing to the base; it only groups the tests below under a name of their own.
	class FSlateLayoutTest : public FSlateTestBase
	{
	};

	// "Hello" is H 1540 + e 1260 + l 569 + l 569 + o 1253 = 5191 font units.
	const double HelloWidth = SlateTestUnits(5191.0);

	// Takes a left top corner and a size in desktop pixels and compares them with the widget's
	// rectangle. The checks do not stop at the first mismatch, so a wrong layout shows all its
	// differing numbers at once, each with the name of the case.
	void ExpectRect(const TSharedRef<SWidget>& Widget, double Left, double Top, double Width, double Height, const char* What)
	{
		const FSlateRect Rect = SlateTestRect(Widget);
		EXPECT_NEAR(Rect.Left, Left, 1e-3) << What;
		EXPECT_NEAR(Rect.Top, Top, 1e-3) << What;
		EXPECT_NEAR(Rect.Right - Rect.Left, Width, 1e-3) << What;
		EXPECT_NEAR(Rect.Bottom - Rect.Top, Height, 1e-3) << What;
	}

	/** Grows a box deep inside it while ticking, once asked to, and asks for layout itself. */
	class STickGrows : public SCompoundWidget
	{
	public:
		SLATE_BEGIN_ARGS(STickGrows) {}
		SLATE_END_ARGS()
		void Construct(const FArguments& InArgs)
		{
			// The outer box is fixed at 50 x 50, so growing Inner changes neither this widget's
			// desired size nor its place. Only a layout that goes down into it again will move
			// what is inside.
			ChildSlot
			[
				SNew(SBox).WidthOverride(50.0f).HeightOverride(50.0f)
				[
					SNew(SVerticalBox)
					+ SVerticalBox::Slot().AutoHeight()[SAssignNew(Inner, SBox).HeightOverride_Lambda([this]() { return FOptionalSize(Height); })]
				]
			];
		}
		virtual void Tick(const FGeometry& AllottedGeometry, const double InCurrentTime, const float InDeltaTime) override
		{
			// Grows once per request. The flag is cleared first, so the following frames do not
			// ask for layout again.
			if (bGrowNextTick)
			{
				bGrowNextTick = false;
				Height = 30.0f;
				// Changing Height tells nobody, because the bound function is read only when the
				// box is measured. This is the request that has the widget laid out again in the
				// frame that is ticking.
				Invalidate();
			}
		}
		bool bGrowNextTick = false;
		// Inner's height in units, from 10 to 30 after the growing tick.
		float Height = 10.0f;
		TSharedPtr<SBox> Inner;
	};

	/** What layout gave one widget. */
	struct FLaidOut
	{
		// Serves as identity and for the type's name in a failure. It does not keep the widget
		// alive; the window does that while the two lists are compared.
		const SWidget* Widget = nullptr;
		FGeometry Geometry;
		// May be unset, and an unset clip against a set one counts as a difference.
		TOptional<FSlateRect> Clip;
		FVector2D Desired;
		bool bArranged = false;
	};

	// Copies the values out of every widget under the root, so a later layout pass does not change
	// a list already taken. An unchanged tree is visited in the same order, so equal indexes mean
	// the same widget.
	TArray<FLaidOut> LayoutOf(const TSharedRef<SWidget>& Root)
	{
		TArray<FLaidOut> Out;
		// The values are given in the order of FLaidOut's fields; a field added or moved there has
		// to be followed here.
		FSlateTesting::ForEachWidget(Root, [&Out](const TSharedRef<SWidget>& Widget)
			{ Out.Add(FLaidOut{&Widget.Get(), Widget->GetCachedGeometry(), Widget->GetCachedClipRect(), Widget->GetDesiredSize(), Widget->HasBeenArranged()}); });
		return Out;
	}

	/** The window as its frame left it is what a whole layout pass makes of it now. */
	void ExpectAsAWholePass(const TSharedRef<SWindow>& Window, const FString& What)
	{
		// Has to be taken before ArrangeWindow, which overwrites the geometry the frame left in
		// the widgets.
		const TArray<FLaidOut> Framed = LayoutOf(Window);
		// The window keeps this layout afterwards, so the next step of a test starts from a whole
		// pass.
		Window->ArrangeWindow();
		const TArray<FLaidOut> Whole = LayoutOf(Window);
		// The loop indexes both lists by one count. A failure leaves this helper, but the calling
		// test goes on.
		ASSERT_EQ(Framed.Num(), Whole.Num()) << Utf8(What);
		int32 Differing = 0;
		for (int32 Index = 0; Index < Whole.Num(); ++Index)
		{
			const FLaidOut& A = Framed[Index];
			const FLaidOut& B = Whole[Index];
			// Compared exactly, without a tolerance: the partial passes have to give the same
			// numbers as the whole one, not merely close ones.
			if (A.Widget != B.Widget || !(A.Geometry == B.Geometry) || !(A.Clip == B.Clip) || A.Desired != B.Desired || A.bArranged != B.bArranged)
			{
				ADD_FAILURE() << Utf8(What) << ": widget " << Index << " (" << Utf8(B.Widget->GetTypeAsString()) << ") is laid out otherwise";
				// One misplaced parent shifts everything under it, so five reports are enough.
				if (++Differing == 5) { return; }
			}
		}
	}
}

TEST_F(FSlateLayoutTest, AVerticalBoxGivesAutoSlotsTheirSizeAndFillSlotsTheRest)
{
	TSharedPtr<STextBlock> Text;
	TSharedPtr<SBox> Filler;
	TSharedPtr<SBox> Bottom;
	TSharedRef<SVerticalBox> Box = SNew(SVerticalBox)
		+ SVerticalBox::Slot().AutoHeight().Padding(4.0f)[SAssignNew(Text, STextBlock).Text(FText::FromString(TEXT("Hello")))]
		+ SVerticalBox::Slot().FillHeight(1.0f)[SAssignNew(Filler, SBox)]
		+ SVerticalBox::Slot().AutoHeight().HAlign(HAlign_Right)[SAssignNew(Bottom, SBox).WidthOverride(30.0f).HeightOverride(10.0f)];
	// The window is 200 x 100 pixels at one pixel per unit, which the rectangles below count on.
	Show(Box);

	// The text is the widest child, with 4 of padding on each side.
	EXPECT_NEAR(Box->GetDesiredSize().X, HelloWidth + 8.0, 1e-3);
	// The text's line, its 8 of padding and the bottom box's 10. The empty fill slot asks for
	// nothing.
	EXPECT_NEAR(Box->GetDesiredSize().Y, SlateTestLine() + 8.0 + 10.0, 1e-3);
	// The slot spans the window's 200, less 8 of padding.
	ExpectRect(Text.ToSharedRef(), 4.0, 4.0, 192.0, SlateTestLine(), "text: padded, filling the width");
	ExpectRect(Filler.ToSharedRef(), 0.0, SlateTestLine() + 8.0, 200.0, 100.0 - SlateTestLine() - 8.0 - 10.0, "fill: what is left");
	// Aligned right, the box keeps its 30 and starts at 200 - 30; the fill slot pushes it down to
	// 100 - 10.
	ExpectRect(Bottom.ToSharedRef(), 170.0, 90.0, 30.0, 10.0, "auto, right-aligned");
}

TEST_F(FSlateLayoutTest, HandCheckedSlotCases)
{
	struct FCase
	{
		const char* What;
		// Returns the root to show and stores in its argument the one widget whose rectangle is
		// checked.
		TFunction<TSharedRef<SWidget>(TSharedPtr<SWidget>&)> Build;
		// The expected rectangle in a window of 200 x 100 pixels.
		double Left, Top, Width, Height;
	};
	const FCase Cases[] = {
		{"fill weights 1 and 3 share the 150 left after an auto 50",
			[](TSharedPtr<SWidget>& Out) -> TSharedRef<SWidget>
			{
				// Of the 150 left, weight 1 of 4 takes 37.5, so the last slot starts at 50 + 37.5
				// = 87.5 and is 112.5 wide.
				return SNew(SHorizontalBox)
					+ SHorizontalBox::Slot().AutoWidth()[SNew(SBox).WidthOverride(50.0f)]
					+ SHorizontalBox::Slot().FillWidth(1.0f)[SNew(SBox)]
					+ SHorizontalBox::Slot().FillWidth(3.0f)[SAssignNew(Out, SBox)];
			},
			87.5, 0.0, 112.5, 100.0},
		{"a fill slot capped by its maximum",
			[](TSharedPtr<SWidget>& Out) -> TSharedRef<SWidget>
			{
				// Equal weights would give 100 each; the maximum holds the first slot at 40.
				return SNew(SHorizontalBox)
					+ SHorizontalBox::Slot().FillWidth(1.0f).MaxWidth(40.0f)[SAssignNew(Out, SBox)]
					+ SHorizontalBox::Slot().FillWidth(1.0f)[SNew(SBox)];
			},
			0.0, 0.0, 40.0, 100.0},
		{"centred in an overlay",
			[](TSharedPtr<SWidget>& Out) -> TSharedRef<SWidget>
			{
				// (200 - 40) / 2 = 80 from the left, and 100 - 10 = 90 from the top.
				return SNew(SOverlay) + SOverlay::Slot().HAlign(HAlign_Center).VAlign(VAlign_Bottom)[SAssignNew(Out, SBox).WidthOverride(40.0f).HeightOverride(10.0f)];
			},
			80.0, 90.0, 40.0, 10.0},
		{"a border's padding around its content",
			[](TSharedPtr<SWidget>& Out) -> TSharedRef<SWidget>
			{
				// The margin runs left, top, right, bottom: 200 - 1 - 3 = 196 wide and 100 - 2 - 4
				// = 94 high.
				return SNew(SBorder).Padding(FMargin(1.0f, 2.0f, 3.0f, 4.0f))[SAssignNew(Out, SSpacer)];
			},
			1.0, 2.0, 196.0, 94.0},
		{"a box's minimum width over its content",
			[](TSharedPtr<SWidget>& Out) -> TSharedRef<SWidget>
			{
				// The content wants 10, so the minimum of 60 decides the width. The height is the
				// window's, since the slot fills across the row.
				return SNew(SHorizontalBox) + SHorizontalBox::Slot().AutoWidth()[SAssignNew(Out, SBox).MinDesiredWidth(60.0f)[SNew(SSpacer).Size(FVector2D(10.0, 10.0))]];
			},
			0.0, 0.0, 60.0, 100.0},
		{"a collapsed slot takes nothing",
			[](TSharedPtr<SWidget>& Out) -> TSharedRef<SWidget>
			{
				// The padding goes with the collapsed box, so the next slot starts at 0 and not at
				// 10.
				return SNew(SVerticalBox)
					+ SVerticalBox::Slot().AutoHeight().Padding(5.0f)[SNew(SBox).HeightOverride(30.0f).Visibility(EVisibility::Collapsed)]
					+ SVerticalBox::Slot().AutoHeight()[SAssignNew(Out, SBox).HeightOverride(10.0f)];
			},
			0.0, 0.0, 200.0, 10.0},
		{"a hidden slot keeps its space",
			[](TSharedPtr<SWidget>& Out) -> TSharedRef<SWidget>
			{
				// Same slots as the case before, but the hidden box still takes 30 and its padding
				// 5 + 5, which puts the next slot at 40.
				return SNew(SVerticalBox)
					+ SVerticalBox::Slot().AutoHeight().Padding(5.0f)[SNew(SBox).HeightOverride(30.0f).Visibility(EVisibility::Hidden)]
					+ SVerticalBox::Slot().AutoHeight()[SAssignNew(Out, SBox).HeightOverride(10.0f)];
			},
			0.0, 40.0, 200.0, 10.0},
	};
	for (const FCase& Case : Cases)
	{
		// A fresh pointer per case, so a builder that forgets to set it is caught below instead of
		// measuring the previous case's widget.
		TSharedPtr<SWidget> Target;
		const TSharedRef<SWidget> Root = Case.Build(Target);
		Show(Root);
		ASSERT_TRUE(Target.IsValid()) << Case.What;
		ExpectRect(Target.ToSharedRef(), Case.Left, Case.Top, Case.Width, Case.Height, Case.What);
	}
}

TEST_F(FSlateLayoutTest, TextWrapsAtAFixedWidthOrTheWidthItWasGiven)
{
	const FText Words = FText::FromString(TEXT("Hello World Hello"));
	TSharedPtr<STextBlock> Fixed;
	TSharedPtr<STextBlock> Auto;
	// At a width of 40 no two of the three words fit on one line, so both blocks come to three
	// lines. Fixed carries its own limit, while Auto learns its limit from the box around it.
	Show(SNew(SVerticalBox)
		+ SVerticalBox::Slot().AutoHeight()[SAssignNew(Fixed, STextBlock).Text(Words).WrapTextAt(40.0f)]
		+ SVerticalBox::Slot().AutoHeight().HAlign(HAlign_Left)[SNew(SBox).WidthOverride(40.0f)[SAssignNew(Auto, STextBlock).Text(Words).AutoWrapText(true)]]);
	EXPECT_NEAR(Fixed->GetDesiredSize().Y, SlateTestLine() * 3.0, 1e-3);
	EXPECT_NEAR(Fixed->GetDesiredSize().X, SlateTestUnits(5989.0), 1e-3) << "the widest line, World";
	EXPECT_EQ(Fixed->GetWrappedLines().Num(), 3);
	// Auto knows its width only once it has been arranged, so the three lines show that it was
	// measured again after that.
	EXPECT_NEAR(Auto->GetDesiredSize().Y, SlateTestLine() * 3.0, 1e-3) << "wrapped to the 40 it was given";
}

TEST_F(FSlateLayoutTest, ADpiScaleOfOneAndAHalfScalesRectanglesButNotSlateUnits)
{
	TSharedPtr<SBox> Inner;
	TSharedPtr<STextBlock> Text;
	// The window is 300 x 150 pixels at 100, 50 on the desktop, and the slots inside are still
	// written in units.
	const TSharedRef<SWindow> Window = Show(SNew(SVerticalBox)
		+ SVerticalBox::Slot().AutoHeight().Padding(10.0f)[SAssignNew(Inner, SBox).HeightOverride(20.0f)]
		+ SVerticalBox::Slot().AutoHeight()[SAssignNew(Text, STextBlock).Text(FText::FromString(TEXT("Hello")))],
		FVector2D(300.0, 150.0), 1.5f, FVector2D(100.0, 50.0));
	EXPECT_EQ(Window->GetCachedGeometry().GetLocalSize(), FVector2D(200.0, 100.0)) << "300 x 150 pixels are 200 x 100 Slate units";
	// 100 + 10 x 1.5 = 115 and 50 + 15 = 65 for the corner; (200 - 20) x 1.5 = 270 by 20 x 1.5 =
	// 30 for the size.
	ExpectRect(Inner.ToSharedRef(), 115.0, 65.0, 270.0, 30.0, "padding 10 is 15 pixels");
	// Desired sizes stay in units, so this is the same width as at a scale of 1.
	EXPECT_NEAR(Text->GetDesiredSize().X, HelloWidth, 1e-3);
	// The 40 units above the text are the box's 20 and its padding of 10 above and below.
	ExpectRect(Text.ToSharedRef(), 100.0, 50.0 + 40.0 * 1.5, 300.0, SlateTestLine() * 1.5, "text below the padded box");
}

TEST_F(FSlateLayoutTest, AScrolledScrollBoxMovesAndClipsItsRows)
{
	TArray<TSharedPtr<SBox>> Rows;
	TSharedPtr<SScrollBox> Scroll;
	// In a window 60 high the first 10 are a fixed box, which leaves the scroll box a viewport of
	// 50 for its 100 of rows.
	TSharedRef<SVerticalBox> Root = SNew(SVerticalBox)
		+ SVerticalBox::Slot().AutoHeight()[SNew(SBox).HeightOverride(10.0f)]
		+ SVerticalBox::Slot().FillHeight(1.0f)[SNew(SBox).HeightOverride(50.0f)[SAssignNew(Scroll, SScrollBox)]];
	for (int32 Index = 0; Index < 5; ++Index)
	{
		TSharedPtr<SBox> Row;
		Scroll->AddSlot()[SAssignNew(Row, SBox).HeightOverride(20.0f)];
		Rows.Add(Row);
	}
	const TSharedRef<SWindow> Window = Show(Root, FVector2D(200.0, 60.0));
	ASSERT_TRUE(Rows[0]->GetCachedClipRect().IsSet());
	EXPECT_EQ(Rows[0]->GetCachedClipRect().GetValue(), FSlateRect(0.0f, 10.0f, 200.0f, 60.0f)) << "the scroll box's rectangle";
	// 10 + 4 x 20 = 90. A row outside the viewport is still arranged; it is the clip rectangle
	// that keeps it off the screen.
	ExpectRect(Rows[4].ToSharedRef(), 0.0, 90.0, 200.0, 20.0, "the last row below the viewport");

	Scroll->SetScrollOffset(30.0f);
	FSlateApplication::Get().Tick();
	// 10 - 30 = -20, above the window. The fourth row goes from 70 to 40 in the same way.
	ExpectRect(Rows[0].ToSharedRef(), 0.0, -20.0, 200.0, 20.0, "scrolled up by 30");
	ExpectRect(Rows[3].ToSharedRef(), 0.0, 40.0, 200.0, 20.0, "scrolled into view");

	// Well past the end on purpose, to see the offset held to its range.
	Scroll->SetScrollOffset(1000.0f);
	FSlateApplication::Get().Tick();
	EXPECT_EQ(Scroll->GetScrollOffset(), 50.0f) << "kept within the 100 of rows less the 50 of viewport";
	EXPECT_EQ(Scroll->GetScrollOffsetOfEnd(), 50.0f);
	// One pass for Show and one for each of the two Ticks; setting an offset adds none of its own.
	EXPECT_EQ(Window->GetLayoutCount(), 3);
}

TEST_F(FSlateLayoutTest, BoundAttributesAreReadAgainOnTheNextFrame)
{
	FString Label = TEXT("Hello");
	EVisibility Shown = EVisibility::Visible;
	float Height = 10.0f;
	TSharedPtr<STextBlock> Text;
	TSharedPtr<SBox> Box;
	TSharedPtr<SBox> Below;
	// The text, the height and the visibility are bound to the locals above, so the test changes
	// the layout just by assigning to them. Below stands last, and its top shows the height of
	// everything above it.
	Show(SNew(SVerticalBox)
		+ SVerticalBox::Slot().AutoHeight()[SAssignNew(Text, STextBlock).Text_Lambda([&Label]() { return FText::FromString(Label); })]
		+ SVerticalBox::Slot().AutoHeight()[SAssignNew(Box, SBox).HeightOverride_Lambda([&Height]() { return FOptionalSize(Height); })
			.Visibility_Lambda([&Shown]() { return Shown; })]
		+ SVerticalBox::Slot().AutoHeight()[SAssignNew(Below, SBox).HeightOverride(5.0f)]);
	EXPECT_NEAR(Text->GetDesiredSize().X, HelloWidth, 1e-3);
	EXPECT_NEAR(SlateTestRect(Below.ToSharedRef()).Top, SlateTestLine() + 10.0, 1e-3);

	Label = TEXT("Hello Hello");
	Height = 25.0f;
	// Asked before the Tick: the getter calls the bound function itself, while the measured sizes
	// wait for the frame.
	EXPECT_EQ(Utf8(Text->GetText().ToString()), "Hello Hello") << "read through the widget without a rebuild";
	FSlateApplication::Get().Tick();
	// Two words and the space between them, which is 651 font units.
	EXPECT_NEAR(Text->GetDesiredSize().X, HelloWidth * 2.0 + SlateTestUnits(651.0), 1e-3);
	EXPECT_NEAR(SlateTestRect(Below.ToSharedRef()).Top, SlateTestLine() + 25.0, 1e-3);

	Shown = EVisibility::Collapsed;
	FSlateApplication::Get().Tick();
	// The collapsed box gives up its 25, leaving only the text's line above.
	EXPECT_NEAR(SlateTestRect(Below.ToSharedRef()).Top, SlateTestLine(), 1e-3);
}

TEST_F(FSlateLayoutTest, AMeasuredTextIsMeasuredAgainWhenItsTextFontOrWrapChanges)
{
	FString Label = TEXT("hello world");
	FSlateFontInfo Font(TEXT("Regular"), 10.0f);
	// Zero means no wrapping, so the text stays on one line until the last step raises it.
	float Wrap = 0.0f;
	TSharedPtr<STextBlock> Text;
	// Text, font and wrap width are bound separately so that each can change alone. A remembered
	// measurement has to be dropped for any one of them.
	Show(SNew(SVerticalBox) + SVerticalBox::Slot().AutoHeight().HAlign(HAlign_Left)[SAssignNew(Text, STextBlock)
		.Text_Lambda([&Label]() { return FText::FromString(Label); })
		.Font_Lambda([&Font]() { return Font; })
		.WrapTextAt_Lambda([&Wrap]() { return Wrap; })], FVector2D(400.0, 100.0));
	const double Lower = Text->GetDesiredSize().X;
	// A frame without changes, where a remembered measurement may be used again; it has to give
	// the identical width.
	FSlateApplication::Get().Tick();
	EXPECT_EQ(Text->GetDesiredSize().X, Lower) << "nothing changed, the same size";

	// Each change alone, and what the block measures and paints afterwards.
	Label = TEXT("HELLO WORLD");
	FSlateApplication::Get().Tick();
	const double Upper = Text->GetDesiredSize().X;
	EXPECT_GT(Upper, Lower) << "a change of case alone is another text";
	Font.Size = 20.0f;
	FSlateApplication::Get().Tick();
	// Doubling the font size doubles the width, and the height becomes one line of the larger
	// font.
	EXPECT_NEAR(Text->GetDesiredSize().X, Upper * 2.0, 1e-3);
	EXPECT_NEAR(Text->GetDesiredSize().Y, SlateTestLine(20.0), 1e-3);
	EXPECT_EQ(Text->GetWrappedLines().Num(), 1);
	// Three quarters of the whole line: too narrow for both words together, wide enough for each
	// alone.
	Wrap = (float)(Upper * 2.0 * 0.75);
	FSlateApplication::Get().Tick();
	EXPECT_NEAR(Text->GetDesiredSize().Y, SlateTestLine(20.0) * 2.0, 1e-3) << "a narrower wrap, two lines";
	ASSERT_EQ(Text->GetWrappedLines().Num(), 2);
	EXPECT_EQ(Utf8(Text->GetWrappedLines()[1]), "WORLD");
	Label = TEXT("HELLO");
	// No Tick comes in between, so the lines have to be worked out from the current text and not
	// taken from the last layout.
	EXPECT_EQ(Text->GetWrappedLines().Num(), 1) << "the lines follow the text before the next layout";
}

TEST(SlateLayout, GeometryExistsOnlyOnceAWindowWasArranged)
{
	TSharedPtr<SBox> Box;
	// Built without an application or a fixture: the window is never shown, and calling
	// ArrangeWindow is enough to lay it out.
	TSharedRef<SWindow> Window = SNew(SWindow).ClientSize(FVector2D(50.0, 50.0))[SAssignNew(Box, SBox)];
	EXPECT_FALSE(Box->HasBeenArranged());
	// Before that the rectangle is empty, not undefined, so asking early gives an area of 0.
	EXPECT_EQ(SlateTestRect(Box.ToSharedRef()).GetArea(), 0.0f);
	Window->ArrangeWindow();
	EXPECT_TRUE(Box->HasBeenArranged());
	EXPECT_EQ(SlateTestRect(Box.ToSharedRef()), FSlateRect(0.0f, 0.0f, 50.0f, 50.0f));
}

TEST_F(FSlateLayoutTest, WhatAskedForLayoutWhileTickingIsLaidOutInTheSameFrameAsAWholePassWould)
{
	// Tiles made while ticking, their names wrapped once they have a width, a text box that takes a
	// longer text from its source (pushing its neighbour), beside a long side panel that changes not.
	for (const float Scale : {1.0f, 1.5f})
	{
		const FString At = FString::Printf(TEXT("at a scale of %.1f"), Scale);
		TArray<TSharedPtr<FString>> Items;
		// More tiles than the window can show, so that scrolling later has other items to bring
		// in.
		for (int32 Index = 0; Index < 60; ++Index)
		{
			Items.Add(MakeShared<FString>(FString::Printf(TEXT("Tile number %d of a long list"), Index)));
		}
		FString Typed = TEXT("abc");
		TSharedPtr<STileView<TSharedPtr<FString>>> Tiles;
		TSharedPtr<SBox> Neighbour;
		TSharedPtr<STickGrows> Grows;
		TSharedRef<SScrollBox> Side = SNew(SScrollBox);
		// Forty rows that take no part in the changes, yet are compared with the rest of the
		// window each time.
		for (int32 Row = 0; Row < 40; ++Row)
		{
			Side->AddSlot()[SNew(SHorizontalBox)
				+ SHorizontalBox::Slot().FillWidth(1.0f)[SNew(STextBlock).Text(FText::FromString(FString::Printf(TEXT("Row %d"), Row)))]
				+ SHorizontalBox::Slot().AutoWidth()[SNew(SButton).Text(FText::FromString(TEXT("Go")))]];
		}
		// The side panel gets a third of the width and the changing part two thirds. Text box,
		// Neighbour and Grows share a row of auto slots, so a wider text pushes the other two
		// along.
		const TSharedRef<SWindow> Window = Show(SNew(SHorizontalBox)
			+ SHorizontalBox::Slot().FillWidth(1.0f)[Side]
			+ SHorizontalBox::Slot().FillWidth(2.0f)
			[
				SNew(SVerticalBox)
				+ SVerticalBox::Slot().AutoHeight()
				[
					SNew(SHorizontalBox)
					+ SHorizontalBox::Slot().AutoWidth()[SNew(SEditableText).Text_Lambda([&Typed]() { return FText::FromString(Typed); })]
					+ SHorizontalBox::Slot().AutoWidth()[SAssignNew(Neighbour, SBox).WidthOverride(20.0f).HeightOverride(10.0f)]
					+ SHorizontalBox::Slot().AutoWidth()[SAssignNew(Grows, STickGrows)]
				]
				+ SVerticalBox::Slot().FillHeight(1.0f)
				[
					SAssignNew(Tiles, STileView<TSharedPtr<FString>>)
					.ListItemsSource(&Items)
					.ItemWidth(64.0f)
					.ItemHeight(64.0f)
					.OnGenerateTile_Lambda([](TSharedPtr<FString> Item, const TSharedRef<STableViewBase>& Owner)
					{
						// The name takes the height its wrapped lines need, and the border above
						// it gets what is left of the tile. A name measured before its width is
						// known would therefore misplace both.
						return SNew(STableRow<TSharedPtr<FString>>, Owner)
						[
							SNew(SVerticalBox)
							+ SVerticalBox::Slot().FillHeight(1.0f)[SNew(SBorder)]
							+ SVerticalBox::Slot().AutoHeight()[SNew(STextBlock).Text(FText::FromString(*Item)).AutoWrapText(true)]
						];
					})
				]
			], FVector2D(600.0, 300.0), Scale);

		// The rest of the test looks into the tiles, so without any it would pass while checking
		// nothing.
		ASSERT_GT(Tiles->GetNumGeneratedChildren(), 0) << Utf8(At);
		TArray<TSharedRef<SWidget>> Names;
		// Picks out the text blocks by type name, which is also what allows the cast a few lines
		// below.
		FSlateTesting::ForEachWidget(Tiles.ToSharedRef(), [&Names](const TSharedRef<SWidget>& Widget)
			{ if (Widget->GetTypeAsString() == TEXT("STextBlock")) { Names.Add(Widget); } });
		ASSERT_FALSE(Names.IsEmpty()) << Utf8(At);
		EXPECT_GT(StaticCastSharedRef<STextBlock>(Names[0])->GetWrappedLines().Num(), 1) << Utf8(At) << ": the name wraps in its tile";
		ExpectAsAWholePass(Window, TEXT("the first frame ") + At);

		// Taken before the text changes, as the reference for the move.
		const double NeighbourLeft = SlateTestRect(Neighbour.ToSharedRef()).Left;
		Typed = TEXT("a much longer text than before");
		// A single Tick both reads the new text and has to move the neighbour; a layout left for
		// the next frame would fail here.
		FSlateApplication::Get().Tick();
		EXPECT_GT(SlateTestRect(Neighbour.ToSharedRef()).Left, NeighbourLeft) << Utf8(At) << ": moved by the longer text in the same frame";
		ExpectAsAWholePass(Window, TEXT("after the text box took a new text ") + At);

		// Measured again while its box keeps its place: what is inside moves all the same.
		Grows->bGrowNextTick = true;
		FSlateApplication::Get().Tick();
		// Inner went from 10 to 30 units, and the rectangle is in pixels, so 45 at a scale of 1.5.
		EXPECT_NEAR(SlateTestRect(Grows->Inner.ToSharedRef()).Bottom - SlateTestRect(Grows->Inner.ToSharedRef()).Top, 30.0 * Scale, 1e-3) << Utf8(At);
		ExpectAsAWholePass(Window, TEXT("after a widget grew inside while ticking ") + At);

		// Past three rows of 64 (192), so the frame has to make tiles for items that were not in
		// view.
		Tiles->SetScrollOffset(200.0f);
		FSlateApplication::Get().Tick();
		ExpectAsAWholePass(Window, TEXT("after a scroll ") + At);
		// The bound text and the list refer to locals of this round, so the window has to go
		// before they do.
		FSlateApplication::Get().DestroyWindowImmediately(Window);
	}
}

TEST_F(FSlateLayoutTest, ManyWidgetsAskingForLayoutAtOnceInALongPanelAreLaidOutAsAWholePassWould)
{
	// A few are traced to the window one by one; many in one long panel take the whole pass instead.
	for (const int32 Growing : {20, 400})
	{
		const std::string What = std::to_string(Growing) + " growing";
		TArray<TSharedPtr<STickGrows>> Rows;
		TSharedRef<SScrollBox> Scroll = SNew(SScrollBox);
		for (int32 Index = 0; Index < Growing; ++Index)
		{
			// Every row is 50 high, so 20 rows already overflow the 300 high window and 400 reach
			// 20000.
			TSharedPtr<STickGrows> Row;
			Scroll->AddSlot()[SAssignNew(Row, STickGrows)];
			Rows.Add(Row);
		}
		const TSharedRef<SWindow> Window = Show(SNew(SVerticalBox) + SVerticalBox::Slot().FillHeight(1.0f)[Scroll], FVector2D(200.0, 300.0));
		// Raised only after Show, so the first frame lays the rows out at their old height and all
		// the requests fall into the one Tick that follows.
		for (const TSharedPtr<STickGrows>& Row : Rows) { Row->bGrowNextTick = true; }
		FSlateApplication::Get().Tick();
		// The first row is in view and the last far below it, so a request from a row outside the
		// viewport has to be served too.
		for (const int32 Index : {0, Growing - 1})
		{
			const FSlateRect Inner = SlateTestRect(Rows[Index]->Inner.ToSharedRef());
			EXPECT_NEAR(Inner.Bottom - Inner.Top, 30.0, 1e-3) << What << ", row " << Index;
		}
		// Both amounts have to end in the same layout as a whole pass, whichever way the frame
		// took to get there.
		ExpectAsAWholePass(Window, FString(UTF8_TO_TCHAR(What.c_str())));
		// Leaves no window behind, so the second round's Tick works on its own rows only.
		FSlateApplication::Get().DestroyWindowImmediately(Window);
	}
}
