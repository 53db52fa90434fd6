/*
 * Shows content in a window and ticks once, so geometry is cached when Show returns and
 * SlateTestRect can read it; later changes take another tick.
 */
#include "Support/SlateTestSupport.h"

TSharedRef<SWindow> FSlateTestBase::Show(const TSharedRef<SWidget>& Content, FVector2D Size, float Scale, FVector2D Position)
{
	TSharedRef<SWindow> Window = SNew(SWindow).ClientSize(Size).ScreenPosition(Position).DPIScale(Scale)[Content];
	FSlateApplication::Get().AddWindow(Window);
	FSlateApplication::Get().Tick();
	return Window;
}

FSlateRect SlateTestRect(const TSharedRef<SWidget>& Widget)
{
	return Widget->GetCachedGeometry().GetLayoutBoundingRect();
}
