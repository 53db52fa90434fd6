/*
 * Wraps one child and overrides or limits the size it asks for, each axis on its own. The limits
 * shape only the desired size; arranging works with whatever space the parent allots.
 */
#include "Widgets/Layout/SBox.h"

#include "Layout/LayoutUtils.h"

namespace Tesku::Private::Box
{
	// An override wins outright, ignoring content and limits. Otherwise the maximum is applied
	// last and beats the minimum: content 50 with minimum 80 and maximum 60 gives 80, then 60.
	float ResolveAxis(float Content, const FOptionalSize& Override, const FOptionalSize& Min, const FOptionalSize& Max)
	{
		if (Override.IsSet())
		{
			return Override.Get();
		}
		float Size = Content;
		if (Min.IsSet())
		{
			Size = FMath::Max(Size, Min.Get());
		}
		if (Max.IsSet())
		{
			Size = FMath::Min(Size, Max.Get());
		}
		return Size;
	}
}

SBox::SBox() : ChildList(ChildSlot)
{
	ChildSlot.SetOwner(this);
}

void SBox::Construct(const FArguments& InArgs)
{
	WidthOverride = InArgs._WidthOverride;
	HeightOverride = InArgs._HeightOverride;
	MinDesiredWidth = InArgs._MinDesiredWidth;
	MinDesiredHeight = InArgs._MinDesiredHeight;
	MaxDesiredWidth = InArgs._MaxDesiredWidth;
	MaxDesiredHeight = InArgs._MaxDesiredHeight;
	ChildSlot.SetOwner(this);
	ChildSlot.HAlign(InArgs._HAlign).VAlign(InArgs._VAlign).Padding(InArgs._Padding)[InArgs._Content.Widget];
}

FVector2D SBox::ComputeDesiredSize(float LayoutScaleMultiplier) const
{
	const TSharedRef<SWidget>& Child = ChildSlot.GetWidget();
	// A collapsed child counts as zero and loses its padding, but overrides and minimums still
	// apply, so the box can keep its space.
	const FVector2D Content = Child->GetVisibility() == EVisibility::Collapsed
		? FVector2D(0.0, 0.0)
		: Child->GetDesiredSize() + ChildSlot.GetPadding().GetDesiredSize();
	return FVector2D(
		Tesku::Private::Box::ResolveAxis((float)Content.X, WidthOverride.Get(), MinDesiredWidth.Get(), MaxDesiredWidth.Get()),
		Tesku::Private::Box::ResolveAxis((float)Content.Y, HeightOverride.Get(), MinDesiredHeight.Get(), MaxDesiredHeight.Get()));
}

void SBox::ArrangeChildren(const FGeometry& AllottedGeometry, FArrangedChildren& ArrangedChildren) const
{
	ArrangeSingleChild(AllottedGeometry, ArrangedChildren, ChildSlot);
}
