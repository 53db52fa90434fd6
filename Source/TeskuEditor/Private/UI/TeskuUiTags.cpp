/*
 * Gives widgets string ids and finds them again. An id is kept as tag metadata behind a common
 * prefix, and both searches share one recursive walk, which hands visibility, enabled state and
 * clipping down from parent to child. A found entry can then tell whether its widget is on screen.
 */
#include "UI/TeskuUiTags.h"

#include "Layout/Children.h"
#include "Layout/Clipping.h"

namespace Tesku::Private::UiTags
{
	enum class EMatch : uint8 { Prefix, Exact };

	/** Walks the tree depth first; answers true when an exact match ended the walk. */
	bool Walk(const TSharedRef<SWidget>& Widget, bool bParentVisible, bool bParentEnabled, const TOptional<FSlateRect>& Clip,
		const FString& Match, EMatch Mode, TArray<FTeskuTaggedWidget>& Out)
	{
		// A hidden or disabled parent makes all its descendants so, but they are still walked and
		// reported with the flags false.
		const bool bVisible = bParentVisible && Widget->GetVisibility().IsVisible();
		const bool bEnabled = bParentEnabled && Widget->IsEnabled();
		const FString Id = TeskuUi::IdOf(*Widget);
		// Ids are compared with case: FString's == ignores it.
		const bool bMatches = !Id.IsEmpty()
			&& (Mode == EMatch::Exact ? Id.Equals(Match, ESearchCase::CaseSensitive)
									  : Match.IsEmpty() || Id.StartsWith(Match, ESearchCase::CaseSensitive));
		if (bMatches)
		{
			Out.Emplace(Widget, Id, bVisible, bEnabled, Clip);
			if (Mode == EMatch::Exact)
			{
				return true;
			}
		}
		// A widget's own clipping limits its children, not itself, so its entry above carries only
		// the clip of its ancestors.
		TOptional<FSlateRect> ChildClip = Clip;
		if (IsClippingToBounds(Widget->GetClipping()))
		{
			const FSlateRect Own = FTeskuTaggedWidget::ScreenRect(*Widget);
			ChildClip = Clip.IsSet() ? Clip.GetValue().IntersectionWith(Own) : Own;
		}
		FChildren* Children = Widget->GetChildren();
		for (int32 Index = 0; Children && Index < Children->Num(); ++Index)
		{
			if (Walk(Children->GetChildAt(Index), bVisible, bEnabled, ChildClip, Match, Mode, Out))
			{
				return true;
			}
		}
		return false;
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
			// The first tag with the prefix wins: "Tesku.Card.Place" gives "Card.Place".
			return Name.RightChop(Prefix.Len());
		}
	}
	return FString();
}

TArray<FTeskuTaggedWidget> TeskuUi::CollectTagged(const TSharedRef<SWidget>& Root, const FString& Prefix)
{
	using namespace Tesku::Private::UiTags;
	TArray<FTeskuTaggedWidget> Found;
	Walk(Root, true, true, TOptional<FSlateRect>(), Prefix, EMatch::Prefix, Found);
	return Found;
}

TSharedPtr<SWidget> TeskuUi::FindTagged(const TSharedRef<SWidget>& Root, const FString& Id)
{
	using namespace Tesku::Private::UiTags;
	TArray<FTeskuTaggedWidget> Found;
	Walk(Root, true, true, TOptional<FSlateRect>(), Id, EMatch::Exact, Found);
	return Found.IsEmpty() ? TSharedPtr<SWidget>() : TSharedPtr<SWidget>(Found[0].Widget);
}

FSlateRect FTeskuTaggedWidget::ScreenRect(const SWidget& InWidget)
{
	const FGeometry& Geometry = InWidget.GetTickSpaceGeometry();
	const FVector2D TopLeft = Geometry.GetAbsolutePosition();
	// The local size is unscaled: 100 units at a scale of 1.5 cover 150 on screen.
	return FSlateRect(TopLeft, TopLeft + Geometry.GetLocalSize() * Geometry.GetAccumulatedLayoutTransformScale());
}

bool FTeskuTaggedWidget::IsOnScreen() const
{
	if (!bVisible)
	{
		return false;
	}
	const FSlateRect Rect = ScreenRect(*Widget);
	// A widget that has not been laid out yet, or is squeezed flat, has no area and is not on
	// screen.
	if ((double)Rect.GetSize().X * (double)Rect.GetSize().Y <= 1e-8)
	{
		return false;
	}
	// Only the centre is tested, so a widget scrolled more than half out of its clip counts as off
	// screen.
	return !Clip.IsSet() || Clip.GetValue().ContainsPoint(Rect.GetCenter());
}
