// IGameplayTagsModule: the runtime module of gameplay tags.
#pragma once

#include "CoreMinimal.h"
#include "Modules/ModuleInterface.h"

class GAMEPLAYTAGS_API IGameplayTagsModule : public IModuleInterface
{
public:
	static IGameplayTagsModule& Get();
	static bool IsAvailable();
	/** The tag of the name, or an empty tag. */
	static struct FGameplayTag RequestGameplayTag(FName InTagName, bool ErrorIfNotFound = true);
};
