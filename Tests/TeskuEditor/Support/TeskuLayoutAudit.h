// What a person would see cut or off the screen in an arranged panel, read from the widget tree:
// widgets that reach past the window's right edge, and text blocks given less width than their
// text needs. Only what is laid out now counts (a switcher's other pages do not).
#pragma once

#include "CoreMinimal.h"
#include "Framework/Testing/SlateTesting.h"
#include "Layout/ArrangedChildren.h"
#include "UI/Kit/TeskuUiTags.h"
#include "Widgets/SWidget.h"
#include "Widgets/Text/STextBlock.h"

namespace TeskuLayoutAudit
{
	namespace Private
	{
		inline void Walk(const SWidget& Widget, const FString& NearestId, double Right, bool bParentOver, TArray<FString>& Out)
		{
			if (!Widget.HasBeenArranged() || !Widget.GetVisibility().IsVisible()) { return; }
			const FString Own = TeskuUi::IdOf(Widget);
			const FString Id = Own.IsEmpty() ? NearestId : Own;
			const FSlateRect Rect = Widget.GetCachedGeometry().GetLayoutBoundingRect();
			const bool bOver = Rect.Right > Right + 0.5;
			const FString Type = Widget.GetTypeAsString();
			const FString Text = Type == TEXT("STextBlock") ? static_cast<const STextBlock&>(Widget).GetText().ToString() : FString();
			if (bOver && !bParentOver)
			{
				Out.Add(FString::Printf(TEXT("%s in %s \"%s\" spans x %.0f-%.0f, past %.0f"), *Type, *Id, *Text.Left(60), Rect.Left, Rect.Right, Right));
			}
			if (Type == TEXT("STextBlock") && Widget.GetDesiredSize().X > Rect.GetSize().X + 0.5)
			{
				Out.Add(FString::Printf(TEXT("STextBlock in %s \"%s\" is cut: %.0f wide for %.0f"), *Id, *Text.Left(60), Rect.GetSize().X, Widget.GetDesiredSize().X));
			}
			FArrangedChildren Arranged;
			Widget.ArrangeChildren(Widget.GetCachedGeometry(), Arranged);
			for (const FArrangedWidget& Child : Arranged.GetInternalArray())
			{
				Walk(Child.Widget.Get(), Id, Right, bOver || bParentOver, Out);
			}
		}
	}

	/** One line per widget that reaches past Right (window units) or per text block that is cut. */
	inline TArray<FString> Faults(const SWidget& Root, double Right)
	{
		TArray<FString> Out;
		Private::Walk(Root, FString(), Right, false, Out);
		return Out;
	}

	/** The first text block under Root whose text begins with Start; null when there is none. */
	inline TSharedPtr<SWidget> FindText(const TSharedRef<SWidget>& Root, const FString& Start)
	{
		TSharedPtr<SWidget> Found;
		FSlateTesting::ForEachWidget(Root, [&Found, &Start](const TSharedRef<SWidget>& Widget)
		{
			if (!Found.IsValid() && Widget->GetTypeAsString() == TEXT("STextBlock") && StaticCastSharedRef<STextBlock>(Widget)->GetText().ToString().StartsWith(Start))
			{
				Found = Widget;
			}
		});
		return Found;
	}

	/** Whether the arranged widget shows all of its text: no narrower than it asks for. */
	inline bool IsWhole(const TSharedPtr<SWidget>& Widget)
	{
		return Widget.IsValid() && Widget->GetDesiredSize().X <= Widget->GetCachedGeometry().GetLayoutBoundingRect().GetSize().X + 0.5;
	}

	/** The widget's rectangle in window units, as last arranged. */
	inline FSlateRect RectOf(const TSharedPtr<SWidget>& Widget)
	{
		return Widget.IsValid() ? Widget->GetCachedGeometry().GetLayoutBoundingRect() : FSlateRect();
	}
}
