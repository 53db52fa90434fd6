// FSlateColor: a colour given outright, or a role (the foreground, the subdued foreground) that the
// widget's style fills in.
#pragma once

#include "CoreMinimal.h"

enum class ESlateColorStylingMode : uint8 { Specified, UseColor_Foreground, UseColor_Foreground_Subdued };

struct SLATECORE_API FSlateColor
{
	FSlateColor() : Color(FLinearColor::White), Mode(ESlateColorStylingMode::UseColor_Foreground) {}
	FSlateColor(const FLinearColor& InColor) : Color(InColor), Mode(ESlateColorStylingMode::Specified) {}
	FSlateColor(const FColor& InColor) : Color(FLinearColor(InColor)), Mode(ESlateColorStylingMode::Specified) {}

	static FSlateColor UseForeground() { return FSlateColor(ESlateColorStylingMode::UseColor_Foreground); }
	static FSlateColor UseSubduedForeground() { return FSlateColor(ESlateColorStylingMode::UseColor_Foreground_Subdued); }

	bool IsColorSpecified() const { return Mode == ESlateColorStylingMode::Specified; }
	ESlateColorStylingMode GetColorUseRule() const { return Mode; }
	/** The colour itself; a role resolves to the default foreground (white, or grey when subdued). */
	FLinearColor GetSpecifiedColor() const { return Color; }
	FLinearColor GetColor() const;

	bool operator==(const FSlateColor& Other) const { return Mode == Other.Mode && (Mode != ESlateColorStylingMode::Specified || Color == Other.Color); }
	bool operator!=(const FSlateColor& Other) const { return !(*this == Other); }

private:
	explicit FSlateColor(ESlateColorStylingMode InMode) : Color(FLinearColor::White), Mode(InMode) {}
	FLinearColor Color;
	ESlateColorStylingMode Mode;
};
