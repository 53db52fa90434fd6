/*
 * Measures and describes a block of text whose font and colour fall back to a style, and strips
 * markup from rich text. GetEffectiveWrapWidth supplies the wrap width for both measuring and
 * painting. With automatic wrapping that width comes from the last arrangement, so
 * ComputeDesiredSize records what it used and Tick asks for a new layout when it has changed.
 */
#include "Widgets/Text/STextBlock.h"

#include "Fonts/FontMeasure.h"
#include "Framework/Testing/TextWrapTesting.h"
#include "Styling/AppStyle.h"
#include "Widgets/Text/SRichTextBlock.h"

void STextBlock::Construct(const FArguments& InArgs)
{
	TextStyle = InArgs._TextStyle != nullptr ? *InArgs._TextStyle : FAppStyle::GetWidgetStyle<FTextBlockStyle>(TEXT("NormalText"));
	BoundText = InArgs._Text;
	Font = InArgs._Font;
	ColorAndOpacity = InArgs._ColorAndOpacity;
	WrapTextAt = InArgs._WrapTextAt;
	AutoWrapText = InArgs._AutoWrapText;
	Justification = InArgs._Justification;
	Margin = InArgs._Margin;
	MinDesiredWidth = InArgs._MinDesiredWidth;
}

FSlateFontInfo STextBlock::GetFont() const
{
	return Font.IsSet() ? Font.Get() : TextStyle.Font;
}

FSlateColor STextBlock::GetColorAndOpacity() const
{
	return ColorAndOpacity.IsSet() ? ColorAndOpacity.Get() : TextStyle.ColorAndOpacity;
}

// The first source that applies wins: the width forced for tests, then a fixed WrapTextAt, then
// the arranged width. Zero is returned when none applies.
float STextBlock::GetEffectiveWrapWidth() const
{
	if (const float Forced = UE::Testing::GetForcedTextWrapWidth(); Forced > 0.0f)
	{
		return Forced;
	}
	const float Fixed = WrapTextAt.Get(0.0f);
	if (Fixed > 0.0f)
	{
		return Fixed;
	}
	// Wrapping to the space given: known only once the block was arranged.
	if (AutoWrapText.Get(false) && HasBeenArranged())
	{
		const FMargin TextMargin = Margin.Get(FMargin(0.0f));
		// The floor of 1 keeps a narrow block from yielding zero, the result for no wrap width: 20
		// wide with margins of 15 on both sides gives -10, so 1.
		return FMath::Max(1.0f, (float)GetCachedGeometry().GetLocalSize().X - TextMargin.Left - TextMargin.Right);
	}
	return 0.0f;
}

TArray<FString> STextBlock::GetWrappedLines() const
{
	return FSlateFontMeasure::Get().WrapLines(GetDisplayString(), GetFont(), GetEffectiveWrapWidth(), GetPrepassLayoutScaleMultiplier());
}

FVector2D STextBlock::ComputeDesiredSize(float LayoutScaleMultiplier) const
{
	LastWrapWidth = GetEffectiveWrapWidth();
	const FVector2D Text = FSlateFontMeasure::Get().MeasureWrapped(GetDisplayString(), GetFont(), LastWrapWidth, LayoutScaleMultiplier);
	const FMargin TextMargin = Margin.Get(FMargin(0.0f));
	return FVector2D(FMath::Max((double)MinDesiredWidth.Get(0.0f), Text.X + TextMargin.Left + TextMargin.Right), Text.Y + TextMargin.Top + TextMargin.Bottom);
}

void STextBlock::Tick(const FGeometry& AllottedGeometry, const double InCurrentTime, const float InDeltaTime)
{
	// A positive WrapTextAt does not depend on the arrangement, so there is nothing to catch up
	// with.
	if (AutoWrapText.Get(false) && WrapTextAt.Get(0.0f) <= 0.0f && GetEffectiveWrapWidth() != LastWrapWidth)
	{
		Invalidate();
	}
}

void STextBlock::DescribePaint(FWidgetPaintRecord& OutRecord) const
{
	OutRecord.TextLines = GetWrappedLines();
	OutRecord.Font = GetFont();
	const FLinearColor Color = GetColorAndOpacity().GetColor();
	OutRecord.TextColor = IsEnabledInHierarchy() ? Color : FWidgetPaintRecord::Disabled(Color);
}

FString SRichTextBlock::StripMarkup(const FString& Text)
{
	FString Out;
	Out.Reserve(Text.Len());
	for (int32 Index = 0; Index < Text.Len(); ++Index)
	{
		if (Text[Index] == TEXT('<'))
		{
			const int32 Close = Text.Find(TEXT(">"), ESearchCase::CaseSensitive, ESearchDir::FromStart, Index);
			// A slash alone between the brackets closes a tag, and a leading letter in a longer
			// one opens it; a bracket followed by a space, or with no closing bracket after it, is
			// kept as text.
			const bool bTag = Close != INDEX_NONE && (Close == Index + 2 ? Text[Index + 1] == TEXT('/') : Index + 1 < Text.Len() && FChar::IsAlpha(Text[Index + 1]));
			if (bTag)
			{
				// The loop's own increment then steps past the closing bracket.
				Index = Close;
				continue;
			}
		}
		Out.AppendChar(Text[Index]);
	}
	return Out;
}
