// IPluginManager and IPlugin: the plug-ins found from their descriptors.
#pragma once

#include "CoreMinimal.h"
#include "PluginDescriptor.h"

class IPlugin
{
public:
	virtual ~IPlugin() = default;
	virtual const FString& GetName() const = 0;
	virtual const FString& GetFriendlyName() const = 0;
	virtual FString GetDescriptorFileName() const = 0;
	/** The folder that holds the descriptor, without a trailing slash. */
	virtual FString GetBaseDir() const = 0;
	virtual FString GetContentDir() const = 0;
	/** The content mount point, "/<Name>/". */
	virtual FString GetMountedAssetPath() const = 0;
	virtual bool IsEnabled() const = 0;
	virtual bool CanContainContent() const = 0;
	virtual const FPluginDescriptor& GetDescriptor() const = 0;
};

class PROJECTS_API IPluginManager
{
public:
	virtual ~IPluginManager() = default;
	static IPluginManager& Get();

	/** The plug-in of that name, searching the folders once on first use. */
	virtual TSharedPtr<IPlugin> FindPlugin(const FString& Name) = 0;
	virtual TArray<TSharedRef<IPlugin>> GetDiscoveredPlugins() = 0;
	virtual TArray<TSharedRef<IPlugin>> GetEnabledPlugins() = 0;
	/** Adds a folder searched (recursively) for descriptors; a new folder means a new search. */
	virtual bool AddPluginSearchPath(const FString& ExtraDiscoveryPath, bool bRefresh = true) = 0;
	virtual void RefreshPluginsList() = 0;
};
