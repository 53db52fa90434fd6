/*
 * Finds the scripting module by its name in the module manager: a loaded one is returned at once,
 * and loading is tried only when the name is known.
 */
#include "IPythonScriptPlugin.h"

#include "Modules/ModuleManager.h"

IPythonScriptPlugin* IPythonScriptPlugin::Get()
{
	static const FName ModuleName(TEXT("PythonScriptPlugin"));
	FModuleManager& Modules = FModuleManager::Get();
	if (IModuleInterface* Loaded = Modules.GetModule(ModuleName)) { return static_cast<IPythonScriptPlugin*>(Loaded); }
	// Absent unless something registered a module of the name.
	if (!Modules.ModuleExists(TEXT("PythonScriptPlugin"))) { return nullptr; }
	return static_cast<IPythonScriptPlugin*>(Modules.LoadModule(ModuleName));
}
