/*
 * Decides whether a Content Browser item passes by comparing one of its attributes with a fixed
 * value. PassesFilter turns the attribute into text, and the static TextPasses applies the mode's
 * test, so the rules can be used without a browser item. List splitting and size bands come from
 * FTeskuSearchIndex, which keeps filters and tags on the same definitions.
 */
#include "Search/TeskuTagFilter.h"

#include "ContentBrowserItem.h"
#include "Search/TeskuSearchIndex.h"
#include "Styling/SlateStyle.h"
#include "Styling/SlateStyleRegistry.h"

FTeskuTagFilter::FTeskuTagFilter(const FTeskuTagFilterSpec& Spec)
	: FFrontendFilter(Spec.Category), Name(Spec.Name), DisplayName(Spec.DisplayName), ToolTip(Spec.ToolTip), Tag(Spec.Tag), Value(Spec.Value), Mode(Spec.Mode)
{
}

bool FTeskuTagFilter::PassesFilter(FAssetFilterType InItem) const
{
	const FContentBrowserItemDataAttributeValue Attribute = InItem.GetItemAttribute(Tag);
	if (!Attribute.IsValid()) { return false; }
	FString Text;
	switch (Attribute.GetValueType())
	{
	case EContentBrowserItemDataAttributeValueType::String: Text = Attribute.GetValueString(); break;
	case EContentBrowserItemDataAttributeValueType::Name: Text = Attribute.GetValueName().ToString(); break;
	case EContentBrowserItemDataAttributeValueType::Text: Text = Attribute.GetValueText().ToString(); break;
	// Other value types leave the text empty, which passes only in Equals mode with an empty
	// value.
	default: break;
	}
	return TextPasses(Text, Mode, Value);
}

bool FTeskuTagFilter::TextPasses(const FString& Text, ETeskuTagFilterMode Mode, const FString& Value)
{
	switch (Mode)
	{
	case ETeskuTagFilterMode::Equals: return Text.Equals(Value, ESearchCase::IgnoreCase);
	case ETeskuTagFilterMode::ListContains:
		return FTeskuSearchIndex::SplitList(Text).ContainsByPredicate([&Value](const FString& Item) { return Item.Equals(Value, ESearchCase::IgnoreCase); });
	case ETeskuTagFilterMode::InSizeBand:
		// Atof would read "120 cm" as 120, so IsNumeric rejects such text first. "45.5" falls in
		// the medium band.
		return Text.IsNumeric() && FTeskuSearchIndex::SizeBand(FCString::Atof(*Text)).Equals(Value, ESearchCase::IgnoreCase);
	case ETeskuTagFilterMode::PositiveNumber: return Text.IsNumeric() && FCString::Atof(*Text) > 0.0f;
	default: return false;
	}
}

FLinearColor FTeskuTagFilter::GetColor() const
{
	// The plug-in's style set is found by its name, as any menu finds it; without it (a headless
	// run) the style's colour for a missing name.
	const ISlateStyle* Style = FSlateStyleRegistry::FindSlateStyle(FName(TEXT("TeskuStyle")));
	return Style ? Style->GetColor(TEXT("Tesku.Colors.Accent")) : FLinearColor::White;
}
