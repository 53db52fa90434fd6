#include "Commandlets.h"

#include "Interfaces/IPluginManager.h"
#include "Misc/EngineVersion.h"
#include "Modules/ModuleManager.h"

namespace UnrealEditorCmd
{
	namespace
	{
		// Proves the path from the command line through the loaded modules: prints what runs.
		int32 VersionMain(const FString& Params)
		{
			const TSharedPtr<IPlugin> Plugin = IPluginManager::Get().FindPlugin(TEXT("Tesku"));
			UE_LOG(LogCore, Display, TEXT("Engine %s"), *FEngineVersion::Current().ToString());
			if (!Plugin.IsValid())
			{
				UE_LOG(LogCore, Error, TEXT("The Tesku plug-in was not found."));
				return 1;
			}
			UE_LOG(LogCore, Display, TEXT("%s %s at %s"), *Plugin->GetFriendlyName(), *Plugin->GetDescriptor().VersionName, *Plugin->GetBaseDir());
			for (const FModuleDescriptor& Module : Plugin->GetDescriptor().Modules)
			{
				UE_LOG(LogCore, Display, TEXT("  %s (%s, %s): %s"), *Module.Name.ToString(), *Module.Type, *Module.LoadingPhase,
					FModuleManager::Get().IsModuleLoaded(Module.Name) ? TEXT("loaded") : TEXT("not loaded"));
			}
			return 0;
		}

		struct FEntry
		{
			const TCHAR* Name;
			int32 (*Main)(const FString&);
		};

		const FEntry GBuiltIn[] = {
			{TEXT("Version"), &VersionMain},
		};
	}

	FCommandletMain FindCommandlet(const FString& Name)
	{
		FString Wanted = Name;
		Wanted.RemoveFromEnd(TEXT("Commandlet"));
		for (const FEntry& Entry : GBuiltIn)
		{
			if (Wanted == Entry.Name) { return Entry.Main; }
		}
		return nullptr;
	}

	TArray<FString> ListCommandlets()
	{
		TArray<FString> Names;
		for (const FEntry& Entry : GBuiltIn) { Names.Add(Entry.Name); }
		return Names;
	}
}
