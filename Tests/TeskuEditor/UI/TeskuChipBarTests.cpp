// The chip bar: which chips and buttons each facet shows and in what order, their ids and tooltips,
// what a click calls, the on state read live, and the row's geometry.
#include <gtest/gtest.h>

#include "Commands/TeskuCommandRegistry.h"
#include "Framework/Application/SlateApplication.h"
#include "Framework/Testing/SlateTesting.h"
#include "Layout/Children.h"
#include "TeskuTestHelpers.h"
#include "UI/Kit/TeskuLibraryWidgets.h"
#include "UI/Kit/TeskuStyle.h"
#include "UI/Kit/TeskuUiTags.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Input/SCheckBox.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/SWindow.h"
#include "Widgets/Text/STextBlock.h"

namespace
{
	/** The panel's side of a bar: its active values and expanded facets, and what the bar asked of it. */
	struct FChipPanel : TSharedFromThis<FChipPanel>
	{
		// Active holds "key=value" strings as KeyOf builds them, while Expanded holds bare facet
		// keys. The two Toggled arrays are logs in call order, so a test can tell one call from
		// two.
		TSet<FString> Active;
		TSet<FString> Expanded;
		TArray<FString> Toggled;
		TArray<FString> ToggledExpanded;

		static FString KeyOf(const FString& Key, const FString& Value) { return Key + TEXT("=") + Value; }

		/** Bound weakly, as the panels bind theirs: once the panel is gone a call does nothing. */
		FTeskuChipCallbacks Callbacks()
		{
			// AsShared needs a panel that a shared pointer already owns, so a panel has to be made
			// with MakeShared, as SetUp does.
			const TWeakPtr<FChipPanel> Weak = AsShared();
			FTeskuChipCallbacks Made;
			Made.IsActive = [Weak](const FString& Key, const FString& Value)
			{
				const TSharedPtr<FChipPanel> Panel = Weak.Pin();
				return Panel.IsValid() && Panel->Active.Contains(KeyOf(Key, Value));
			};
			// Only records the request and leaves Active alone. A chip's on state therefore
			// changes only when a test edits Active, which keeps "what was asked" apart from "what
			// is shown".
			Made.Toggle = [Weak](const FString& Key, const FString& Value)
			{
				if (const TSharedPtr<FChipPanel> Panel = Weak.Pin()) { Panel->Toggled.Add(KeyOf(Key, Value)); }
			};
			Made.IsExpanded = [Weak](const FString& Key)
			{
				const TSharedPtr<FChipPanel> Panel = Weak.Pin();
				return Panel.IsValid() && Panel->Expanded.Contains(Key);
			};
			Made.ToggleExpanded = [Weak](const FString& Key)
			{
				if (const TSharedPtr<FChipPanel> Panel = Weak.Pin()) { Panel->ToggledExpanded.Add(Key); }
			};
			return Made;
		}
	};

	class FTeskuChipBarTest : public testing::Test
	{
	protected:
		void SetUp() override
		{
			FSlateApplication::Create();
			FTeskuStyle::Create();
			Panel = MakeShared<FChipPanel>();
		}

		void TearDown() override
		{
			// The registry outlives the test, and an interceptor may hold references to locals of
			// a test body that has already returned, so it is cleared here.
			FTeskuCommandRegistry::Get().SetInterceptor(nullptr);
			// The window goes before the style and the application, so its widgets are destroyed
			// while both still exist.
			Window.Reset();
			FTeskuStyle::Shutdown();
			FSlateApplication::Shutdown();
		}

		/** The bar in a window of that width, laid out twice (wrapping takes the first pass's width). */
		TSharedRef<SWidget> Bar(const TArray<FTeskuChipFacet>& Facets, float Width = 600.0f)
		{
			// Needs a valid Panel. Each call replaces Window, so the window of an earlier bar is
			// let go.
			const TSharedRef<SWidget> Built = TeskuLibraryWidgets::MakeChipBar(TEXT("Library"), Facets, Panel->Callbacks());
			// At position 0,0 screen coordinates equal window coordinates, so a test can compare a
			// chip's right edge with Width directly. The auto-height slot gives the bar its own
			// height instead of the full 400.
			Window = SNew(SWindow).ClientSize(FVector2D(Width, 400.0)).ScreenPosition(FVector2D(0.0, 0.0))
				[SNew(SVerticalBox) + SVerticalBox::Slot().AutoHeight()[Built]];
			FSlateApplication::Get().ArrangeWindow(Window.ToSharedRef());
			FSlateApplication::Get().ArrangeWindow(Window.ToSharedRef());
			return Built;
		}

		static FTeskuChipFacet Facet(const TCHAR* Key, const TCHAR* Label, const TArray<TPair<const TCHAR*, int32>>& Values)
		{
			FTeskuChipFacet Made;
			Made.Key = Key;
			Made.Label = FText::FromString(Label);
			for (const TPair<const TCHAR*, int32>& Value : Values) { Made.Values.Add({Value.Key, Value.Value}); }
			return Made;
		}

		// Joins the text blocks under Root with single spaces, in tree order. A chip reads "Wood
		// 4" whether its label and count share one block or use two.
		static FString TextIn(const TSharedRef<SWidget>& Root)
		{
			FString Out;
			for (const TSharedRef<SWidget>& Text : FSlateTesting::FindAllByType(Root, TEXT("STextBlock")))
			{
				Out += (Out.IsEmpty() ? TEXT("") : TEXT(" ")) + StaticCastSharedRef<STextBlock>(Text)->GetText().ToString();
			}
			return Out;
		}

		/** Each row as "Label: Chip 3, [Chip 1], +2 more" (brackets: on). */
		static std::string Describe(const TSharedRef<SWidget>& Built)
		{
			FString Out;
			FChildren* Rows = Built->GetChildren();
			for (int32 Row = 0; Row < Rows->Num(); ++Row)
			{
				// Relies on the row's structure: child 0 is the label and child 1 holds the chips
				// and the button. A row built differently has to be matched here.
				const TSharedRef<SWidget> Line = Rows->GetChildAt(Row);
				Out += (Row > 0 ? TEXT(" / ") : TEXT("")) + TextIn(Line->GetChildren()->GetChildAt(0)) + TEXT(":");
				FSlateTesting::ForEachWidget(Line->GetChildren()->GetChildAt(1), [&Out](const TSharedRef<SWidget>& Widget)
				{
					// Types are matched by exact name, so a chip of a subclass with its own type
					// name would drop out of the description.
					if (Widget->GetTypeAsString() == TEXT("SCheckBox"))
					{
						const bool bOn = StaticCastSharedRef<SCheckBox>(Widget)->IsChecked();
						Out += FString::Printf(TEXT(" %s%s%s"), bOn ? TEXT("[") : TEXT(""), *TextIn(Widget), bOn ? TEXT("]") : TEXT(""));
					}
					else if (Widget->GetTypeAsString() == TEXT("SButton"))
					{
						Out += TEXT(" ") + TextIn(Widget);
					}
				});
			}
			// A bar without rows gives an empty string, which is how the cases below say that a
			// facet is not shown.
			return Utf8(Out);
		}

		TSharedPtr<FChipPanel> Panel;
		TSharedPtr<SWindow> Window;
	};
}

TEST_F(FTeskuChipBarTest, ShowsActiveChipsFirstThenByCountUpToSixARow)
{
	const TArray<TPair<const TCHAR*, int32>> Seven = {{TEXT("a"), 1}, {TEXT("b"), 2}, {TEXT("c"), 3}, {TEXT("d"), 4}, {TEXT("e"), 5}, {TEXT("f"), 6}, {TEXT("g"), 7}};
	struct FCase
	{
		const char* What;
		TArray<TPair<const TCHAR*, int32>> Values;
		TArray<const TCHAR*> Active;
		bool bExpanded;
		const char* Expected;
	};
	// With seven values off, sorting by count puts G 7 to B 2 in the six places and leaves A for
	// "+1 more". Active chips are not cut at six: eight on fill the row, and both values that are
	// off go behind "+2 more" despite counts of 9 and 8. A lone value gets a row only while it is
	// on, and "fewer" shows whenever an expanded facet has a row, even with two values.
	const FCase Cases[] = {
		{"seven off", Seven, {}, false, "Material: G 7 F 6 E 5 D 4 C 3 B 2 +1 more"},
		{"seven expanded", Seven, {}, true, "Material: G 7 F 6 E 5 D 4 C 3 B 2 A 1 fewer"},
		{"eight on and two off", {{TEXT("a"), 1}, {TEXT("b"), 1}, {TEXT("c"), 1}, {TEXT("d"), 1}, {TEXT("e"), 1}, {TEXT("f"), 1}, {TEXT("g"), 1}, {TEXT("h"), 1},
			{TEXT("x"), 9}, {TEXT("y"), 8}}, {TEXT("a"), TEXT("b"), TEXT("c"), TEXT("d"), TEXT("e"), TEXT("f"), TEXT("g"), TEXT("h")}, false,
			"Material: [A 1] [B 1] [C 1] [D 1] [E 1] [F 1] [G 1] [H 1] +2 more"},
		{"a lone value that is off", {{TEXT("wood"), 4}}, {}, false, ""},
		{"a lone value that is on", {{TEXT("wood"), 4}}, {TEXT("wood")}, false, "Material: [Wood 4]"},
		{"no values", {}, {}, true, ""},
		{"expanded within six", {{TEXT("wood"), 4}, {TEXT("metal"), 2}}, {}, true, "Material: Wood 4 Metal 2 fewer"},
		{"equal counts by value, ignoring case", {{TEXT("pine"), 3}, {TEXT("Oak"), 3}, {TEXT("ash"), 5}}, {}, false, "Material: Ash 5 Oak 3 Pine 3"},
		{"on at 0 before off at 50", {{TEXT("steel"), 50}, {TEXT("glass"), 0}}, {TEXT("glass")}, false, "Material: [Glass 0] Steel 50"},
	};
	for (const FCase& Case : Cases)
	{
		// The cases share one panel. Without the reset, the "wood" made active by the lone-value
		// case would turn "expanded within six" into "[Wood 4]".
		Panel->Active.Reset();
		Panel->Expanded.Reset();
		for (const TCHAR* Value : Case.Active) { Panel->Active.Add(FChipPanel::KeyOf(TEXT("material"), Value)); }
		if (Case.bExpanded) { Panel->Expanded.Add(TEXT("material")); }
		FTeskuChipFacet Materials = Facet(TEXT("material"), TEXT("Material"), Case.Values);
		EXPECT_EQ(Describe(Bar({Materials})), Case.Expected) << Case.What;
	}
}

TEST_F(FTeskuChipBarTest, ChipsCarryTheirIdsAndTooltipsAndAClickTogglesOnceWithoutACommand)
{
	int32 Commands = 0;
	// Returning false lets a command run as usual, so this only counts.
	FTeskuCommandRegistry::Get().SetInterceptor([&Commands](FName, const TSharedPtr<FJsonObject>&, FTeskuCommandResult&) { ++Commands; return false; });
	const TArray<TPair<const TCHAR*, int32>> Many = {{TEXT("a"), 1}, {TEXT("b"), 1}, {TEXT("c"), 1}, {TEXT("d"), 1}, {TEXT("e"), 1}, {TEXT("f"), 1}, {TEXT("g"), 1}};
	Panel->Active.Add(TEXT("material=stainless_steel"));
	// Covers three outcomes in one bar: seven values overflow into a button, two values fit, and
	// the lone "large" that is off gives no row. That is why the description has two rows for
	// three facets.
	const TSharedRef<SWidget> Built = Bar({Facet(TEXT("category"), TEXT("Category"), Many),
		Facet(TEXT("material"), TEXT("Material"), {{TEXT("stainless_steel"), 3}, {TEXT("wood"), 2}}),
		Facet(TEXT("size"), TEXT("Size"), {{TEXT("large"), 5}})});
	EXPECT_EQ(Describe(Built), "Category: A 1 B 1 C 1 D 1 E 1 F 1 +1 more / Material: [Stainless steel 3] Wood 2");

	TArray<FString> Ids;
	// The ids come in display order. The hidden "g" and the whole size facet have none, and the
	// button is tagged with its facet key alone.
	for (const FTeskuTaggedWidget& Tagged : TeskuUi::CollectTagged(Built, TEXT("Library."))) { Ids.Add(Tagged.Id); }
	EXPECT_EQ(Utf8(FString::Join(Ids, TEXT(" "))), "Library.Chip.category.a Library.Chip.category.b Library.Chip.category.c Library.Chip.category.d "
		"Library.Chip.category.e Library.Chip.category.f Library.More.category Library.Chip.material.stainless_steel Library.Chip.material.wood");
	const TSharedPtr<SWidget> Steel = TeskuUi::FindTagged(Built, TEXT("Library.Chip.material.stainless_steel"));
	ASSERT_TRUE(Steel.IsValid());
	EXPECT_EQ(Utf8(Steel->GetToolTipText().ToString()), "Material: Stainless steel (3 assets)");

	// The box reports "off", but the panel decides: one toggle, with the key and the value.
	ASSERT_TRUE(FSlateTesting::Toggle(Steel.ToSharedRef())) << Utf8(FSlateTesting::GetLastRefusal());
	const TSharedPtr<SWidget> Wood = TeskuUi::FindTagged(Built, TEXT("Library.Chip.material.wood"));
	ASSERT_TRUE(FSlateTesting::Toggle(Wood.ToSharedRef()));
	EXPECT_EQ(Utf8(FString::Join(Panel->Toggled, TEXT(" "))), "material=stainless_steel material=wood");
	ASSERT_TRUE(FSlateTesting::Click(TeskuUi::FindTagged(Built, TEXT("Library.More.category")).ToSharedRef()));
	EXPECT_EQ(Utf8(FString::Join(Panel->ToggledExpanded, TEXT(" "))), "category");
	// Covers both chip clicks and the button: they go through the panel's callbacks and not
	// through the registry.
	EXPECT_EQ(Commands, 0);

	// The on state follows the panel's set without a rebuild.
	Panel->Active.Reset();
	Panel->Active.Add(TEXT("material=wood"));
	// Another layout pass over the same widgets. Steel and Wood were found before the change, so
	// reading them again shows that their state is asked for live.
	FSlateApplication::Get().ArrangeWindow(Window.ToSharedRef());
	EXPECT_FALSE(StaticCastSharedPtr<SCheckBox>(Steel)->IsChecked());
	EXPECT_TRUE(StaticCastSharedPtr<SCheckBox>(Wood)->IsChecked());

	// A chip clicked after its panel is gone calls nothing and keeps no panel alive.
	const TWeakPtr<FChipPanel> Gone = Panel;
	// Drops the last strong reference. If a chip's callbacks held the panel strongly, Gone would
	// still be valid on the next line.
	Panel.Reset();
	EXPECT_FALSE(Gone.IsValid());
	EXPECT_TRUE(FSlateTesting::Toggle(Wood.ToSharedRef()));
	// Wood was on a moment ago. With the panel gone, IsActive cannot pin it and returns false, so
	// the chip reads as off.
	EXPECT_FALSE(StaticCastSharedPtr<SCheckBox>(Wood)->IsChecked());
	Panel = MakeShared<FChipPanel>();
}

TEST_F(FTeskuChipBarTest, LabelsAre76WideAndChipsWrapFourApart)
{
	// At a width of 300, the 76 label and the 6 gap leave 300 - 82 = 218 for chips, too little for
	// these four long labels on one line.
	TArray<TPair<const TCHAR*, int32>> Values = {{TEXT("stainless_steel"), 30}, {TEXT("brushed_aluminium"), 20}, {TEXT("polished_walnut"), 10},
		{TEXT("cast_iron"), 5}};
	const TSharedRef<SWidget> Built = Bar({Facet(TEXT("material"), TEXT("Material"), Values), Facet(TEXT("size"), TEXT("Size"), {{TEXT("large"), 2}, {TEXT("small"), 1}})},
		300.0f);
	const TSharedRef<SWidget> Row = Built->GetChildren()->GetChildAt(0);
	const FSlateRect Label = FTeskuTaggedWidget::ScreenRect(*Row->GetChildren()->GetChildAt(0));
	EXPECT_FLOAT_EQ(Label.GetSize().X, 76.0f);
	EXPECT_FLOAT_EQ(Label.Top - FTeskuTaggedWidget::ScreenRect(*Row).Top, 3.0f) << "the label sits 3 below the row's top";

	TArray<FSlateRect> Chips;
	for (const TCHAR* Id : {TEXT("Library.Chip.material.stainless_steel"), TEXT("Library.Chip.material.brushed_aluminium"),
			 TEXT("Library.Chip.material.polished_walnut"), TEXT("Library.Chip.material.cast_iron")})
	{
		const TSharedPtr<SWidget> Chip = TeskuUi::FindTagged(Built, Id);
		// Stops the test before a missing chip would be dereferenced.
		ASSERT_TRUE(Chip.IsValid()) << Utf8(Id);
		Chips.Add(FTeskuTaggedWidget::ScreenRect(*Chip));
	}
	EXPECT_FLOAT_EQ(Chips[0].Left, Label.Right + 6.0f) << "6 between the label and the first chip";
	// Without this flag the test would also pass with all chips on one line, leaving the line gap
	// unchecked.
	bool bWrapped = false;
	for (int32 Index = 1; Index < Chips.Num(); ++Index)
	{
		EXPECT_LE(Chips[Index].Right, 300.0f) << Index;
		// Equal tops mean the same line, where the gap is horizontal. Otherwise the chip began a
		// new line, 4 below the previous one and back at the first chip's left edge. The
		// comparison is exact, so a chip slightly out of line counts as wrapped and fails the
		// vertical check.
		if (Chips[Index].Top == Chips[Index - 1].Top) { EXPECT_FLOAT_EQ(Chips[Index].Left - Chips[Index - 1].Right, 4.0f) << Index; }
		else
		{
			bWrapped = true;
			EXPECT_FLOAT_EQ(Chips[Index].Top - Chips[Index - 1].Bottom, 4.0f) << Index;
			EXPECT_FLOAT_EQ(Chips[Index].Left, Chips[0].Left) << Index;
		}
	}
	EXPECT_TRUE(bWrapped) << "four long chips do not fit in one 218-unit line";
	const FSlateRect Second = FTeskuTaggedWidget::ScreenRect(*Built->GetChildren()->GetChildAt(1));
	EXPECT_FLOAT_EQ(Second.Top - FTeskuTaggedWidget::ScreenRect(*Row).Bottom, 3.0f) << "3 below each row";
}
