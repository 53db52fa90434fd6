// Numbers of float members as agents should read them: 0.7 rather than 0.699999988079071.
#pragma once

#include "CoreMinimal.h"

namespace TeskuJsonNumbers
{
	/** The double with the fewest decimal digits that reads back as the same float. */
	double FromFloat(float Value);
}
