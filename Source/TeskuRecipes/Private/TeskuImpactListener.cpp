#include "TeskuImpactListener.h"

#include "TeskuImpactTypes.h"
#include "Templates/Casts.h"

IMPLEMENT_CLASS(UTeskuImpactListener)

void ITeskuImpactListener::OnTeskuImpact(const FTeskuImpactEvent& Event)
{
	OnTeskuImpact_Implementation(Event);
}

void ITeskuImpactListener::Execute_OnTeskuImpact(UObject* Object, const FTeskuImpactEvent& Event)
{
	// Without a Blueprint machine the native implementation is the only one there is.
	if (ITeskuImpactListener* Listener = Cast<ITeskuImpactListener>(Object)) { Listener->OnTeskuImpact_Implementation(Event); }
}
