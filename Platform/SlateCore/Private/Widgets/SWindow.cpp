#include "Widgets/SWindow.h"

#include "Styling/WidgetStyle.h"
#include "Types/PaintArgs.h"

SWindow::SWindow() = default;

void SWindow::Construct(const FArguments& InArgs)
{
	Title = InArgs._Title;
	WindowType = InArgs._Type;
	SizingRule = InArgs._SizingRule;
	ClientSize = InArgs._ClientSize;
	ScreenPosition = InArgs._ScreenPosition;
	DPIScale = InArgs._DPIScale > 0.0f ? InArgs._DPIScale : 1.0f;
	bIsTopmost = InArgs._IsTopmostWindow;
	bHasMaximizeButton = InArgs._SupportsMaximize;
	bHasMinimizeButton = InArgs._SupportsMinimize;
	ChildSlot[InArgs._Content.Widget];
}

void SWindow::SetContent(TSharedRef<SWidget> InContent)
{
	ChildSlot[InContent];
}

void SWindow::ShowWindow()
{
	bIsShown = true;
	bHasEverBeenShown = true;
}

void SWindow::RequestDestroyWindow()
{
	if (RequestDestroyOverride.IsBound())
	{
		RequestDestroyOverride.Execute(SharedThis(this));
		return;
	}
	bPendingDestroy = true;
	bIsShown = false;
}

void SWindow::NotifyWindowBeingDestroyed()
{
	const TSharedRef<SWindow> Self = SharedThis(this);
	OnWindowClosed.ExecuteIfBound(Self);
	if (const TSharedPtr<SWindow> Parent = ParentWindow.Pin())
	{
		Parent->RemoveChildWindow(Self);
	}
	const TArray<TSharedRef<SWindow>> Children = ChildWindows;
	for (const TSharedRef<SWindow>& Child : Children)
	{
		Child->NotifyWindowBeingDestroyed();
	}
	ChildWindows.Empty();
	bPendingDestroy = true;
	bIsShown = false;
}

void SWindow::AddChildWindow(const TSharedRef<SWindow>& ChildWindow)
{
	if (const TSharedPtr<SWindow> OldParent = ChildWindow->ParentWindow.Pin())
	{
		OldParent->RemoveChildWindow(ChildWindow);
	}
	ChildWindow->ParentWindow = SharedThis(this);
	ChildWindows.Add(ChildWindow);
}

void SWindow::ArrangeWindow()
{
	++LayoutCount;
	SlatePrepass(DPIScale);
	if (SizingRule == ESizingRule::Autosized)
	{
		ClientSize = GetDesiredSize() * DPIScale;
	}
	ArrangeTree(FGeometry(ClientSize / DPIScale, ScreenPosition, DPIScale), TOptional<FSlateRect>());
}

void SWindow::PaintWindow(double CurrentTime, float DeltaTime)
{
	DrawElements.ResetElementList();
	if (!HasBeenArranged())
	{
		return;
	}
	const FGeometry& Geometry = GetCachedGeometry();
	Paint(FPaintArgs(nullptr, CurrentTime, DeltaTime), Geometry, Geometry.GetLayoutBoundingRect(), DrawElements, 0, FWidgetStyle(), true);
}
