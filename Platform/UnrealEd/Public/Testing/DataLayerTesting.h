// Knobs of the Data Layer editor for tests: creation that fails, and the layers an actor is in.
#pragma once

#include "CoreMinimal.h"

class AActor;
class UDataLayerInstance;

namespace UE::Testing
{
	/** While set, CreateDataLayerInstance makes nothing and answers null. */
	UNREALED_API void SetDataLayerCreationFails(bool bFails);
	/** The Data Layer instances of the actor's level that hold it, in creation order. */
	UNREALED_API TArray<UDataLayerInstance*> DataLayersOfActor(const AActor* Actor);
}
