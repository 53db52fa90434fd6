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

namespace Tesku::Private::WindowLayout
{
	// Past this many children looked at, tracing costs about what a whole pass does (many widgets
	// in long panels asked for layout at once, as after a resize): the whole pass is taken then.
	constexpr int32 MaxChildrenLookedAt = 16384;

	bool Holds(const SWidget& Parent, const SWidget& Child, int32& InOutLookedAt)
	{
		const FChildren* Children = Parent.GetChildren();
		for (int32 Index = 0; Index < Children->Num(); ++Index)
		{
			++InOutLookedAt;
			if (&Children->GetChildAt(Index).Get() == &Child)
			{
				return true;
			}
		}
		return false;
	}
}

bool SWindow::ArrangeInvalidated(const TArray<TSharedRef<SWidget>>& Invalidated)
{
	using namespace Tesku::Private::WindowLayout;
	// The widgets traced to this window with their depth below it: the window, then each
	// invalidated widget's ancestors, each once.
	TMap<SWidget*, int32> DepthOf;
	DepthOf.Add(this, 0);
	TArray<TPair<int32, SWidget*>> Ancestors;
	Ancestors.Add(TPair<int32, SWidget*>(0, this));
	TArray<SWidget*> Chain;
	int32 LookedAt = 0;
	for (const TSharedRef<SWidget>& Widget : Invalidated)
	{
		// A widget never laid out has no scale or place to start from.
		if (!Widget->HasBeenArranged())
		{
			return false;
		}
		Chain.Reset();
		SWidget* Child = &Widget.Get();
		while (!DepthOf.Contains(Child))
		{
			const TSharedPtr<SWidget> Parent = Child->GetParentWidget();
			if (!Parent.IsValid() || !Holds(*Parent, *Child, LookedAt) || LookedAt > MaxChildrenLookedAt)
			{
				return false;
			}
			Chain.Add(Parent.Get());
			Child = Parent.Get();
		}
		// The chain ends at a widget traced before; what is below it is new.
		const int32 TopDepth = DepthOf.FindChecked(Child);
		for (int32 Index = 0; Index + 1 < Chain.Num(); ++Index)
		{
			const int32 Depth = TopDepth + Chain.Num() - 1 - Index;
			DepthOf.Add(Chain[Index], Depth);
			Ancestors.Add(TPair<int32, SWidget*>(Depth, Chain[Index]));
		}
	}

	++LayoutCount;
	for (const TSharedRef<SWidget>& Widget : Invalidated)
	{
		Widget->MarkForRelayout(ERelayoutMark::Invalidated);
		Widget->SlatePrepass(Widget->GetPrepassLayoutScaleMultiplier());
	}
	// Deepest first, so each ancestor sums children that are current already.
	Ancestors.StableSort([](const TPair<int32, SWidget*>& A, const TPair<int32, SWidget*>& B) { return A.Key > B.Key; });
	for (const TPair<int32, SWidget*>& Ancestor : Ancestors)
	{
		Ancestor.Value->MarkForRelayout(ERelayoutMark::OnPath);
		Ancestor.Value->UpdateDesiredSizeFromChildren();
	}
	if (SizingRule == ESizingRule::Autosized)
	{
		ClientSize = GetDesiredSize() * DPIScale;
	}
	ArrangeMarkedTree(FGeometry(ClientSize / DPIScale, ScreenPosition, DPIScale), TOptional<FSlateRect>());
	// Marks under a collapsed widget are never reached by the arrangement.
	for (const TSharedRef<SWidget>& Widget : Invalidated)
	{
		Widget->ClearRelayoutMark();
	}
	for (const TPair<int32, SWidget*>& Ancestor : Ancestors)
	{
		Ancestor.Value->ClearRelayoutMark();
	}
	return true;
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
