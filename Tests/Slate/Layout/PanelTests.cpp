// Grids, uniform grids, splitters and expandable areas laid out as hand-checked cases; segmented
// controls, spin boxes and the text entry popup driven as a person would.
#include <gtest/gtest.h>

#include "Framework/Testing/SlateTesting.h"
#include "Support/SlateTestSupport.h"
#include "TeskuTestHelpers.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Input/SSegmentedControl.h"
#include "Widgets/Input/SSpinBox.h"
#include "Widgets/Input/STextEntryPopup.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/Layout/SExpandableArea.h"
#include "Widgets/Layout/SGridPanel.h"
#include "Widgets/Layout/SSplitter.h"
#include "Widgets/Layout/SUniformGridPanel.h"
#include "Widgets/SBoxPanel.h"

namespace
{
	// Adds nothing to the base fixture; it gives these cases a suite name of their own, while each
	// test still runs between an application made in SetUp and its shutdown in TearDown.
	class FSlatePanelTest : public FSlateTestBase
	{
	};

	// A box sized by overrides alone, so expected rectangles follow from arithmetic and not from
	// fonts or styles. Out, when given, receives a pointer to the same box, whose geometry can
	// then be read after Show.
	TSharedRef<SBox> PanelTestCell(float Width, float Height, TSharedPtr<SBox>* Out = nullptr)
	{
		TSharedRef<SBox> Box = SNew(SBox).WidthOverride(Width).HeightOverride(Height);
		if (Out != nullptr)
		{
			*Out = Box;
		}
		return Box;
	}
}

TEST_F(FSlatePanelTest, GridsSplittersAndExpandableAreas)
{
	TSharedPtr<SBox> Spanning;
	TSharedPtr<SBox> Filled;
	TSharedPtr<SBox> Uniform;
	TSharedPtr<SBox> Right;
	TSharedPtr<SBox> Body;
	TSharedPtr<SExpandableArea> Area;
	// Column 0 has a fill of 0 and keeps its desired width; column 1 has a fill of 1 and grows.
	// The third cell lies across both.
	TSharedRef<SGridPanel> Grid = SNew(SGridPanel).FillColumns({0.0f, 1.0f})
		+ SGridPanel::Slot(0, 0)[PanelTestCell(30.0f, 10.0f)]
		+ SGridPanel::Slot(1, 0)[PanelTestCell(20.0f, 10.0f, &Filled)]
		+ SGridPanel::Slot(0, 1).ColumnSpan(2)[PanelTestCell(60.0f, 5.0f, &Spanning)];
	// Auto-height slots stack at their desired heights, so every Y checked below is a sum of what
	// lies above: the grid from 0 to 15, the uniform grid from 15 to 35, the splitter from 35 to
	// 45. The default window is 200 wide.
	Show(SNew(SVerticalBox)
		+ SVerticalBox::Slot().AutoHeight()[Grid]
		+ SVerticalBox::Slot().AutoHeight()[SNew(SUniformGridPanel)
			+ SUniformGridPanel::Slot(0, 0)[PanelTestCell(10.0f, 10.0f)]
			+ SUniformGridPanel::Slot(1, 0)[PanelTestCell(30.0f, 4.0f)]
			+ SUniformGridPanel::Slot(1, 1)[PanelTestCell(5.0f, 5.0f, &Uniform)]]
		+ SVerticalBox::Slot().AutoHeight()[SNew(SBox).HeightOverride(10.0f)[SNew(SSplitter).PhysicalSplitterHandleSize(4.0f)
			+ SSplitter::Slot().Value(1.0f)[SNew(SBox)]
			+ SSplitter::Slot().Value(3.0f)[SAssignNew(Right, SBox)]]]
		+ SVerticalBox::Slot().AutoHeight()[SAssignNew(Area, SExpandableArea).AreaTitle(FText::FromString(TEXT("More"))).InitiallyCollapsed(true)
			.BodyContent()[PanelTestCell(10.0f, 40.0f, &Body)]]);

	// The spanning cell asks 30 of each column, which lifts column 1 from its own 20 to 30.
	EXPECT_EQ(Grid->GetDesiredSize(), FVector2D(60.0, 15.0)) << "columns of 30 and 30 (the span shares its 60), rows of 10 and 5";
	EXPECT_EQ(SlateTestRect(Filled.ToSharedRef()), FSlateRect(30.0f, 0.0f, 200.0f, 10.0f)) << "the fill column takes what is left of 200";
	EXPECT_EQ(SlateTestRect(Spanning.ToSharedRef()), FSlateRect(0.0f, 10.0f, 200.0f, 15.0f));
	// The largest child width and height, 30 and 10, size every cell; two columns then stretch to
	// 200 / 2 = 100. Row 1 starts at 15 + 10 = 25, and the 5 x 5 box is stretched over its whole
	// cell.
	EXPECT_EQ(SlateTestRect(Uniform.ToSharedRef()), FSlateRect(100.0f, 25.0f, 200.0f, 35.0f)) << "cells of 100 x 10 in the 200 wide panel";
	// One share is 196 / 4 = 49, so the right side starts at 49 + 4 = 53.
	EXPECT_EQ(SlateTestRect(Right.ToSharedRef()), FSlateRect(53.0f, 35.0f, 200.0f, 45.0f)) << "196 shared 1 : 3 after a handle of 4";

	EXPECT_FALSE(Area->IsExpanded());
	EXPECT_FALSE(Body->IsVisibleInHierarchy());
	EXPECT_FALSE(FSlateTesting::Click(Body.ToSharedRef())) << "a collapsed body cannot be used";
	ASSERT_TRUE(FSlateTesting::Click(Area->GetHeaderButton()));
	EXPECT_TRUE(Area->IsExpanded());
	// The rectangle read below is cached by layout, so the opened area has to be laid out first.
	FSlateApplication::Get().Tick();
	EXPECT_TRUE(Body->IsVisibleInHierarchy());
	// Only the height is compared, since the top depends on the height of the header.
	EXPECT_NEAR(SlateTestRect(Body.ToSharedRef()).GetSize().Y, 40.0, 1e-3);
}

TEST_F(FSlatePanelTest, SegmentsSpinBoxesAndTheTextEntryPopup)
{
	enum class ESegmentTestMode : uint8 { Looks, Maps };
	TArray<ESegmentTestMode> Chosen;
	TSharedPtr<SSegmentedControl<ESegmentTestMode>> Segments;
	TArray<float> Committed;
	TSharedPtr<SSpinBox<float>> Spin;
	FString Entered;
	TSharedPtr<STextEntryPopup> Popup;
	Show(SNew(SVerticalBox)
		+ SVerticalBox::Slot().AutoHeight()[SAssignNew(Segments, SSegmentedControl<ESegmentTestMode>)
			.Value(ESegmentTestMode::Looks)
			.OnValueChanged_Lambda([&Chosen](ESegmentTestMode Mode) { Chosen.Add(Mode); })
			+ SSegmentedControl<ESegmentTestMode>::Slot(ESegmentTestMode::Looks).Text(FText::FromString(TEXT("Looks")))
			+ SSegmentedControl<ESegmentTestMode>::Slot(ESegmentTestMode::Maps).Text(FText::FromString(TEXT("Maps")))]
		+ SVerticalBox::Slot().AutoHeight()[SAssignNew(Spin, SSpinBox<float>).MinValue(0.0f).MaxValue(10.0f).Delta(0.5f).Value(2.0f)
			.OnValueCommitted_Lambda([&Committed](float Value, ETextCommit::Type) { Committed.Add(Value); })]
		+ SVerticalBox::Slot().AutoHeight()[SAssignNew(Popup, STextEntryPopup).Label(FText::FromString(TEXT("Name")))
			.DefaultText(FText::FromString(TEXT("Chair")))
			.OnTextCommitted_Lambda([&Entered](const FText& Text, ETextCommit::Type) { Entered = Text.ToString(); })]);

	// The search goes by type name, which is what makes the static casts below valid; index 0 is
	// used as Looks and 1 as Maps.
	const TArray<TSharedRef<SWidget>> Boxes = FSlateTesting::FindAllByType(Segments.ToSharedRef(), TEXT("SCheckBox"));
	ASSERT_EQ(Boxes.Num(), 2) << "each segment is a check box";
	EXPECT_TRUE(StaticCastSharedRef<SCheckBox>(Boxes[0])->IsChecked());
	ASSERT_TRUE(FSlateTesting::Toggle(Boxes[1]));
	EXPECT_EQ(Segments->GetValue(), ESegmentTestMode::Maps);
	EXPECT_TRUE(StaticCastSharedRef<SCheckBox>(Boxes[1])->IsChecked());
	EXPECT_FALSE(StaticCastSharedRef<SCheckBox>(Boxes[0])->IsChecked()) << "one segment is on";
	// One toggle reports one change: Looks going off adds no entry of its own.
	ASSERT_EQ(Chosen.Num(), 1);

	// Selects the whole field so that typing replaces the old number. The second round depends on
	// it: 3.7 typed after a leftover 10 would be clamped again and not give 3.5.
	ASSERT_TRUE(FSlateTesting::PressKey(Spin.ToSharedRef(), EKeys::A, FModifierKeysState(false, true, false)));
	ASSERT_TRUE(FSlateTesting::TypeText(Spin.ToSharedRef(), TEXT("12.3")));
	ASSERT_TRUE(FSlateTesting::Commit(Spin.ToSharedRef()));
	ASSERT_EQ(Committed.Num(), 1);
	EXPECT_EQ(Committed[0], 10.0f) << "clamped to the maximum";
	ASSERT_TRUE(FSlateTesting::PressKey(Spin.ToSharedRef(), EKeys::A, FModifierKeysState(false, true, false)));
	ASSERT_TRUE(FSlateTesting::TypeText(Spin.ToSharedRef(), TEXT("3.7")));
	ASSERT_TRUE(FSlateTesting::Commit(Spin.ToSharedRef()));
	// 3.7 / 0.5 is 7.4, which rounds to 7 steps, and 7 x 0.5 = 3.5.
	EXPECT_EQ(Spin->GetValue(), 3.5f) << "on a delta of 0.5";
	FSlateApplication::Get().Tick();
	EXPECT_EQ(Utf8(Spin->GetEditableText()->GetText().ToString()), "3.5") << "the field shows the value again";

	Popup->FocusDefaultWidget();
	// Focus lands on the editable text inside the popup's text box, not on the popup itself.
	EXPECT_EQ(FSlateApplication::Get().GetKeyboardFocusedWidget(), StaticCastSharedRef<SWidget>(Popup->GetTextBox()->GetEditableText()));
	// Nothing is selected first here, so the letter joins the default text: Chair becomes Chairs.
	ASSERT_TRUE(FSlateTesting::TypeText(Popup.ToSharedRef(), TEXT("s")));
	ASSERT_TRUE(FSlateTesting::Commit(Popup.ToSharedRef()));
	EXPECT_EQ(Utf8(Entered), "Chairs");
}
