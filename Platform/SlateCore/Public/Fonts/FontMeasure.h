// FSlateFontMeasure: the size of a text in a font, from the advance widths and line height of a real
// font file read once per size with FreeType. Nothing is drawn.
#pragma once

#include "CoreMinimal.h"
#include "Fonts/SlateFontInfo.h"

class SLATECORE_API FSlateFontMeasure
{
public:
	static FSlateFontMeasure& Get();

	/** The size of the text on one line per line break, in Slate units at the given scale. */
	FVector2D Measure(const FString& Text, const FSlateFontInfo& Font, float Scale = 1.0f) const;
	/** The same, with lines wrapped at word boundaries to fit WrapWidth (unwrapped when not above 0). */
	FVector2D MeasureWrapped(const FString& Text, const FSlateFontInfo& Font, float WrapWidth, float Scale = 1.0f) const;
	/** The lines the text wraps into at WrapWidth. */
	TArray<FString> WrapLines(const FString& Text, const FSlateFontInfo& Font, float WrapWidth, float Scale = 1.0f) const;
	/** The height of one line. */
	float GetMaxCharacterHeight(const FSlateFontInfo& Font, float Scale = 1.0f) const;
	/** The advance of one character, in Slate units. */
	float GetCharacterAdvance(TCHAR Character, const FSlateFontInfo& Font, float Scale = 1.0f) const;

	/** The font file a typeface is measured with ("" when none was found). */
	FString GetFontFile(const FSlateFontInfo& Font) const;
	/** The family name of the measuring font, as a web page names it. */
	FString GetFontFamilyName() const;

	~FSlateFontMeasure();

private:
	FSlateFontMeasure();
	struct FImpl;
	FImpl* Impl;
};
