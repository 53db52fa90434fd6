// STeskuCompareView: the before and after pictures of a run drawn over each other, the before one
// left of a vertical line and the after one right of it; a left-button drag moves the line.
#pragma once

#include "CoreMinimal.h"
#include "Styling/SlateBrush.h"
#include "UObject/StrongObjectPtr.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SLeafWidget.h"

class UTexture2D;

DECLARE_DELEGATE_OneParam(FOnTeskuSplitChanged, float);

class TESKUEDITOR_API STeskuCompareView : public SLeafWidget
{
public:
	SLATE_BEGIN_ARGS(STeskuCompareView) {}
		SLATE_ARGUMENT(FString, BeforePath)
		SLATE_ARGUMENT(FString, AfterPath)
		/** Where the line is, as a share of the picture's width; unset is the middle. */
		SLATE_ATTRIBUTE(float, Split)
		SLATE_EVENT(FOnTeskuSplitChanged, OnSplitChanged)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs);

	/** Both pictures loaded. */
	bool HasTextures() const { return BeforeTexture.IsValid() && AfterTexture.IsValid(); }
	/** The rectangle, in local space, that fits the after picture whole and centred into the geometry. */
	FSlateRect ImageRect(const FGeometry& AllottedGeometry) const;
	/** The pointer's share of the picture's width, clamped to 0..1, told to OnSplitChanged. */
	void SetSplitFromMouse(const FGeometry& AllottedGeometry, const FPointerEvent& MouseEvent) const;
	bool IsDragging() const { return bDragging; }

	virtual int32 OnPaint(const FPaintArgs& Args, const FGeometry& AllottedGeometry, const FSlateRect& MyCullingRect, FSlateWindowElementList& OutDrawElements,
		int32 LayerId, const FWidgetStyle& InWidgetStyle, bool bParentEnabled) const override;
	virtual FReply OnMouseButtonDown(const FGeometry& MyGeometry, const FPointerEvent& MouseEvent) override;
	virtual FReply OnMouseButtonUp(const FGeometry& MyGeometry, const FPointerEvent& MouseEvent) override;
	virtual FReply OnMouseMove(const FGeometry& MyGeometry, const FPointerEvent& MouseEvent) override;

protected:
	virtual FVector2D ComputeDesiredSize(float LayoutScaleMultiplier) const override;

private:
	/** Kept for the widget's life so the textures stay while they are drawn. */
	void LoadPicture(const FString& Path, TStrongObjectPtr<UTexture2D>& OutTexture, FSlateBrush& OutBrush);

	TAttribute<float> Split;
	FOnTeskuSplitChanged OnSplitChanged;
	TStrongObjectPtr<UTexture2D> BeforeTexture;
	TStrongObjectPtr<UTexture2D> AfterTexture;
	FSlateBrush BeforeBrush;
	FSlateBrush AfterBrush;
	bool bDragging = false;
};
