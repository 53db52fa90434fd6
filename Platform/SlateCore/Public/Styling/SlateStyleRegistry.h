// FSlateStyleRegistry: the style sets by name, so that icons and menus can name a set.
#pragma once

#include "CoreMinimal.h"

class ISlateStyle;

class SLATECORE_API FSlateStyleRegistry
{
public:
	/** Registering a second set under a taken name is refused (false). */
	static bool RegisterSlateStyle(const ISlateStyle& InSlateStyle);
	static void UnRegisterSlateStyle(const ISlateStyle& InSlateStyle);
	static void UnRegisterSlateStyle(const FName StyleSetName);
	static const ISlateStyle* FindSlateStyle(const FName& InSlateStyleName);
	/** The names of the registered sets, in the order they were registered. */
	static TArray<FName> GetSlateStyleNames();
};
