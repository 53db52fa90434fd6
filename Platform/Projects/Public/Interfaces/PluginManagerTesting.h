// Lets a test make the plug-in manager act as if a plug-in were not installed.
#pragma once

#include "CoreMinimal.h"

class PROJECTS_API FPluginManagerTesting
{
public:
	/** While hidden, FindPlugin answers null for that name (the other queries are unchanged). */
	static void SetHidden(const FString& Name, bool bHidden);
};
