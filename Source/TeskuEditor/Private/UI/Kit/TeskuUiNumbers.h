// Numbers as the panels show them: in the engine's number formatting (the user's culture, digits
// grouped, never an exponent).
#pragma once

#include "CoreMinimal.h"

namespace TeskuUi
{
	/** The value with MinFractional to MaxFractional digits after the point, grouped. */
	TESKUEDITOR_API FString Number(double Value, int32 MinFractional = 0, int32 MaxFractional = 0);
	/** The value rounded to Digits significant digits (whole numbers keep all their digits), grouped. */
	TESKUEDITOR_API FString Significant(double Value, int32 Digits);
}
