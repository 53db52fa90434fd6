/*
 * Loads two pictures and paints the before one over the left share of the after one, with a line
 * where they meet. The split is read from an attribute at paint time and not stored by the mouse
 * code: a drag turns the pointer's place into a share and hands it to OnSplitChanged, and the line
 * moves once the attribute returns the new value. Painting and mouse handling both measure against
 * ImageRect, so the line and the pointer agree.
 */
#include "UI/Windows/STeskuCompareView.h"

#include "Engine/Texture2D.h"
#include "Place/TeskuPlaceDrops.h"
#include "Rendering/DrawElements.h"

void STeskuCompareView::Construct(const FArguments& InArgs)
{
	Split = InArgs._Split;
	OnSplitChanged = InArgs._OnSplitChanged;
	LoadPicture(InArgs._BeforePath, BeforeTexture, BeforeBrush);
	LoadPicture(InArgs._AfterPath, AfterTexture, AfterBrush);
}

// When no texture comes back, both outputs keep their earlier state, so HasTextures stays false
// and OnPaint draws nothing.
void STeskuCompareView::LoadPicture(const FString& Path, TStrongObjectPtr<UTexture2D>& OutTexture, FSlateBrush& OutBrush)
{
	UTexture2D* Texture = TeskuPlace::LoadThumbnailTexture(Path);
	if (!Texture) { return; }
	OutTexture.Reset(Texture);
	OutBrush.SetResourceObject(Texture);
	// ImageRect and ComputeDesiredSize take the picture's pixel size from the brush.
	OutBrush.ImageSize = FVector2D(Texture->GetSizeX(), Texture->GetSizeY());
}

FSlateRect STeskuCompareView::ImageRect(const FGeometry& AllottedGeometry) const
{
	const FVector2D Local = AllottedGeometry.GetLocalSize();
	const double W = Local.X;
	const double H = Local.Y;
	// A brush without its picture keeps the default size, which says nothing about the picture.
	const bool bSized = AfterTexture.IsValid() && AfterBrush.ImageSize.X > 0.0;
	const double W0 = bSized ? AfterBrush.ImageSize.X : W;
	const double H0 = bSized ? AfterBrush.ImageSize.Y : H;
	// The smaller ratio makes the whole picture fit: 400 by 400 in a space of 1000 by 500 gives
	// min(2.5, 1.25) = 1.25, so a 500 by 500 rectangle from x 250 to 750. The inner Max keeps a
	// zero size from being a divisor.
	const double Scale = FMath::Min(W / FMath::Max(W0, 1.0), H / FMath::Max(H0, 1.0));
	const double Left = (W - Scale * W0) / 2.0;
	const double Top = (H - Scale * H0) / 2.0;
	return FSlateRect((float)Left, (float)Top, (float)(Left + Scale * W0), (float)(Top + Scale * H0));
}

int32 STeskuCompareView::OnPaint(const FPaintArgs& Args, const FGeometry& AllottedGeometry, const FSlateRect& MyCullingRect,
	FSlateWindowElementList& OutDrawElements, int32 LayerId, const FWidgetStyle& InWidgetStyle, bool bParentEnabled) const
{
	if (!HasTextures()) { return LayerId; }
	const FSlateRect Rect = ImageRect(AllottedGeometry);
	const FVector2D TopLeft(Rect.Left, Rect.Top);
	const double W = Rect.Right - Rect.Left;
	const double H = Rect.Bottom - Rect.Top;
	// The after picture fills the whole rectangle on the lowest layer; the before part and the
	// line go on the two layers above it.
	FSlateDrawElement::MakeBox(OutDrawElements, LayerId, AllottedGeometry.ToPaintGeometry(FVector2D(W, H), FSlateLayoutTransform(TopLeft)), &AfterBrush,
		ESlateDrawEffect::None, FLinearColor::White);

	const float Wanted = Split.IsSet() ? Split.Get() : 0.5f;
	const float T = FMath::IsFinite(Wanted) ? FMath::Clamp(Wanted, 0.0f, 1.0f) : 0.5f;
	if (T > 0.0f)
	{
		// The left part of the before picture at the scale it would have filling the whole rectangle.
		FSlateBrush Before = BeforeBrush;
		// With T at 0.25 the box is a quarter as wide and shows the left quarter of the texture,
		// so the picture is cut and not squeezed.
		Before.SetUVRegion(FBox2f(FVector2f(0.0f, 0.0f), FVector2f(T, 1.0f)));
		FSlateDrawElement::MakeBox(OutDrawElements, LayerId + 1, AllottedGeometry.ToPaintGeometry(FVector2D(T * W, H), FSlateLayoutTransform(TopLeft)), &Before,
			ESlateDrawEffect::None, FLinearColor::White);
	}
	const float LineX = (float)(Rect.Left + T * W);
	FSlateDrawElement::MakeLines(OutDrawElements, LayerId + 2, AllottedGeometry.ToPaintGeometry(), {FVector2f(LineX, Rect.Top), FVector2f(LineX, (float)(Rect.Top + H))},
		ESlateDrawEffect::None, FLinearColor::White, true, 2.0f);
	return LayerId + 2;
}

FVector2D STeskuCompareView::ComputeDesiredSize(float LayoutScaleMultiplier) const
{
	const FVector2D Size = AfterBrush.ImageSize;
	if (AfterTexture.IsValid() && Size.X > 0.0 && Size.Y > 0.0)
	{
		// A 1920 by 1080 picture asks for 960 by 540; K stops at 1, so a smaller one is not
		// enlarged.
		const double K = FMath::Min(960.0 / Size.X, 1.0);
		return Size * K;
	}
	return FVector2D(640.0, 360.0);
}

void STeskuCompareView::SetSplitFromMouse(const FGeometry& AllottedGeometry, const FPointerEvent& MouseEvent) const
{
	const FSlateRect Rect = ImageRect(AllottedGeometry);
	const FVector2D Local = AllottedGeometry.AbsoluteToLocal(MouseEvent.GetScreenSpacePosition());
	// With the picture from x 250 to 750, a pointer at 375 gives 0.25. The Max avoids dividing by
	// the width of a collapsed rectangle.
	const double Share = (Local.X - Rect.Left) / FMath::Max((double)(Rect.Right - Rect.Left), 1.0);
	OnSplitChanged.ExecuteIfBound((float)FMath::Clamp(Share, 0.0, 1.0));
}

FReply STeskuCompareView::OnMouseButtonDown(const FGeometry& MyGeometry, const FPointerEvent& MouseEvent)
{
	if (MouseEvent.GetEffectingButton() != EKeys::LeftMouseButton) { return FReply::Unhandled(); }
	bDragging = true;
	SetSplitFromMouse(MyGeometry, MouseEvent);
	// The capture keeps moves and the release coming here when the pointer leaves the widget.
	return FReply::Handled().CaptureMouse(SharedThis(this));
}

FReply STeskuCompareView::OnMouseMove(const FGeometry& MyGeometry, const FPointerEvent& MouseEvent)
{
	if (!bDragging) { return FReply::Unhandled(); }
	SetSplitFromMouse(MyGeometry, MouseEvent);
	return FReply::Handled();
}

FReply STeskuCompareView::OnMouseButtonUp(const FGeometry& MyGeometry, const FPointerEvent& MouseEvent)
{
	// Any button ends the drag: the capture means this release may come from outside the window.
	if (!bDragging) { return FReply::Unhandled(); }
	bDragging = false;
	return FReply::Handled().ReleaseMouseCapture();
}
