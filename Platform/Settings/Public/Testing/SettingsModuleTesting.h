// For tests: the settings sections registered and the viewer openings asked for.
#pragma once

#include "CoreMinimal.h"

struct FSettingsViewerRequest
{
	FName ContainerName;
	FName CategoryName;
	FName SectionName;
	/** Whether such a section was registered when it was asked for. */
	bool bSectionRegistered = false;
};

class SETTINGS_API FSettingsModuleTesting
{
public:
	static TArray<FSettingsViewerRequest> GetViewerRequests();
	/** "Container/Category/Section" of every registered section, in registration order. */
	static TArray<FString> GetRegisteredSections();
	static void Reset();
};
