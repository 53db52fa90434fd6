// SImage: a brush at its image size (or a given size), tinted.
#pragma once

#include "CoreMinimal.h"
#include "Styling/SlateBrush.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/Layout/SBorder.h"
#include "Widgets/SLeafWidget.h"

// Shows one brush as a leaf widget, with the brush, tint and size override each held as an
// attribute that may be a value or a binding. Layout asks ComputeDesiredSize for the size and
// painting asks DescribePaint for the record, both const, so neither changes the widget's own
// fields.
class SLATE_API SImage : public SLeafWidget
{
public:
	SLATE_BEGIN_ARGS(SImage) : _ColorAndOpacity(FLinearColor::White) {}
		SLATE_ATTRIBUTE(const FSlateBrush*, Image)
		SLATE_ATTRIBUTE(FSlateColor, ColorAndOpacity)
		SLATE_ATTRIBUTE(TOptional<FVector2D>, DesiredSizeOverride)
		SLATE_EVENT(FPointerEventHandler, OnMouseButtonDown)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs);

	void SetImage(const TAttribute<const FSlateBrush*>& InImage) { Image = InImage; }
	// Null when no brush was given, so callers must test it.
	const FSlateBrush* GetImageBrush() const { return Image.Get(nullptr); }
	void SetColorAndOpacity(const TAttribute<FSlateColor>& InColor) { ColorAndOpacity = InColor; }
	FSlateColor GetColorAndOpacity() const { return ColorAndOpacity.Get(); }
	void SetDesiredSizeOverride(const TAttribute<TOptional<FVector2D>>& InSize) { DesiredSizeOverride = InSize; }

	virtual FReply OnMouseButtonDown(const FGeometry& MyGeometry, const FPointerEvent& MouseEvent) override;
	virtual void DescribePaint(FWidgetPaintRecord& OutRecord) const override;

protected:
	virtual FVector2D ComputeDesiredSize(float LayoutScaleMultiplier) const override;

	TAttribute<const FSlateBrush*> Image;
	TAttribute<FSlateColor> ColorAndOpacity;
	// Can be absent in two ways: the attribute is unset, or it is set and yields an empty
	// optional.
	TAttribute<TOptional<FVector2D>> DesiredSizeOverride;
	FPointerEventHandler MouseButtonDownHandler;
};
