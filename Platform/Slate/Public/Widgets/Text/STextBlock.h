// STextBlock: a text in a font and colour, measured with the measuring font and wrapped at a
// width (fixed, or the width the block was last given when it wraps automatically).
#pragma once

#include "CoreMinimal.h"
#include "Fonts/SlateFontInfo.h"
#include "Styling/SlateColor.h"
#include "Styling/SlateTypes.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SLeafWidget.h"

class SLATE_API STextBlock : public SLeafWidget
{
public:
	SLATE_BEGIN_ARGS(STextBlock)
		: _TextStyle(nullptr), _WrapTextAt(0.0f), _AutoWrapText(false), _Justification(ETextJustify::Left), _Margin(FMargin(0.0f)),
		  _MinDesiredWidth(0.0f)
	{
	}
		SLATE_ATTRIBUTE(FText, Text)
		SLATE_STYLE_ARGUMENT(FTextBlockStyle, TextStyle)
		SLATE_ATTRIBUTE(FSlateFontInfo, Font)
		SLATE_ATTRIBUTE(FSlateColor, ColorAndOpacity)
		SLATE_ATTRIBUTE(float, WrapTextAt)
		SLATE_ATTRIBUTE(bool, AutoWrapText)
		SLATE_ATTRIBUTE(ETextJustify::Type, Justification)
		SLATE_ATTRIBUTE(FMargin, Margin)
		SLATE_ATTRIBUTE(float, MinDesiredWidth)
		SLATE_ATTRIBUTE(FText, HighlightText)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs);

	FText GetText() const { return BoundText.Get(FText::GetEmpty()); }
	void SetText(const TAttribute<FText>& InText) { BoundText = InText; }
	void SetText(const FString& InText) { BoundText = FText::FromString(InText); }
	FSlateFontInfo GetFont() const;
	void SetFont(const TAttribute<FSlateFontInfo>& InFont) { Font = InFont; }
	FSlateColor GetColorAndOpacity() const;
	void SetColorAndOpacity(const TAttribute<FSlateColor>& InColor) { ColorAndOpacity = InColor; }
	void SetWrapTextAt(const TAttribute<float>& InWrap) { WrapTextAt = InWrap; }
	void SetAutoWrapText(const TAttribute<bool>& InAutoWrap) { AutoWrapText = InAutoWrap; }
	void SetJustification(const TAttribute<ETextJustify::Type>& In) { Justification = In; }
	ETextJustify::Type GetJustification() const { return Justification.Get(); }
	void SetMargin(const TAttribute<FMargin>& InMargin) { Margin = InMargin; }
	/** The lines the text shows at its current wrapping width. */
	TArray<FString> GetWrappedLines() const;
	virtual void DescribePaint(FWidgetPaintRecord& OutRecord) const override;
	/** A block that wraps to its width asks for another layout once that width changed. */
	virtual void Tick(const FGeometry& AllottedGeometry, const double InCurrentTime, const float InDeltaTime) override;

protected:
	virtual FVector2D ComputeDesiredSize(float LayoutScaleMultiplier) const override;
	/** The text as shown (markup removed by the rich text block). */
	virtual FString GetDisplayString() const { return GetText().ToString(); }
	float GetEffectiveWrapWidth() const;

	TAttribute<FText> BoundText;
	FTextBlockStyle TextStyle;
	TAttribute<FSlateFontInfo> Font;
	TAttribute<FSlateColor> ColorAndOpacity;
	TAttribute<float> WrapTextAt;
	TAttribute<bool> AutoWrapText;
	TAttribute<ETextJustify::Type> Justification;
	TAttribute<FMargin> Margin;
	TAttribute<float> MinDesiredWidth;
	mutable float LastWrapWidth = 0.0f;

private:
	/** What a measure depends on: the same text, font, wrap width and scale measure the same. */
	struct FMeasureKey
	{
		FString Text;
		FSlateFontInfo Font;
		float WrapWidth = 0.0f;
		float Scale = 0.0f;
		bool Matches(const FMeasureKey& Other) const
		{
			return WrapWidth == Other.WrapWidth && Scale == Other.Scale && Font == Other.Font && Text.Equals(Other.Text, ESearchCase::CaseSensitive);
		}
	};
	FMeasureKey KeyFor(float Scale) const;

	// Every layout pass asks again; the text is measured and wrapped only when something changed.
	mutable TOptional<FMeasureKey> SizeKey;
	mutable FVector2D MeasuredSize = FVector2D(0.0, 0.0);
	mutable TOptional<FMeasureKey> LinesKey;
	mutable TArray<FString> MeasuredLines;
};
