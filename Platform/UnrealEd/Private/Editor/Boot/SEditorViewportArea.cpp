#include "SEditorViewportArea.h"

#include "Editor.h"
#include "UnrealClient.h"

void SEditorViewportArea::Tick(const FGeometry& AllottedGeometry, const double InCurrentTime, const float InDeltaTime)
{
	FViewport* Viewport = GEditor ? GEditor->GetActiveViewport() : nullptr;
	if (!Viewport) { return; }
	// Pixels of the desktop, not Slate units: the window's scale is in the geometry.
	const FVector2D Pixels = AllottedGeometry.GetLocalSize() * AllottedGeometry.GetAccumulatedLayoutTransformScale();
	const FIntPoint Size(FMath::RoundToInt32(Pixels.X), FMath::RoundToInt32(Pixels.Y));
	if (Size.X > 0 && Size.Y > 0 && Size != Viewport->GetSizeXY())
	{
		Viewport->SetInitialSize(Size);
		Viewport->Invalidate();
	}
}
