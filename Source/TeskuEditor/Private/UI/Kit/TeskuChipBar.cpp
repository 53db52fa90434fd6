// The filter chip bar: one row per facet, active chips first and always shown, the rest by count
// up to six a row behind a "+N more" button. The bar is rebuilt by its panel on every change; only
// the chips' on state is read live, so a click shows at once.
#include "UI/Kit/TeskuLibraryWidgets.h"

#include "Styling/AppStyle.h"
#include "Styling/SlateStyle.h"
#include "UI/Kit/TeskuStyle.h"
#include "UI/Kit/TeskuUiTags.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Input/SCheckBox.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/Layout/SWrapBox.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/Text/STextBlock.h"

#define LOCTEXT_NAMESPACE "TeskuLibraryWidgets"

namespace Tesku::Private::ChipBar
{
	// Pairs a copy of the chip value with its on state, read once before sorting, so that the
	// comparison gets a steady answer throughout the sort.
	struct FSortedValue
	{
		FTeskuChipValue Chip;
		bool bActive = false;
	};

	// Uses the plain app checkbox when the Tesku style has not been created or lacks the chip
	// style; IsCreated is tested first so that Get is not called too early. The pointer leads into
	// a style set, which has to outlive the chips.
	const FCheckBoxStyle* ChipStyle()
	{
		const FName Key(TEXT("Tesku.ChipToggle"));
		if (FTeskuStyle::IsCreated() && FTeskuStyle::Get().HasWidgetStyle<FCheckBoxStyle>(Key)) { return &FTeskuStyle::Get().GetWidgetStyle<FCheckBoxStyle>(Key); }
		return &FAppStyle::Get().GetWidgetStyle<FCheckBoxStyle>(TEXT("Checkbox"));
	}

	// Without the Tesku style the text simply takes the foreground colour it inherits.
	FSlateColor AccentColour()
	{
		return FTeskuStyle::IsCreated() ? FSlateColor(FTeskuStyle::Get().GetColor(TEXT("Tesku.Colors.Accent"))) : FSlateColor::UseForeground();
	}

	TSharedRef<SWidget> MakeChip(const FString& IdPrefix, const FTeskuChipFacet& Facet, const FTeskuChipValue& Value, const FTeskuChipCallbacks& Callbacks)
	{
		// The lambdas below run long after this call, so they capture copies of the key, the value
		// and the callbacks. References into the facet list could dangle by then.
		const FString Key = Facet.Key;
		const FString Token = Value.Value;
		const FText Label = TeskuLibraryWidgets::ChipValueLabel(Token);
		const FText Tip = FText::Format(LOCTEXT("ChipTip", "{0}: {1} ({2} assets)"), Facet.Label, Label, FText::AsNumber(Value.Count));
		// IsActive and Toggle are called without a check, so the caller must set both; an empty
		// TFunction asserts when called.
		const TFunction<bool(const FString&, const FString&)> IsActive = Callbacks.IsActive;
		const TFunction<void(const FString&, const FString&)> Toggle = Callbacks.Toggle;
		// The tag joins prefix, key and raw value: "Library", "material" and "wood" would give
		// "Library.Chip.material.wood". It uses the value and not the label, so it does not change
		// with the label's wording.
		return TeskuUi::Tag(SNew(SCheckBox)
			.Style(ChipStyle())
			.ToolTipText(Tip)
			.IsChecked_Lambda([IsActive, Key, Token]() { return IsActive(Key, Token) ? ECheckBoxState::Checked : ECheckBoxState::Unchecked; })
			// The panel's set decides: whatever the box reports, one click is one toggle.
			.OnCheckStateChanged_Lambda([Toggle, Key, Token](ECheckBoxState) { Toggle(Key, Token); })
			[
				SNew(SHorizontalBox)
				+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center)
				[
					SNew(STextBlock).Text(Label).Font(FAppStyle::GetFontStyle(TEXT("SmallFont")))
				]
				+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(5.0f, 0.0f, 0.0f, 0.0f))
				[
					SNew(STextBlock)
					.Text(FText::AsNumber(Value.Count))
					.Font(FAppStyle::GetFontStyle(TEXT("SmallFont")))
					.ColorAndOpacity(FSlateColor::UseSubduedForeground())
				]
			], FString::Printf(TEXT("%s.Chip.%s.%s"), *IdPrefix, *Key, *Token));
	}

	// Hidden is used only for a collapsed row, as in "+3 more"; an expanded row reads "fewer"
	// whatever the number.
	TSharedRef<SWidget> MakeMoreButton(const FString& IdPrefix, const FString& Key, bool bExpanded, int32 Hidden, const FTeskuChipCallbacks& Callbacks)
	{
		const TFunction<void(const FString&)> ToggleExpanded = Callbacks.ToggleExpanded;
		const FText Text = bExpanded ? LOCTEXT("Fewer", "fewer") : FText::Format(LOCTEXT("More", "+{0} more"), FText::AsNumber(Hidden));
		return TeskuUi::Tag(SNew(SButton)
			.ButtonStyle(&FAppStyle::Get().GetWidgetStyle<FButtonStyle>(TEXT("SimpleButton")))
			.ContentPadding(FMargin(4.0f, 1.0f))
			.OnClicked_Lambda([ToggleExpanded, Key]()
			{
				ToggleExpanded(Key);
				return FReply::Handled();
			})
			[
				SNew(STextBlock).Text(Text).Font(FAppStyle::GetFontStyle(TEXT("SmallFont"))).ColorAndOpacity(AccentColour())
			], FString::Printf(TEXT("%s.More.%s"), *IdPrefix, *Key));
	}
}

TSharedRef<SWidget> TeskuLibraryWidgets::MakeChipBar(const FString& IdPrefix, const TArray<FTeskuChipFacet>& Facets, const FTeskuChipCallbacks& Callbacks)
{
	using namespace Tesku::Private::ChipBar;
	TSharedRef<SVerticalBox> Bar = SNew(SVerticalBox);
	for (const FTeskuChipFacet& Facet : Facets)
	{
		TArray<FSortedValue> Sorted;
		for (const FTeskuChipValue& Value : Facet.Values) { Sorted.Add({Value, Callbacks.IsActive(Facet.Key, Value.Value)}); }
		// A lone value that is off would filter nothing; a lone one that is on must stay to be switched off.
		if (Sorted.Num() == 0 || (Sorted.Num() == 1 && !Sorted[0].bActive)) { continue; }
		// Active values come first, then higher counts, then names without regard to case. Given
		// wood 5, metal 9 and an active glass 2, the order is glass, metal, wood. The stable sort
		// keeps the given order for values that tie on all three.
		Sorted.StableSort([](const FSortedValue& A, const FSortedValue& B)
		{
			if (A.bActive != B.bActive) { return A.bActive; }
			if (A.Chip.Count != B.Chip.Count) { return A.Chip.Count > B.Chip.Count; }
			return A.Chip.Value.Compare(B.Chip.Value, ESearchCase::IgnoreCase) < 0;
		});

		const bool bExpanded = Callbacks.IsExpanded(Facet.Key);
		// Wraps at the width the row is given, which the FillWidth slot below sets to what remains
		// beside the label.
		TSharedRef<SWrapBox> Chips = SNew(SWrapBox).UseAllottedSize(true).InnerSlotPadding(FVector2D(4.0, 4.0));
		int32 Shown = 0;
		int32 Hidden = 0;
		for (const FSortedValue& Value : Sorted)
		{
			// Active chips are shown past the limit but still use it up. With a limit of 6, two
			// active and seven others show 2 + 4 and hide 3; eight active and three others show
			// all 8 and hide 3. This relies on the sort having put the active ones first.
			if (Value.bActive || bExpanded || Shown < ChipsShownPerRow)
			{
				Chips->AddSlot()[MakeChip(IdPrefix, Facet, Value.Chip, Callbacks)];
				++Shown;
			}
			else
			{
				++Hidden;
			}
		}
		// An expanded row hides nothing, so testing Hidden alone would drop the button that folds
		// the row up again.
		if (Hidden > 0 || bExpanded) { Chips->AddSlot()[MakeMoreButton(IdPrefix, Facet.Key, bExpanded, Hidden, Callbacks)]; }

		// The fixed label width makes the chips of all rows start at the same place.
		Bar->AddSlot().AutoHeight().Padding(FMargin(0.0f, 0.0f, 0.0f, 3.0f))
		[
			SNew(SHorizontalBox)
			+ SHorizontalBox::Slot().AutoWidth().Padding(FMargin(0.0f, 3.0f, 6.0f, 0.0f))
			[
				SNew(SBox).WidthOverride(76.0f)
				[
					SNew(STextBlock).Text(Facet.Label).Font(FAppStyle::GetFontStyle(TEXT("SmallFont"))).ColorAndOpacity(FSlateColor::UseSubduedForeground())
				]
			]
			+ SHorizontalBox::Slot().FillWidth(1.0f)[Chips]
		];
	}
	// If no facet had anything worth showing, this is an empty box and not null, so the caller can
	// place it as it is.
	return Bar;
}

#undef LOCTEXT_NAMESPACE
