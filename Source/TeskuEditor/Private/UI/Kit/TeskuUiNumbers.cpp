/*
 * Turns numbers into text through the engine's culture-aware formatter, Significant choosing the
 * decimals and Number doing the formatting.
 */
#include "UI/Kit/TeskuUiNumbers.h"

#include <cmath>
#include "Internationalization/Text.h"

FString TeskuUi::Number(double Value, int32 MinFractional, int32 MaxFractional)
{
	FNumberFormattingOptions Options;
	// The maximum never drops below the minimum: Number(2.5, 2) gives 2.50.
	Options.SetMinimumFractionalDigits(MinFractional).SetMaximumFractionalDigits(FMath::Max(MinFractional, MaxFractional)).SetRoundingMode(ERoundingMode::HalfFromZero);
	return FText::AsNumber(Value, &Options).ToString();
}

FString TeskuUi::Significant(double Value, int32 Digits)
{
	if (!FMath::IsFinite(Value) || Value == 0.0) { return Number(FMath::IsFinite(Value) ? Value : 0.0); }
	// Digits before the point: 1 for 1 to 9.99, 0 for 0.1 to 0.999, -1 for 0.01 to 0.0999...
	const int32 Whole = (int32)std::floor(std::log10(FMath::Abs(Value))) + 1;
	// 0.01234 to 3 digits: Whole is -1, so 4 decimals, 0.0123.
	return Number(Value, 0, FMath::Max(0, Digits - Whole));
}
