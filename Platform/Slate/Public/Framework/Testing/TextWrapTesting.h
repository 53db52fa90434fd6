// Test seam of text layout: every text block and multi-line text box wraps at one width, as the
// narrowest wrapping a panel must survive. Zero switches it off.
#pragma once

#include "CoreMinimal.h"

namespace UE::Testing
{
	SLATE_API void SetForcedTextWrapWidth(float Width);
	SLATE_API float GetForcedTextWrapWidth();
}
