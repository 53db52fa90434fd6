// FPluginDescriptor: what a .uplugin file says about a plug-in.
#pragma once

#include "CoreMinimal.h"
#include "PluginReferenceDescriptor.h"

struct FModuleDescriptor
{
	FName Name;
	FString Type;
	FString LoadingPhase;
};

struct PROJECTS_API FPluginDescriptor
{
	int32 FileVersion = 0;
	int32 Version = 0;
	FString VersionName;
	FString FriendlyName;
	FString Description;
	FString Category;
	FString CreatedBy;
	FString EngineVersion;
	bool bCanContainContent = false;
	bool bIsBetaVersion = false;
	TArray<FModuleDescriptor> Modules;
	/** The other plug-ins this one enables (its "Plugins" list). */
	TArray<FPluginReferenceDescriptor> Plugins;

	/** Reads a descriptor from its JSON text; false with a reason when it is not one. */
	bool Read(const FString& Text, FText* OutFailReason = nullptr);
};
