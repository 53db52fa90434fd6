// Test seams of the editor's map functions.
#pragma once

#include "CoreMinimal.h"

namespace UE::Testing
{
	/** The next NewBlankMap or NewMapFromTemplate makes nothing and answers null (the open map stays). */
	UNREALED_API void FailNextNewMap();
}
