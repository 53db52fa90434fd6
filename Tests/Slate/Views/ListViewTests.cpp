// Lists and tiles make rows only for the items in view, once laid out and ticked, and keep a row
// with its item while it stays in view; clicks select
// by the selection mode; a combo box chooses from a list in its menu; sliders, progress bars, wrap
// boxes and switchers.
#include <gtest/gtest.h>

#include "Framework/Testing/SlateTesting.h"
#include "Support/SlateTestSupport.h"
#include "TeskuTestHelpers.h"
#include "Widgets/Input/SComboBox.h"
#include "Widgets/Input/SSlider.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/Layout/SWidgetSwitcher.h"
#include "Widgets/Layout/SWrapBox.h"
#include "Widgets/Notifications/SProgressBar.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/Text/STextBlock.h"
#include "Widgets/Views/SListView.h"
#include "Widgets/Views/STableRow.h"
#include "Widgets/Views/STileView.h"

namespace
{
	// Items and the counter are members and not locals because the lists work from the address of
	// Items and the row lambdas capture this; members outlast the TearDown that shuts the
	// application down.
	class FSlateListTest : public FSlateTestBase
	{
	protected:
		// Lists look items up by shared pointer, so an item is still the same one after a removal
		// moves it to a lower index.
		TArray<TSharedPtr<FString>> Items;
		// Counts calls to MakeRow. The difference between two readings tells new rows from kept
		// ones.
		int32 Generated = 0;

		// Appends to Items, so a second call would add to the first and number from 0 again.
		void MakeItems(int32 Count)
		{
			for (int32 Index = 0; Index < Count; ++Index)
			{
				Items.Add(MakeShared<FString>(FString::Printf(TEXT("Item %d"), Index)));
			}
		}
		// The box fixes a row at 20 whatever the font measures, which puts item N of a list at 20
		// x N less the scroll offset. Item is dereferenced and must not be null.
		TSharedRef<ITableRow> MakeRow(TSharedPtr<FString> Item, const TSharedRef<STableViewBase>& Owner)
		{
			++Generated;
			return SNew(STableRow<TSharedPtr<FString>>, Owner)[SNew(SBox).HeightOverride(20.0f)[SNew(STextBlock).Text(FText::FromString(*Item))]];
		}
	};
}

TEST_F(FSlateListTest, AListMakesRowsForTheItemsInViewAndSelectsOnClick)
{
	MakeItems(100);
	TArray<TSharedPtr<FString>> Selected;
	TArray<TSharedPtr<FString>> DoubleClicked;
	TSharedPtr<SListView<TSharedPtr<FString>>> List;
	// The override gives the list a view 100 high inside a window of 300, so the window's size has
	// no part in the row count.
	TSharedRef<SBox> Root = SNew(SBox).HeightOverride(100.0f)[SAssignNew(List, SListView<TSharedPtr<FString>>)
		.ListItemsSource(&Items)
		.SelectionMode(ESelectionMode::Single)
		.OnGenerateRow_Lambda([this](TSharedPtr<FString> Item, const TSharedRef<STableViewBase>& Owner) { return MakeRow(Item, Owner); })
		.OnSelectionChanged_Lambda([&Selected](TSharedPtr<FString> Item, ESelectInfo::Type) { Selected.Add(Item); })
		.OnMouseButtonDoubleClick_Lambda([&DoubleClicked](TSharedPtr<FString> Item) { DoubleClicked.Add(Item); })];
	EXPECT_EQ(Utf8(List->GetTypeAsString()), "SListView<TSharedPtr<FString>>");
	EXPECT_EQ(List->GetNumGeneratedChildren(), 0) << "nothing before a layout";
	Show(SNew(SVerticalBox) + SVerticalBox::Slot().AutoHeight()[Root], FVector2D(200.0, 300.0));

	EXPECT_EQ(List->GetNumGeneratedChildren(), 6) << "five rows of 20 in 100, and one more";
	const TSharedPtr<ITableRow> Third = List->WidgetFromItem(Items[2]);
	ASSERT_TRUE(Third.IsValid());
	// Item 2 starts at 2 x 20 = 40.
	EXPECT_EQ(SlateTestRect(Third->AsWidget()), FSlateRect(0.0f, 40.0f, 200.0f, 60.0f));
	EXPECT_EQ(Utf8(Third->AsWidget()->GetTypeAsString()), "STableRow<TSharedPtr<FString>>");
	EXPECT_FALSE(List->WidgetFromItem(Items[50]).IsValid()) << "not in view, not made";

	ASSERT_TRUE(FSlateTesting::Click(Third->AsWidget()));
	ASSERT_EQ(Selected.Num(), 1);
	EXPECT_EQ(Selected[0], Items[2]);
	EXPECT_TRUE(Third->IsItemSelected());
	ASSERT_TRUE(FSlateTesting::DoubleClick(List->WidgetFromItem(Items[4])->AsWidget()));
	ASSERT_EQ(DoubleClicked.Num(), 1);
	EXPECT_EQ(DoubleClicked[0], Items[4]);
	EXPECT_EQ(List->GetNumItemsSelected(), 1) << "single selection keeps one";

	const int32 Before = Generated;
	FSlateApplication::Get().Tick();
	EXPECT_EQ(Generated, Before) << "rows are kept from frame to frame";
	ASSERT_TRUE(FSlateTesting::Scroll(List.ToSharedRef(), -2.6f));
	FSlateApplication::Get().Tick();
	// 2.6 steps of 20 make 52, a negative wheel delta moving down the list. The tolerance is there
	// because 2.6 has no exact float.
	EXPECT_NEAR(List->GetScrollOffset(), 52.0f, 1e-4) << "a wheel step is a row";
	const TSharedPtr<ITableRow> Scrolled = List->WidgetFromItem(Items[3]);
	ASSERT_TRUE(Scrolled.IsValid());
	// 3 x 20 - 52 = 8.
	EXPECT_NEAR(SlateTestRect(Scrolled->AsWidget()).Top, 8.0f, 1e-4);
	// Item 2 still has a row, now from -12 to 8, so the lookup succeeds; its middle at -2 lies
	// above the list, and the click is refused.
	EXPECT_FALSE(FSlateTesting::Click(List->WidgetFromItem(Items[2])->AsWidget())) << "its middle is scrolled out of the list";

	// The five items left are 100 high and fill the view exactly. The largest offset is then 0,
	// which pulls 52 back, and there is no sixth item for the extra row.
	Items.RemoveAt(0, 95);
	// The array was changed behind the list's back; this asks it to look again, and the work is
	// done in the next tick.
	List->RequestListRefresh();
	FSlateApplication::Get().Tick();
	EXPECT_EQ(List->GetNumGeneratedChildren(), 5) << "the scroll offset is kept within the five left";
	EXPECT_EQ(List->GetScrollOffset(), 0.0f);
}

TEST_F(FSlateListTest, ARowStaysWithItsItemThroughARefreshAndAScrollUntilTheListIsRebuilt)
{
	MakeItems(100);
	TSharedPtr<SListView<TSharedPtr<FString>>> List;
	TSharedRef<SBox> Root = SNew(SBox).HeightOverride(100.0f)[SAssignNew(List, SListView<TSharedPtr<FString>>)
		.ListItemsSource(&Items)
		.OnGenerateRow_Lambda([this](TSharedPtr<FString> Item, const TSharedRef<STableViewBase>& Owner) { return MakeRow(Item, Owner); })];
	Show(SNew(SVerticalBox) + SVerticalBox::Slot().AutoHeight()[Root], FVector2D(200.0, 300.0));
	// Held from here on so that later lookups can be compared with this very row. Its item moves
	// from index 3 to index 1 when two are removed.
	const TSharedPtr<ITableRow> Fourth = List->WidgetFromItem(Items[3]);
	ASSERT_TRUE(Fourth.IsValid());

	// A filter that drops the first two items: the others keep their rows, at their new places.
	const int32 Before = Generated;
	Items.RemoveAt(0, 2);
	List->RequestListRefresh();
	FSlateApplication::Get().Tick();
	EXPECT_EQ(List->WidgetFromItem(Items[1]), Fourth);
	// Items 0 to 5 had rows; the view now covers old items 2 to 7, so only 6 and 7 are new.
	EXPECT_EQ(Generated, Before + 2) << "only the two items that came into view get rows";
	EXPECT_EQ(SlateTestRect(Fourth->AsWidget()).Top, 20.0f);

	// A scroll of one row makes one row.
	List->SetScrollOffset(20.0f);
	FSlateApplication::Get().Tick();
	EXPECT_EQ(List->WidgetFromItem(Items[1]), Fourth);
	// At an offset of 20 the view covers old items 3 to 8, and only 8 had no row.
	EXPECT_EQ(Generated, Before + 3);

	const int32 Scrolled = Generated;
	List->RebuildList();
	FSlateApplication::Get().Tick();
	// Fourth still owns the old row, so its address cannot have been reused and a different
	// pointer means a new row.
	EXPECT_NE(List->WidgetFromItem(Items[1]), Fourth) << "a rebuild makes every row again";
	// A lower bound: a rebuild may generate more rows than it ends up keeping.
	EXPECT_GE(Generated - Scrolled, List->GetNumGeneratedChildren());
}

TEST_F(FSlateListTest, ATileViewPutsAsManyTilesOnALineAsFit)
{
	MakeItems(2000);
	TSharedPtr<STileView<TSharedPtr<FString>>> Tiles;
	Show(SAssignNew(Tiles, STileView<TSharedPtr<FString>>)
		.ListItemsSource(&Items)
		.ItemWidth(64.0f)
		.ItemHeight(50.0f)
		.OnGenerateTile_Lambda([this](TSharedPtr<FString> Item, const TSharedRef<STableViewBase>& Owner) { return MakeRow(Item, Owner); }),
		FVector2D(200.0, 120.0));
	// 200 / 64 gives 3 whole tiles to a line. 120 / 50 is 2.4, so 3 lines show at least in part,
	// and with the extra line that is 4 x 3 = 12.
	EXPECT_EQ(Tiles->GetNumGeneratedChildren(), 12) << "three to a line of 200, three lines in view and one more";
	ASSERT_TRUE(Tiles->WidgetFromItem(Items[4]).IsValid());
	EXPECT_EQ(SlateTestRect(Tiles->WidgetFromItem(Items[4])->AsWidget()), FSlateRect(64.0f, 50.0f, 128.0f, 100.0f));
	Tiles->RequestScrollIntoView(Items[1500]);
	FSlateApplication::Get().Tick();
	ASSERT_TRUE(Tiles->WidgetFromItem(Items[1500]).IsValid());
	EXPECT_EQ(SlateTestRect(Tiles->WidgetFromItem(Items[1500])->AsWidget()).Top, 0.0f);
}

TEST_F(FSlateListTest, AComboBoxChoosesFromTheListInItsMenu)
{
	MakeItems(3);
	TArray<FString> Chosen;
	TSharedPtr<SComboBox<TSharedPtr<FString>>> Combo;
	// The button's text reads Combo by reference each time it is asked for. The guard yields an
	// empty string while Combo is unassigned or nothing is selected.
	Show(SNew(SVerticalBox) + SVerticalBox::Slot().AutoHeight().HAlign(HAlign_Left)[SAssignNew(Combo, SComboBox<TSharedPtr<FString>>)
		.OptionsSource(&Items)
		.InitiallySelectedItem(Items[0])
		.OnGenerateWidget_Lambda([](TSharedPtr<FString> Item) { return SNew(STextBlock).Text(FText::FromString(*Item)); })
		.OnSelectionChanged_Lambda([&Chosen](TSharedPtr<FString> Item, ESelectInfo::Type) { Chosen.Add(*Item); })
		[SNew(STextBlock).Text_Lambda([&Combo]() { return FText::FromString(Combo.IsValid() && Combo->GetSelectedItem().IsValid() ? *Combo->GetSelectedItem() : FString()); })]]);
	EXPECT_EQ(Utf8(Combo->GetTypeAsString()), "SComboBox<TSharedPtr<FString>>");
	ASSERT_TRUE(FSlateTesting::FindFirstByType(Combo.ToSharedRef(), TEXT("SButton")).IsValid()) << "a combo holds a button";
	EXPECT_TRUE(FSlateTesting::FindText(Combo.ToSharedRef(), TEXT("Item 0")).IsValid());

	ASSERT_TRUE(FSlateTesting::Click(Combo->GetButton()));
	EXPECT_TRUE(Combo->IsOpen());
	ASSERT_EQ(FSlateApplication::Get().GetOpenMenus().Num(), 1);
	// The menu's list makes its rows during layout, so without this tick the row lookup below
	// would find none.
	FSlateApplication::Get().Tick();
	const TSharedPtr<SListView<TSharedPtr<FString>>> Options = Combo->GetOptionsList();
	ASSERT_TRUE(Options.IsValid());
	EXPECT_TRUE(Options->IsItemSelected(Items[0])) << "the menu shows the selected item";
	ASSERT_TRUE(Options->WidgetFromItem(Items[2]).IsValid());
	ASSERT_TRUE(FSlateTesting::Click(Options->WidgetFromItem(Items[2])->AsWidget())) << Utf8(FSlateTesting::GetLastRefusal());
	// Choosing a row closes the menu within the click itself; no tick comes between.
	EXPECT_FALSE(Combo->IsOpen());
	EXPECT_EQ(FSlateApplication::Get().GetOpenMenus().Num(), 0);
	// Only the click is reported: neither the initial selection nor opening the menu with Item 0
	// selected adds an entry.
	ASSERT_EQ(Chosen.Num(), 1);
	EXPECT_EQ(Utf8(Chosen[0]), "Item 2");
	FSlateApplication::Get().Tick();
	EXPECT_TRUE(FSlateTesting::FindText(Combo.ToSharedRef(), TEXT("Item 2")).IsValid()) << "the button's bound text follows";
}

TEST_F(FSlateListTest, SlidersProgressBarsWrapBoxesAndSwitchers)
{
	TArray<float> Values;
	int32 Begins = 0;
	int32 Ends = 0;
	// Starts unset and is read through the bar's bound lambda, so assigning it later changes the
	// bar without touching the widget.
	TOptional<float> Percent;
	TSharedPtr<SSlider> Slider;
	TSharedPtr<SProgressBar> Bar;
	TSharedPtr<SWrapBox> Wrap;
	TSharedPtr<SWidgetSwitcher> Switcher;
	TSharedPtr<SBox> Third;
	TSharedPtr<SBox> Page;
	Show(SNew(SVerticalBox)
		+ SVerticalBox::Slot().AutoHeight()[SAssignNew(Slider, SSlider).MinValue(0.6f).MaxValue(2.0f).StepSize(0.1f).Value(1.0f)
			.OnValueChanged_Lambda([&Values](float Value) { Values.Add(Value); })
			.OnMouseCaptureBegin_Lambda([&Begins]() { ++Begins; })
			.OnMouseCaptureEnd_Lambda([&Ends]() { ++Ends; })]
		+ SVerticalBox::Slot().AutoHeight()[SAssignNew(Bar, SProgressBar).Percent_Lambda([&Percent]() { return Percent; })]
		+ SVerticalBox::Slot().AutoHeight()[SAssignNew(Wrap, SWrapBox).PreferredSize(100.0f).InnerSlotPadding(FVector2D(4.0, 2.0))
			+ SWrapBox::Slot()[SNew(SBox).WidthOverride(40.0f).HeightOverride(10.0f)]
			+ SWrapBox::Slot()[SNew(SBox).WidthOverride(40.0f).HeightOverride(10.0f)]
			+ SWrapBox::Slot()[SAssignNew(Third, SBox).WidthOverride(40.0f).HeightOverride(10.0f)]]
		+ SVerticalBox::Slot().AutoHeight()[SAssignNew(Switcher, SWidgetSwitcher).WidgetIndex(1)
			+ SWidgetSwitcher::Slot()[SNew(SBox).HeightOverride(50.0f)]
			+ SWidgetSwitcher::Slot()[SAssignNew(Page, SBox).HeightOverride(5.0f)]]);

	// Plays a drag by hand: two values are committed inside one capture, so two changes but one
	// begin and one end are expected.
	Slider->BeginCapture();
	Slider->CommitValue(1.234f);
	Slider->CommitValue(5.0f);
	Slider->EndCapture();
	ASSERT_EQ(Values.Num(), 2);
	// (1.234 - 0.6) / 0.1 is 6.34, which rounds to 6 steps: 0.6 + 0.6 = 1.2. Steps count from the
	// minimum, not from 0.
	EXPECT_NEAR(Values[0], 1.2f, 1e-5) << "on a step of 0.1 from 0.6";
	EXPECT_NEAR(Values[1], 2.0f, 1e-5) << "clamped to the maximum";
	EXPECT_EQ(Begins, 1);
	EXPECT_EQ(Ends, 1);
	ASSERT_TRUE(FSlateTesting::Click(Slider.ToSharedRef()));
	// The middle is 0.6 + 1.4 / 2 = 1.3, already on a step, so snapping does not move it.
	EXPECT_NEAR(Slider->GetValue(), 1.3f, 1e-5) << "a click in the middle of 0.6 to 2";
	EXPECT_EQ(Ends, 2) << "the release ends the capture";

	EXPECT_TRUE(Bar->IsIndeterminate()) << "unset percent";
	Percent = 0.25f;
	EXPECT_EQ(Bar->GetPercent().GetValue(), 0.25f);

	// A third box would need 84 + 4 + 40 = 128, over the preferred 100, although the window has
	// 200. Height is 10 + 2 + 10 = 22.
	EXPECT_EQ(Wrap->GetDesiredSize(), FVector2D(84.0, 22.0)) << "two of 40 and a gap of 4 on the first line, the third below";
	// Measured from the wrap box's own top, as the slider and bar above have heights this test
	// does not fix.
	EXPECT_EQ(SlateTestRect(Third.ToSharedRef()).Top - SlateTestRect(Wrap.ToSharedRef()).Top, 12.0f);
	EXPECT_EQ(Switcher->GetDesiredSize().Y, 5.0) << "only the active page counts";
	EXPECT_EQ(Switcher->GetChildren()->Num(), 2) << "a search still sees every page";
	EXPECT_TRUE(Page->HasBeenArranged());
}
