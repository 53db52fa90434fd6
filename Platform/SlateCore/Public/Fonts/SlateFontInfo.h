// FSlateFontInfo: a typeface ("Regular", "Bold", ...) of the default family at a size in points.
#pragma once

#include "CoreMinimal.h"

struct FSlateFontInfo
{
	FSlateFontInfo() = default;
	FSlateFontInfo(FName InTypeface, float InSize) : TypefaceFontName(InTypeface), Size(InSize) {}

	FName TypefaceFontName = FName(TEXT("Regular"));
	/** Points at 96 DPI: one point is 4/3 of a Slate unit. */
	float Size = 10.0f;
	/** Extra space between letters, in thousandths of an em. */
	int32 LetterSpacing = 0;

	bool IsBold() const { return TypefaceFontName.ToString().Contains(TEXT("Bold")); }
	bool IsItalic() const { return TypefaceFontName.ToString().Contains(TEXT("Italic")); }
	bool operator==(const FSlateFontInfo& Other) const
	{
		return TypefaceFontName == Other.TypefaceFontName && Size == Other.Size && LetterSpacing == Other.LetterSpacing;
	}
};
