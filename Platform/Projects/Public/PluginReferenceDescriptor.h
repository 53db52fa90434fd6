// FPluginReferenceDescriptor: one entry of a "Plugins" list in a project or plug-in descriptor,
// which enables (or switches off) another plug-in by name.
#pragma once

#include "CoreMinimal.h"

struct PROJECTS_API FPluginReferenceDescriptor
{
	FString Name;
	bool bEnabled = false;
	bool bOptional = false;
	/** When not empty, the platforms the reference holds on; the others ignore it. */
	TArray<FString> PlatformAllowList;
	TArray<FString> PlatformDenyList;

	/** Whether the reference holds on this platform (Linux). */
	bool IsEnabledForPlatform(const FString& Platform) const;
	/** Reads the entries of a "Plugins" array; entries that are not objects with a name and an "Enabled" switch are skipped. */
	static TArray<FPluginReferenceDescriptor> ReadList(const TArray<TSharedPtr<class FJsonValue>>& Values);
};
