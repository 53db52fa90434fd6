#include "UI/Kit/TeskuUiTags.h"

#include "Layout/Children.h"
#include "Layout/Clipping.h"
#include "Widgets/SWindow.h"

namespace Tesku::Private::UiTags
{
	enum class EMatch : uint8 { Prefix, Exact };

	/** The children the widget lays out now: a child it holds but does not place (a switcher's
	 *  page that is not shown, a row a list has not placed) is not drawn. */
	TSet<const SWidget*> ArrangedChildrenOf(const SWidget& Widget)
	{
		FArrangedChildren Arranged;
		Widget.ArrangeChildren(Widget.GetCachedGeometry(), Arranged);
		TSet<const SWidget*> Placed;
		for (const FArrangedWidget& Child : Arranged.GetInternalArray()) { Placed.Add(&Child.Widget.Get()); }
		return Placed;
	}

	struct FWalk
	{
		FString Match;
		EMatch Mode = EMatch::Prefix;
		TOptional<FSlateRect> WindowArea;
		TArray<FTeskuTaggedWidget> Found;

		/** Visits the widget and its subtree; answers true when an exact match ended the walk. */
		bool Visit(const TSharedRef<SWidget>& Widget, bool bParentVisible, bool bParentEnabled, const TOptional<FSlateRect>& Clip)
		{
			const bool bVisible = bParentVisible && Widget->GetVisibility().IsVisible();
			const bool bEnabled = bParentEnabled && Widget->IsEnabled();
			const FString Id = TeskuUi::IdOf(*Widget);
			// Ids are compared with case: FString's == ignores it.
			const bool bMatches = !Id.IsEmpty()
				&& (Mode == EMatch::Exact ? Id.Equals(Match, ESearchCase::CaseSensitive)
										  : Match.IsEmpty() || Id.StartsWith(Match, ESearchCase::CaseSensitive));
			if (bMatches)
			{
				FTeskuTaggedWidget& Entry = Found.Emplace_GetRef(Widget, Id, bVisible, bEnabled, Clip);
				Entry.WindowArea = WindowArea;
				if (Mode == EMatch::Exact)
				{
					return true;
				}
			}
			TOptional<FSlateRect> ChildClip = Clip;
			if (IsClippingToBounds(Widget->GetClipping()))
			{
				const FSlateRect Own = FTeskuTaggedWidget::ScreenRect(*Widget);
				ChildClip = Clip.IsSet() ? Clip.GetValue().IntersectionWith(Own) : Own;
			}
			FChildren* Children = Widget->GetChildren();
			if (!Children || Children->Num() == 0)
			{
				return false;
			}
			const TSet<const SWidget*> Placed = bVisible ? ArrangedChildrenOf(*Widget) : TSet<const SWidget*>();
			for (int32 Index = 0; Index < Children->Num(); ++Index)
			{
				const TSharedRef<SWidget> Child = Children->GetChildAt(Index);
				if (Visit(Child, bVisible && Placed.Contains(&Child.Get()), bEnabled, ChildClip))
				{
					return true;
				}
			}
			return false;
		}
	};

	TArray<FTeskuTaggedWidget> Search(const TSharedRef<SWidget>& Root, const FString& Match, EMatch Mode)
	{
		FWalk Walk;
		Walk.Match = Match;
		Walk.Mode = Mode;
		// A search over a window knows the window's client area.
		if (Root->GetType() == FName(TEXT("SWindow")))
		{
			Walk.WindowArea = StaticCastSharedRef<SWindow>(Root)->GetRectInScreen();
		}
		Walk.Visit(Root, true, true, TOptional<FSlateRect>());
		return MoveTemp(Walk.Found);
	}
}

const TCHAR* const TeskuUi::IdPrefix = TEXT("Tesku.");

FName TeskuUi::IdTag(const FString& Id)
{
	return FName(*(FString(IdPrefix) + Id));
}

FString TeskuUi::IdOf(const SWidget& Widget)
{
	const FString Prefix(IdPrefix);
	for (const TSharedRef<FTagMetaData>& Tag : Widget.GetAllMetaData<FTagMetaData>())
	{
		const FString Name = Tag->Tag.ToString();
		if (Name.StartsWith(Prefix, ESearchCase::CaseSensitive))
		{
			return Name.RightChop(Prefix.Len());
		}
	}
	return FString();
}

TArray<FTeskuTaggedWidget> TeskuUi::CollectTagged(const TSharedRef<SWidget>& Root, const FString& Prefix)
{
	using namespace Tesku::Private::UiTags;
	return Search(Root, Prefix, EMatch::Prefix);
}

TSharedPtr<SWidget> TeskuUi::FindTagged(const TSharedRef<SWidget>& Root, const FString& Id)
{
	using namespace Tesku::Private::UiTags;
	const TArray<FTeskuTaggedWidget> Found = Search(Root, Id, EMatch::Exact);
	return Found.IsEmpty() ? TSharedPtr<SWidget>() : TSharedPtr<SWidget>(Found[0].Widget);
}

FSlateRect FTeskuTaggedWidget::ScreenRect(const SWidget& InWidget)
{
	const FGeometry& Geometry = InWidget.GetTickSpaceGeometry();
	const FVector2D TopLeft = Geometry.GetAbsolutePosition();
	return FSlateRect(TopLeft, TopLeft + Geometry.GetLocalSize() * Geometry.GetAccumulatedLayoutTransformScale());
}

bool FTeskuTaggedWidget::IsOnScreen() const
{
	if (!bVisible)
	{
		return false;
	}
	const FSlateRect Rect = ScreenRect(*Widget);
	if ((double)Rect.GetSize().X * (double)Rect.GetSize().Y <= 1e-8)
	{
		return false;
	}
	if (Clip.IsSet() && !Clip.GetValue().ContainsPoint(Rect.GetCenter()))
	{
		return false;
	}
	// Past the window's edge nothing is drawn: what the clip leaves of it must lie in the client
	// area. Half a pixel covers the layout's rounding.
	if (WindowArea.IsSet())
	{
		const FSlateRect Drawn = Clip.IsSet() ? Rect.IntersectionWith(Clip.GetValue()) : Rect;
		const FSlateRect& Area = WindowArea.GetValue();
		constexpr double Slack = 0.5;
		return Drawn.Left >= Area.Left - Slack && Drawn.Top >= Area.Top - Slack && Drawn.Right <= Area.Right + Slack && Drawn.Bottom <= Area.Bottom + Slack;
	}
	return true;
}
