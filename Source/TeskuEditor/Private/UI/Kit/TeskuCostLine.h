// TeskuUi::MakeCostLine: the line under a paid action's cost: the balance after it, or how many
// credits are missing with a Top Up button. It reads the cost and the balance whenever it is laid
// out, so it follows both without being told.
#pragma once

#include "CoreMinimal.h"
#include "Templates/Function.h"

class SVerticalBox;

namespace TeskuUi
{
	/**
	 * The line, tagged with IdPrefix; its Top Up button is tagged IdPrefix + ".TopUp". Cost gives the
	 * action's credits now (negative while unknown) and must be cheap: it runs several times a paint.
	 * ActionText names what the credits are for ("retexture"). Game thread.
	 */
	TESKUEDITOR_API TSharedRef<SVerticalBox> MakeCostLine(const FString& IdPrefix, TFunction<int64()> Cost, const FText& ActionText);
}
