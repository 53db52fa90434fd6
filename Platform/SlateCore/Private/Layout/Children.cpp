/*
 * Keeps slots, their widgets and the widgets' parent links consistent, and filters collapsed
 * widgets out of arranged children. An empty slot holds the shared null widget instead of a null
 * pointer.
 */
#include "Layout/Children.h"

#include "Layout/ArrangedChildren.h"
#include "Widgets/SNullWidget.h"
#include "Widgets/SWidget.h"

FNoChildren FNoChildren::NoChildrenInstance;

TSharedRef<SWidget> FNoChildren::GetChildAt(int32 Index)
{
	checkf(false, TEXT("A widget without children was asked for child %d"), Index);
	return SNullWidget::NullWidget;
}

TSharedRef<const SWidget> FNoChildren::GetChildAt(int32 Index) const
{
	checkf(false, TEXT("A widget without children was asked for child %d"), Index);
	return SNullWidget::NullWidget;
}

FSlotBase::FSlotBase() : Widget(SNullWidget::NullWidget) {}

void FSlotBase::AttachWidget(const TSharedRef<SWidget>& InWidget)
{
	Widget = InWidget;
	AssignParent();
}

void FSlotBase::DetachWidget()
{
	Widget = SNullWidget::NullWidget;
}

void FSlotBase::SetOwner(SWidget* InOwner)
{
	Owner = InOwner;
	// Owner and widget may arrive in either order; each setter tries the link, and it is made once
	// both are present.
	AssignParent();
}

void FSlotBase::AssignParent()
{
	// The null widget is shared by every empty slot and belongs to none of them.
	if (Owner == nullptr || Widget == SNullWidget::NullWidget || !Owner->DoesSharedInstanceExist())
	{
		return;
	}
	Widget->AssignParentWidget(Owner->AsShared());
}

void FArrangedChildren::AddWidget(const FArrangedWidget& InWidget)
{
	// Hidden widgets pass this test, so they keep their place in the arrangement.
	if (InWidget.Widget->GetVisibility() != EVisibility::Collapsed)
	{
		Widgets.Add(InWidget);
	}
}
