/*
 * Shows one of several children, chosen by an index that may be bound. GetActiveWidgetIndex turns
 * the raw index into a usable one, and sizing and arrangement both go through it.
 */
#include "Widgets/Layout/SWidgetSwitcher.h"

#include "Layout/LayoutUtils.h"

void SWidgetSwitcher::Construct(const FArguments& InArgs)
{
	WidgetIndex = InArgs._WidgetIndex;
	for (const FSlot& Slot : InArgs._Slots)
	{
		Children.Add(Slot);
	}
}

int32 SWidgetSwitcher::GetActiveWidgetIndex() const
{
	// With three children an index of 5 becomes 2 and -1 becomes 0; INDEX_NONE means there are no
	// children at all.
	return Children.Num() > 0 ? FMath::Clamp(WidgetIndex.Get(0), 0, Children.Num() - 1) : INDEX_NONE;
}

void SWidgetSwitcher::SetActiveWidget(TSharedRef<SWidget> Widget)
{
	for (int32 Index = 0; Index < Children.Num(); ++Index)
	{
		if (Children[Index].GetWidget() == Widget)
		{
			// Replaces a bound index with a fixed one; a widget that is not a child changes
			// nothing.
			WidgetIndex = Index;
			return;
		}
	}
}

TSharedPtr<SWidget> SWidgetSwitcher::GetActiveWidget() const
{
	const int32 Index = GetActiveWidgetIndex();
	return Index == INDEX_NONE ? nullptr : TSharedPtr<SWidget>(Children[Index].GetWidget());
}

TSharedPtr<SWidget> SWidgetSwitcher::GetWidget(int32 Index) const
{
	// Unlike the active index, this one is not clamped: out of range gives null.
	return Index >= 0 && Index < Children.Num() ? TSharedPtr<SWidget>(Children[Index].GetWidget()) : nullptr;
}

FVector2D SWidgetSwitcher::ComputeDesiredSize(float LayoutScaleMultiplier) const
{
	const int32 Index = GetActiveWidgetIndex();
	if (Index == INDEX_NONE || Children[Index].GetWidget()->GetVisibility() == EVisibility::Collapsed)
	{
		return FVector2D(0.0, 0.0);
	}
	return Children[Index].GetWidget()->GetDesiredSize() + Children[Index].GetPadding().GetDesiredSize();
}

void SWidgetSwitcher::ArrangeChildren(const FGeometry& AllottedGeometry, FArrangedChildren& ArrangedChildren) const
{
	const int32 Index = GetActiveWidgetIndex();
	if (Index == INDEX_NONE)
	{
		return;
	}
	ArrangeSingleChild(AllottedGeometry, ArrangedChildren, Children[Index]);
}
