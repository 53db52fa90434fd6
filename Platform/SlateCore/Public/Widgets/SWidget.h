// SWidget: the base of every widget of the headless tree: type name, children, attributes
// (visibility, enabled state, tool tip), clipping, metadata, active timers, the input handlers,
// and the two layout passes (desired sizes, then arrangement into geometry in desktop pixels).
#pragma once

#include "CoreMinimal.h"
#include "Input/DragAndDrop.h"
#include "Input/Events.h"
#include "Input/Reply.h"
#include "Layout/ArrangedChildren.h"
#include "Layout/Children.h"
#include "Layout/Clipping.h"
#include "Layout/Geometry.h"
#include "Layout/SlateRect.h"
#include "Layout/Visibility.h"
#include "Misc/Attribute.h"
#include "Rendering/WidgetPaintRecord.h"
#include "Types/ISlateMetaData.h"
#include "Types/SlateEnums.h"

struct FSlateBaseNamedArgs;
class FPaintArgs;
class FSlateWindowElementList;
class FWidgetStyle;

DECLARE_DELEGATE_RetVal_TwoParams(EActiveTimerReturnType, FWidgetActiveTimerDelegate, double, float);

/** A timer a widget registered: run every period while its widget is in a shown window. */
class FActiveTimerHandle
{
public:
	FActiveTimerHandle(float InPeriod, const FWidgetActiveTimerDelegate& InDelegate, double InNextTime)
		: Period(InPeriod), Delegate(InDelegate), NextExecutionTime(InNextTime)
	{
	}
	float Period;
	FWidgetActiveTimerDelegate Delegate;
	double NextExecutionTime;
	bool bPendingRemoval = false;
};

class SLATECORE_API SWidget : public TSharedFromThis<SWidget>
{
public:
	virtual ~SWidget();
	SWidget(const SWidget&) = delete;
	SWidget& operator=(const SWidget&) = delete;

	/** The widget's type as it was written where it was made ("SComboBox<TSharedPtr<FString>>"). */
	FName GetType() const { return FName(*GetTypeAsString()); }
	FString GetTypeAsString() const { return UTF8_TO_TCHAR(TypeName); }
	FString GetReadableLocation() const { return FString::Printf(TEXT("%s(%d)"), UTF8_TO_TCHAR(CreatedInFile), CreatedOnLine); }
	virtual FString ToString() const { return GetTypeAsString(); }
	/** Set by SNew, with literals: they are kept as given and read only when asked for. */
	void SetWidgetTypeInfo(const ANSICHAR* InType, const ANSICHAR* InFile, int32 InLine);
	/** Applies the arguments every widget takes (visibility, enabled, tool tip, clipping, tag, metadata). */
	void SWidgetConstruct(const FSlateBaseNamedArgs& Args);

	// Children and parent.
	virtual FChildren* GetChildren() { return &FNoChildren::NoChildrenInstance; }
	const FChildren* GetChildren() const { return const_cast<SWidget*>(this)->GetChildren(); }
	TSharedPtr<SWidget> GetParentWidget() const { return ParentWidget.Pin(); }
	void AssignParentWidget(const TSharedPtr<SWidget>& InParent) { ParentWidget = InParent; }
	bool IsParentValid() const { return ParentWidget.IsValid(); }

	// Attributes.
	void SetVisibility(const TAttribute<EVisibility>& InVisibility) { Visibility = InVisibility; }
	EVisibility GetVisibility() const { return Visibility.Get(); }
	void SetEnabled(const TAttribute<bool>& InEnabled) { EnabledState = InEnabled; }
	/** The widget's own enabled state. */
	bool IsEnabled() const { return EnabledState.Get(); }
	/** Enabled, and so is every ancestor. */
	bool IsEnabledInHierarchy() const;
	/** Visible (drawn), and so is every ancestor. */
	bool IsVisibleInHierarchy() const;
	void SetToolTipText(const TAttribute<FText>& InToolTipText) { ToolTipText = InToolTipText; }
	FText GetToolTipText() const { return ToolTipText.Get(FText::GetEmpty()); }
	bool HasToolTip() const { return ToolTipText.IsSet() && !GetToolTipText().IsEmpty(); }
	void SetClipping(EWidgetClipping InClipping) { Clipping = InClipping; }
	EWidgetClipping GetClipping() const { return Clipping; }
	void SetRenderOpacity(float InOpacity) { RenderOpacity = InOpacity; }
	float GetRenderOpacity() const { return RenderOpacity; }
	FName GetTag() const { return Tag; }
	void SetTag(FName InTag) { Tag = InTag; }

	// Metadata, in the order it was added.
	void AddMetadata(const TSharedRef<ISlateMetaData>& InMetaData) { MetaData.Add(InMetaData); }
	template <typename MetaDataType>
	TSharedPtr<MetaDataType> GetMetaData() const
	{
		for (const TSharedRef<ISlateMetaData>& Entry : MetaData)
		{
			if (Entry->IsOfType<MetaDataType>())
			{
				return StaticCastSharedRef<MetaDataType>(Entry);
			}
		}
		return nullptr;
	}
	template <typename MetaDataType>
	TArray<TSharedRef<MetaDataType>> GetAllMetaData() const
	{
		TArray<TSharedRef<MetaDataType>> Found;
		for (const TSharedRef<ISlateMetaData>& Entry : MetaData)
		{
			if (Entry->IsOfType<MetaDataType>())
			{
				Found.Add(StaticCastSharedRef<MetaDataType>(Entry));
			}
		}
		return Found;
	}

	// Focus.
	virtual bool SupportsKeyboardFocus() const { return false; }
	bool HasKeyboardFocus() const;
	/** Focus is on this widget or one of its descendants. */
	bool HasFocusedDescendants() const;

	// Active timers.
	TSharedRef<FActiveTimerHandle> RegisterActiveTimer(float TickPeriod, FWidgetActiveTimerDelegate TickFunction);
	void UnRegisterActiveTimer(const TSharedRef<FActiveTimerHandle>& ActiveTimerHandle);
	/** Runs the timers that are due at CurrentTime; done by the application's tick. */
	void ExecuteActiveTimers(double CurrentTime, float DeltaTime);
	int32 GetNumActiveTimers() const { return ActiveTimers.Num(); }

	// Layout.
	/** Computes desired sizes bottom-up (children first); collapsed widgets desire nothing. */
	void SlatePrepass(float InLayoutScaleMultiplier = 1.0f);
	const FVector2D& GetDesiredSize() const { return DesiredSize; }
	/** Places this widget at Geometry and its visible children inside it, with the clip its ancestors impose. */
	void ArrangeTree(const FGeometry& AllottedGeometry, const TOptional<FSlateRect>& InheritedClip);
	/**
	 * The same, for a pass after MarkForRelayout: a child that is not marked and keeps its geometry
	 * and clip keeps its whole arrangement; a widget marked invalidated has its subtree arranged whole.
	 */
	void ArrangeMarkedTree(const FGeometry& AllottedGeometry, const TOptional<FSlateRect>& InheritedClip);
	/** Its desired size again from its children's current ones, as the prepass computes it. */
	void UpdateDesiredSizeFromChildren();
	/** What a targeted layout pass does here: nothing, arrange it (it holds a changed widget), or
	 *  arrange its whole subtree (it was measured again). Cleared when arranged. */
	enum class ERelayoutMark : uint8 { None, OnPath, Invalidated };
	void MarkForRelayout(ERelayoutMark InMark) { RelayoutMark = FMath::Max(RelayoutMark, InMark); }
	void ClearRelayoutMark() { RelayoutMark = ERelayoutMark::None; }
	ERelayoutMark GetRelayoutMark() const { return RelayoutMark; }
	/** The layout pass that last arranged this widget; every ArrangeTree or ArrangeMarkedTree from
	 *  the top is a new one. 0 before any. */
	uint32 GetArrangedInPass() const { return ArrangedInPass; }
	virtual void ArrangeChildren(const FGeometry& AllottedGeometry, FArrangedChildren& ArrangedChildren) const;
	const FGeometry& GetCachedGeometry() const { return CachedGeometry; }
	const FGeometry& GetTickSpaceGeometry() const { return CachedGeometry; }
	const FGeometry& GetPaintSpaceGeometry() const { return CachedGeometry; }
	/** Whether layout has given this widget geometry yet. */
	bool HasBeenArranged() const { return bHasBeenArranged; }
	/** The clip its ancestors imposed at the last arrangement, in desktop pixels. */
	const TOptional<FSlateRect>& GetCachedClipRect() const { return CachedClipRect; }
	/** Asks for another layout pass (a list whose items changed does). */
	void Invalidate() { bNeedsLayout = true; }
	float GetPrepassLayoutScaleMultiplier() const { return PrepassLayoutScaleMultiplier; }

	/** What this widget would draw; nothing by default. */
	virtual void DescribePaint(FWidgetPaintRecord& OutRecord) const {}

	/** Paints this widget and its children into the element list, unless it is hidden; answers the
	 *  highest layer used. */
	int32 Paint(const FPaintArgs& Args, const FGeometry& AllottedGeometry, const FSlateRect& MyCullingRect, FSlateWindowElementList& OutDrawElements,
		int32 LayerId, const FWidgetStyle& InWidgetStyle, bool bParentEnabled) const;

	// Per-frame work, run after arrangement on every arranged, visible widget.
	virtual void Tick(const FGeometry& AllottedGeometry, const double InCurrentTime, const float InDeltaTime) {}

	// Input handlers.
	virtual FReply OnMouseButtonDown(const FGeometry& MyGeometry, const FPointerEvent& MouseEvent) { return FReply::Unhandled(); }
	virtual FReply OnMouseButtonUp(const FGeometry& MyGeometry, const FPointerEvent& MouseEvent) { return FReply::Unhandled(); }
	virtual FReply OnMouseButtonDoubleClick(const FGeometry& MyGeometry, const FPointerEvent& MouseEvent) { return FReply::Unhandled(); }
	virtual FReply OnMouseMove(const FGeometry& MyGeometry, const FPointerEvent& MouseEvent) { return FReply::Unhandled(); }
	virtual FReply OnMouseWheel(const FGeometry& MyGeometry, const FPointerEvent& MouseEvent) { return FReply::Unhandled(); }
	virtual void OnMouseEnter(const FGeometry& MyGeometry, const FPointerEvent& MouseEvent) { bIsHovered = true; }
	virtual void OnMouseLeave(const FPointerEvent& MouseEvent) { bIsHovered = false; }
	virtual void OnMouseCaptureLost(const FCaptureLostEvent& CaptureLostEvent) {}
	virtual FReply OnKeyDown(const FGeometry& MyGeometry, const FKeyEvent& InKeyEvent) { return FReply::Unhandled(); }
	virtual FReply OnKeyUp(const FGeometry& MyGeometry, const FKeyEvent& InKeyEvent) { return FReply::Unhandled(); }
	virtual FReply OnKeyChar(const FGeometry& MyGeometry, const FCharacterEvent& InCharacterEvent) { return FReply::Unhandled(); }
	virtual FReply OnFocusReceived(const FGeometry& MyGeometry, const FFocusEvent& InFocusEvent) { return FReply::Unhandled(); }
	virtual void OnFocusLost(const FFocusEvent& InFocusEvent) {}
	virtual FReply OnDragDetected(const FGeometry& MyGeometry, const FPointerEvent& MouseEvent) { return FReply::Unhandled(); }
	virtual void OnDragEnter(const FGeometry& MyGeometry, const FDragDropEvent& DragDropEvent) {}
	virtual void OnDragLeave(const FDragDropEvent& DragDropEvent) {}
	virtual FReply OnDragOver(const FGeometry& MyGeometry, const FDragDropEvent& DragDropEvent) { return FReply::Unhandled(); }
	virtual FReply OnDrop(const FGeometry& MyGeometry, const FDragDropEvent& DragDropEvent) { return FReply::Unhandled(); }
	bool IsHovered() const { return bIsHovered; }

protected:
	SWidget();

	/** The size this widget wants, from its children's desired sizes (already computed). */
	virtual FVector2D ComputeDesiredSize(float LayoutScaleMultiplier) const = 0;
	/** The widget's own drawing; by default it paints its arranged children on the same layer and
	 *  answers the highest layer they used. */
	virtual int32 OnPaint(const FPaintArgs& Args, const FGeometry& AllottedGeometry, const FSlateRect& MyCullingRect, FSlateWindowElementList& OutDrawElements,
		int32 LayerId, const FWidgetStyle& InWidgetStyle, bool bParentEnabled) const;
	/** Child layout scale; a widget that scales its content changes it. */
	virtual float GetRelativeLayoutScale(int32 ChildIndex, float LayoutScaleMultiplier) const { return 1.0f; }

	bool bIsHovered = false;

private:
	// Widgets are made by the thousand; the type and place stay literals until someone reads them.
	const ANSICHAR* TypeName = "SWidget";
	const ANSICHAR* CreatedInFile = "";
	int32 CreatedOnLine = 0;
	TWeakPtr<SWidget> ParentWidget;
	TAttribute<EVisibility> Visibility = EVisibility::Visible;
	TAttribute<bool> EnabledState = true;
	TAttribute<FText> ToolTipText;
	EWidgetClipping Clipping = EWidgetClipping::Inherit;
	float RenderOpacity = 1.0f;
	FName Tag;
	TArray<TSharedRef<ISlateMetaData>> MetaData;
	TArray<TSharedRef<FActiveTimerHandle>> ActiveTimers;
	FVector2D DesiredSize = FVector2D(0.0, 0.0);
	float PrepassLayoutScaleMultiplier = 1.0f;
	FGeometry CachedGeometry;
	TOptional<FSlateRect> CachedClipRect;
	bool bHasBeenArranged = false;
	ERelayoutMark RelayoutMark = ERelayoutMark::None;
	uint32 ArrangedInPass = 0;

	void ArrangeTreeFrom(const FGeometry& AllottedGeometry, const TOptional<FSlateRect>& InheritedClip, bool bOnlyMarked, uint32 Pass);

public:
	/** Set when something asked for another layout pass; the application clears it. */
	bool bNeedsLayout = false;
};
