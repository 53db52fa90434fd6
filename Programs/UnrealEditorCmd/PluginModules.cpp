/*
 * Starts the plug-in's modules in the order of their loading phases and stops them in reverse. A
 * caller may load all at once or split the work around the engine's boot. The loader answers the
 * names that really started, and that list, in its order, is what the unloader needs.
 */
#include "PluginModules.h"

#include "Interfaces/IPluginManager.h"
#include "Modules/ModuleManager.h"

namespace UnrealEditorCmd
{
	namespace
	{
		// The index of PostEngineInit in the table below; the two must change together.
		constexpr int32 PostEngineInitPhase = 8;

		int32 PhaseOrder(const FString& Phase)
		{
			static const TCHAR* const Phases[] = {
				TEXT("EarliestPossible"), TEXT("PostConfigInit"), TEXT("PostSplashScreen"), TEXT("PreEarlyLoadingScreen"),
				TEXT("PreLoadingScreen"), TEXT("PreDefault"), TEXT("Default"), TEXT("PostDefault"), TEXT("PostEngineInit"),
			};
			for (int32 Index = 0; Index < (int32)UE_ARRAY_COUNT(Phases); ++Index)
			{
				if (Phase == Phases[Index]) { return Index; }
			}
			// An unknown phase name ends up here as well.
			return 6; // an unset phase is Default
		}
	}

	TArray<FName> LoadPluginModules(EPluginPhases Phases)
	{
		TArray<FName> Loaded;
		const TSharedPtr<IPlugin> Plugin = IPluginManager::Get().FindPlugin(TEXT("Tesku"));
		if (!Plugin.IsValid())
		{
			UE_LOG(LogCore, Warning, TEXT("The Tesku plug-in was not found; no plug-in module is loaded."));
			return Loaded;
		}
		// Sorts a copy, leaving the plug-in's descriptor as it was.
		TArray<FModuleDescriptor> Modules = Plugin->GetDescriptor().Modules;
		// A stable sort keeps the descriptor's order within a phase: Default, PostConfigInit,
		// Default becomes 1, 6, 6 with the two Default modules unswapped.
		Modules.StableSort([](const FModuleDescriptor& A, const FModuleDescriptor& B) { return PhaseOrder(A.LoadingPhase) < PhaseOrder(B.LoadingPhase); });
		for (const FModuleDescriptor& Module : Modules)
		{
			const bool bAfterEngine = PhaseOrder(Module.LoadingPhase) >= PostEngineInitPhase;
			// BeforeEngine takes phases 0 to 7 and AfterEngine takes 8, so two calls cover each
			// module once; All skips none.
			if ((Phases == EPluginPhases::BeforeEngine && bAfterEngine) || (Phases == EPluginPhases::AfterEngine && !bAfterEngine)) { continue; }
			if (!FModuleManager::Get().ModuleExists(*Module.Name.ToString()))
			{
				UE_LOG(LogCore, Warning, TEXT("Module %s is not part of this program."), *Module.Name.ToString());
				continue;
			}
			if (FModuleManager::Get().LoadModule(Module.Name))
			{
				UE_LOG(LogCore, Log, TEXT("Started module %s (%s)"), *Module.Name.ToString(), *Module.LoadingPhase);
				// Modules that are absent or fail to load stay out of the list, so they are never
				// unloaded.
				Loaded.Add(Module.Name);
			}
		}
		return Loaded;
	}

	void UnloadPluginModules(const TArray<FName>& Loaded)
	{
		// Goes backwards so that a module stops before those it may depend on.
		for (int32 Index = Loaded.Num() - 1; Index >= 0; --Index)
		{
			UE_LOG(LogCore, Log, TEXT("Shutting down module %s"), *Loaded[Index].ToString());
			FModuleManager::Get().UnloadModule(Loaded[Index], true);
		}
	}
}
