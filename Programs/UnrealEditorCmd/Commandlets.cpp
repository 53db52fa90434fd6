/*
 * Turns a commandlet name into a function that can be called with the parameter string, and lists
 * the names on offer. A small table of built-in functions is searched first, then the classes
 * known to the object system. Main.cpp looks the name up before it boots the editor and loads the
 * plug-in's modules, so a class must be registered by then; its object is created only when the
 * returned function is called.
 */
#include "Commandlets.h"

#include "Commandlets/Commandlet.h"
#include "Interfaces/IPluginManager.h"
#include "Misc/EngineVersion.h"
#include "Modules/ModuleManager.h"
#include "UObject/Class.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UObjectHash.h"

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
				// A non-zero result becomes the exit code of the program.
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

		// Names stand here without the Commandlet suffix, because the lookup strips it first. An
		// entry here hides a class of the same name.
		const FEntry GBuiltIn[] = {
			{TEXT("Version"), &VersionMain},
		};

		/** A commandlet class registered by a loaded library ("TeskuServe" names UTeskuServeCommandlet). */
		UClass* FindCommandletClass(const FString& Wanted)
		{
			UClass* Class = FindFirstObject<UClass>(*(Wanted + TEXT("Commandlet")));
			// The suffix alone proves nothing: the class must also derive from UCommandlet and be
			// one that can be instantiated.
			if (!Class || !Class->IsChildOf(UCommandlet::StaticClass()) || !Class->CanCreateInstances()) { return nullptr; }
			return Class;
		}
	}

	FCommandletMain FindCommandlet(const FString& Name)
	{
		FString Wanted = Name;
		Wanted.RemoveFromEnd(TEXT("Commandlet"));
		for (const FEntry& Entry : GBuiltIn)
		{
			if (Wanted == Entry.Name) { return Entry.Main; }
		}
		if (UClass* Class = FindCommandletClass(Wanted))
		{
			// Captures only the class, so nothing is constructed for a lookup whose function is
			// never run.
			return [Class](const FString& Params)
			{
				UCommandlet* Commandlet = NewObject<UCommandlet>(nullptr, Class);
				if (!Commandlet) { return 1; }
				// Nothing else references the object, so without the root flag a garbage
				// collection during Main could destroy it.
				Commandlet->AddToRoot();
				const int32 Result = Commandlet->Main(Params);
				Commandlet->RemoveFromRoot();
				return Result;
			};
		}
		// Gives an unset function, which callers must test before calling.
		return nullptr;
	}

	TArray<FString> ListCommandlets()
	{
		TArray<FString> Names;
		for (const FEntry& Entry : GBuiltIn) { Names.Add(Entry.Name); }
		TArray<UClass*> Classes;
		// Finds only classes registered so far, so the list can grow as more modules are loaded.
		GetDerivedClasses(UCommandlet::StaticClass(), Classes);
		for (const UClass* Class : Classes)
		{
			FString Name = Class->GetName();
			Name.RemoveFromEnd(TEXT("Commandlet"));
			if (Class->CanCreateInstances()) { Names.Add(Name); }
		}
		return Names;
	}
}
