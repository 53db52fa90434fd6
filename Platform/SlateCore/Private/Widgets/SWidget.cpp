/*
 * Runs the passes widgets share: measuring, placing, painting and timers. SlatePrepass walks down
 * the tree handing out scales and fills in desired sizes on the way back up; ArrangeTree or
 * ArrangeMarkedTree then caches geometry and clip rectangles based on those sizes, so measuring
 * comes first. Paint calls OnPaint, which asks ArrangeChildren again where the children go.
 * Subclasses steer this through ComputeDesiredSize, ArrangeChildren and OnPaint, while parent
 * links serve the upward walks for focus, enabled state and visibility.
 */
#include "Widgets/SWidget.h"

#include "Application/SlateApplicationBase.h"
#include "HAL/PlatformTime.h"
#include "Rendering/DrawElements.h"
#include "Styling/WidgetStyle.h"
#include "Types/PaintArgs.h"
#include "Widgets/DeclarativeSyntaxSupport.h"

SWidget::SWidget() = default;
SWidget::~SWidget() = default;

void SWidget::SetWidgetTypeInfo(const ANSICHAR* InType, const ANSICHAR* InFile, int32 InLine)
{
	TypeName = InType ? InType : "SWidget";
	CreatedInFile = InFile ? InFile : "";
	CreatedOnLine = InLine;
}

void SWidget::SWidgetConstruct(const FSlateBaseNamedArgs& Args)
{
	Visibility = Args._Visibility;
	EnabledState = Args._IsEnabled;
	if (Args._ToolTipText.IsSet())
	{
		ToolTipText = Args._ToolTipText;
	}
	// A widget type that clips by default (scroll boxes, lists) keeps it unless asked otherwise.
	if (Args._Clipping != EWidgetClipping::Inherit)
	{
		Clipping = Args._Clipping;
	}
	RenderOpacity = Args._RenderOpacity;
	Tag = Args._Tag;
	for (const TSharedRef<ISlateMetaData>& Entry : Args.MetaData)
	{
		MetaData.Add(Entry);
	}
}

bool SWidget::IsEnabledInHierarchy() const
{
	// The walk starts at the widget itself, so one disabled widget disables everything below it.
	for (const SWidget* Widget = this; Widget != nullptr;)
	{
		if (!Widget->IsEnabled())
		{
			return false;
		}
		const TSharedPtr<SWidget> Parent = Widget->GetParentWidget();
		Widget = Parent.Get();
	}
	return true;
}

bool SWidget::IsVisibleInHierarchy() const
{
	for (const SWidget* Widget = this; Widget != nullptr;)
	{
		if (!Widget->GetVisibility().IsVisible())
		{
			return false;
		}
		const TSharedPtr<SWidget> Parent = Widget->GetParentWidget();
		Widget = Parent.Get();
	}
	return true;
}

bool SWidget::HasKeyboardFocus() const
{
	// The order matters: Get() checks that an application exists, so IsInitialized() has to be
	// asked first.
	return FSlateApplicationBase::IsInitialized() && FSlateApplicationBase::Get().GetKeyboardFocusedWidget().Get() == this;
}

bool SWidget::HasFocusedDescendants() const
{
	if (!FSlateApplicationBase::IsInitialized())
	{
		return false;
	}
	// Climbing from the focused widget visits one chain of parents instead of the whole subtree.
	// The widget itself counts when it has the focus.
	TSharedPtr<SWidget> Focused = FSlateApplicationBase::Get().GetKeyboardFocusedWidget();
	while (Focused.IsValid())
	{
		if (Focused.Get() == this)
		{
			return true;
		}
		Focused = Focused->GetParentWidget();
	}
	return false;
}

TSharedRef<FActiveTimerHandle> SWidget::RegisterActiveTimer(float TickPeriod, FWidgetActiveTimerDelegate TickFunction)
{
	const double Now = FSlateApplicationBase::IsInitialized() ? FSlateApplicationBase::Get().GetCurrentTime() : FPlatformTime::Seconds();
	// The first run is one period away, not immediate: registered at 10.0 with a period of 0.25,
	// it is due at 10.25.
	TSharedRef<FActiveTimerHandle> Handle = MakeShared<FActiveTimerHandle>(TickPeriod, TickFunction, Now + TickPeriod);
	ActiveTimers.Add(Handle);
	return Handle;
}

void SWidget::UnRegisterActiveTimer(const TSharedRef<FActiveTimerHandle>& ActiveTimerHandle)
{
	// Removing the handle from the array does not reach the copy that ExecuteActiveTimers may be
	// walking; this flag stops a later turn in that same pass.
	ActiveTimerHandle->bPendingRemoval = true;
	ActiveTimers.Remove(ActiveTimerHandle);
}

void SWidget::ExecuteActiveTimers(double CurrentTime, float DeltaTime)
{
	// Asked of every widget every frame; most have none.
	if (ActiveTimers.Num() == 0)
	{
		return;
	}
	// A timer may register or remove timers while it runs: work on a copy.
	const TArray<TSharedRef<FActiveTimerHandle>> Due = ActiveTimers;
	for (const TSharedRef<FActiveTimerHandle>& Handle : Due)
	{
		if (Handle->bPendingRemoval || CurrentTime < Handle->NextExecutionTime)
		{
			continue;
		}
		// An unbound delegate counts as Stop, so its timer is dropped.
		const EActiveTimerReturnType Result = Handle->Delegate.IsBound() ? Handle->Delegate.Execute(CurrentTime, DeltaTime) : EActiveTimerReturnType::Stop;
		// Counted from now, not from the missed due time, so a late timer does not run several
		// times to catch up: due at 10.0 with period 0.5 but run at 10.2, it is next due at 10.7.
		Handle->NextExecutionTime = CurrentTime + Handle->Period;
		if (Result == EActiveTimerReturnType::Stop)
		{
			UnRegisterActiveTimer(Handle);
		}
	}
}

void SWidget::SlatePrepass(float InLayoutScaleMultiplier)
{
	PrepassLayoutScaleMultiplier = InLayoutScaleMultiplier;
	if (GetVisibility() == EVisibility::Collapsed)
	{
		// Returns before the children are visited, so they keep the sizes of their last
		// measurement.
		DesiredSize = FVector2D(0.0, 0.0);
		return;
	}
	FChildren* Children = GetChildren();
	for (int32 Index = 0; Index < Children->Num(); ++Index)
	{
		const TSharedRef<SWidget> Child = Children->GetChildAt(Index);
		// The null widget sits in many slots at once and must not be tied to one parent. A parent
		// that is still valid is left as it is.
		if (Child != SNullWidget::NullWidget && !Child->IsParentValid())
		{
			Child->AssignParentWidget(AsShared());
		}
		// Scales multiply on the way down: at 1.5 with a relative scale of 2, the child is
		// measured at 3.
		Child->SlatePrepass(InLayoutScaleMultiplier * GetRelativeLayoutScale(Index, InLayoutScaleMultiplier));
	}
	// Has to follow the loop, since a parent's size is usually summed from its children's fresh
	// sizes.
	DesiredSize = ComputeDesiredSize(InLayoutScaleMultiplier);
}

// Places nothing by default. A widget with children must override this, or they are neither
// arranged nor painted.
void SWidget::ArrangeChildren(const FGeometry& AllottedGeometry, FArrangedChildren& ArrangedChildren) const
{
}

void SWidget::UpdateDesiredSizeFromChildren()
{
	// Measures this widget alone, at the scale of its last prepass. The children must be current
	// already, which is why SWindow::ArrangeInvalidated goes deepest first.
	DesiredSize = GetVisibility() == EVisibility::Collapsed ? FVector2D(0.0, 0.0) : ComputeDesiredSize(PrepassLayoutScaleMultiplier);
}

namespace Tesku::Private::WidgetLayout
{
	/** Layout runs on the game thread only. */
	uint32 NextPass()
	{
		static uint32 Last = 0;
		return ++Last;
	}
}

void SWidget::ArrangeTree(const FGeometry& AllottedGeometry, const TOptional<FSlateRect>& InheritedClip)
{
	ArrangeTreeFrom(AllottedGeometry, InheritedClip, false, Tesku::Private::WidgetLayout::NextPass());
}

void SWidget::ArrangeMarkedTree(const FGeometry& AllottedGeometry, const TOptional<FSlateRect>& InheritedClip)
{
	ArrangeTreeFrom(AllottedGeometry, InheritedClip, true, Tesku::Private::WidgetLayout::NextPass());
}

void SWidget::ArrangeTreeFrom(const FGeometry& AllottedGeometry, const TOptional<FSlateRect>& InheritedClip, bool bOnlyMarked, uint32 Pass)
{
	CachedGeometry = AllottedGeometry;
	CachedClipRect = InheritedClip;
	bHasBeenArranged = true;
	ArrangedInPass = Pass;
	// Below a widget that was measured again any desired size may have changed.
	const bool bChildrenOnlyMarked = bOnlyMarked && RelayoutMark != ERelayoutMark::Invalidated;
	RelayoutMark = ERelayoutMark::None;

	TOptional<FSlateRect> ChildClip = InheritedClip;
	if (IsClippingToBounds(Clipping))
	{
		const FSlateRect Mine = AllottedGeometry.GetLayoutBoundingRect();
		// Clips only shrink on the way down: an inherited span of 0 to 100 and an own span of 50
		// to 150 leave 50 to 100.
		ChildClip = InheritedClip.IsSet() ? Mine.IntersectionWith(InheritedClip.GetValue()) : Mine;
	}

	FArrangedChildren Arranged;
	Arranged.Reserve(GetChildren()->Num());
	ArrangeChildren(AllottedGeometry, Arranged);
	for (const FArrangedWidget& Child : Arranged.GetInternalArray())
	{
		if (Child.Widget == SNullWidget::NullWidget)
		{
			continue;
		}
		SWidget& Widget = Child.Widget.Get();
		// Nothing below it changed and it stays where it was: its subtree would be arranged as it is.
		if (bChildrenOnlyMarked && Widget.RelayoutMark == ERelayoutMark::None && Widget.bHasBeenArranged && Widget.CachedGeometry == Child.Geometry
			&& Widget.CachedClipRect == ChildClip)
		{
			continue;
		}
		Widget.ArrangeTreeFrom(Child.Geometry, ChildClip, bChildrenOnlyMarked, Pass);
	}
}

int32 SWidget::Paint(const FPaintArgs& Args, const FGeometry& AllottedGeometry, const FSlateRect& MyCullingRect, FSlateWindowElementList& OutDrawElements,
	int32 LayerId, const FWidgetStyle& InWidgetStyle, bool bParentEnabled) const
{
	if (!GetVisibility().IsVisible())
	{
		return LayerId;
	}
	const SWidget* OuterPainter = OutDrawElements.GetPainter();
	OutDrawElements.SetPainter(this);
	FWidgetStyle Style = InWidgetStyle;
	Style.BlendColorAndOpacityTint(FLinearColor(1.0f, 1.0f, 1.0f, RenderOpacity));
	const int32 MaxLayer = OnPaint(Args, AllottedGeometry, MyCullingRect, OutDrawElements, LayerId, Style, bParentEnabled && IsEnabled());
	// Children set themselves as painter while they draw, so the outer one is put back for
	// whatever its owner draws afterwards.
	OutDrawElements.SetPainter(OuterPainter);
	return MaxLayer;
}

int32 SWidget::OnPaint(const FPaintArgs& Args, const FGeometry& AllottedGeometry, const FSlateRect& MyCullingRect, FSlateWindowElementList& OutDrawElements,
	int32 LayerId, const FWidgetStyle& InWidgetStyle, bool bParentEnabled) const
{
	// Children are painted where layout puts them now, so a switcher's hidden pages draw nothing.
	FArrangedChildren Arranged;
	Arranged.Reserve(GetChildren()->Num());
	ArrangeChildren(AllottedGeometry, Arranged);
	int32 MaxLayer = LayerId;
	const FPaintArgs ChildArgs = Args.WithNewParent(this);
	for (const FArrangedWidget& Child : Arranged.GetInternalArray())
	{
		if (Child.Widget != SNullWidget::NullWidget)
		{
			// Siblings all start at the same LayerId and the highest layer reached is returned:
			// from 2, children returning 3 and 7 give 7.
			MaxLayer = FMath::Max(MaxLayer, Child.Widget->Paint(ChildArgs, Child.Geometry, MyCullingRect, OutDrawElements, LayerId, InWidgetStyle, bParentEnabled));
		}
	}
	return MaxLayer;
}
