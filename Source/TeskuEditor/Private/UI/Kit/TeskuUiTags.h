// The UI ids of the plug-in's controls ("Tesku." followed by the id, as tag metadata on the widget)
// and the search that finds tagged widgets in a tree, with what a user would see of each.
#pragma once

#include "CoreMinimal.h"
#include "Layout/SlateRect.h"
#include "Types/TagMetaData.h"
#include "Widgets/SWidget.h"

/** One tagged widget found by a search, with the state its ancestors give it. */
struct TESKUEDITOR_API FTeskuTaggedWidget
{
	FTeskuTaggedWidget(const TSharedRef<SWidget>& InWidget, FString InId, bool bInVisible, bool bInEnabled, const TOptional<FSlateRect>& InClip)
		: Widget(InWidget), Id(MoveTemp(InId)), bVisible(bInVisible), bEnabled(bInEnabled), Clip(InClip)
	{
	}

	TSharedRef<SWidget> Widget;
	/** The UI id, without the prefix. */
	FString Id;
	/** The widget and all its ancestors up to the search's root draw (not hidden, not collapsed),
	 *  and each parent lays it out (a switcher's pages that are not shown are not). */
	bool bVisible;
	/** The widget and all its ancestors up to the search's root are enabled. */
	bool bEnabled;
	/** The rectangle the clipping ancestors leave; unset when none clips. */
	TOptional<FSlateRect> Clip;
	/** The client area of the window the search began at, in desktop pixels; unset when it began below a window. */
	TOptional<FSlateRect> WindowArea;

	/** The widget's rectangle at its last layout, in desktop pixels. */
	static FSlateRect ScreenRect(const SWidget& InWidget);
	/** Visible, of some size, with its centre inside the clip (edges included), and what the clip
	 *  leaves of its rectangle inside the window's client area. */
	bool IsOnScreen() const;
};

namespace TeskuUi
{
	/** What every id tag starts with. */
	TESKUEDITOR_API extern const TCHAR* const IdPrefix;

	/** The tag name of a control's id. */
	TESKUEDITOR_API FName IdTag(const FString& Id);

	/** Adds the id tag to the widget and hands it back, so a declaration can be wrapped in place. */
	template <typename WidgetType>
	TSharedRef<WidgetType> Tag(TSharedRef<WidgetType> Widget, const FString& Id)
	{
		Widget->AddMetadata(MakeShared<FTagMetaData>(IdTag(Id)));
		return Widget;
	}

	/** The id of the first tag that starts with the prefix (with case); empty when none does. */
	TESKUEDITOR_API FString IdOf(const SWidget& Widget);
	/** Every tagged widget under the root (the root too) whose id starts with the prefix, with case;
	 *  all of them for an empty prefix. A widget comes before its children, siblings in slot order.
	 *  Hidden, collapsed and unshown parts are searched too; their entries say so. */
	TESKUEDITOR_API TArray<FTeskuTaggedWidget> CollectTagged(const TSharedRef<SWidget>& Root, const FString& Prefix);
	/** The first widget in that order whose id is exactly the id; null when none. */
	TESKUEDITOR_API TSharedPtr<SWidget> FindTagged(const TSharedRef<SWidget>& Root, const FString& Id);
}
