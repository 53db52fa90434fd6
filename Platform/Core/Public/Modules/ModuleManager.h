// FModuleManager: creates module objects by name and runs their start-up and shut-down.
// Every module library registers its factory while it loads (IMPLEMENT_MODULE); loading a
// module creates the one object and calls StartupModule, unloading calls ShutdownModule.
#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "Templates/Function.h"
#include "Modules/ModuleInterface.h"
#include "UObject/NameTypes.h"

enum class EModuleLoadResult : uint8
{
	Success,
	FileNotFound,
	FileIncompatible,
	CouldNotBeLoadedByOS,
	FailedToInitialize,
};

class CORE_API FModuleManager
{
public:
	using FInitializer = TFunction<IModuleInterface*()>;

	static FModuleManager& Get();

	/** Loads (creates and starts) the named module; null when no module of that name is linked in. */
	IModuleInterface* LoadModule(const FName ModuleName);
	IModuleInterface& LoadModuleChecked(const FName ModuleName);
	IModuleInterface* LoadModuleWithFailureReason(const FName ModuleName, EModuleLoadResult& OutFailureReason);
	IModuleInterface* GetModule(const FName ModuleName) const;
	bool IsModuleLoaded(const FName ModuleName) const;
	/** Whether a module of that name is linked into the program. */
	bool ModuleExists(const TCHAR* ModuleName) const;
	bool UnloadModule(const FName ModuleName, bool bIsShutdown = false);
	/** Shuts the loaded modules down in the reverse order of their loading. */
	void UnloadModulesAtShutdown();
	void FindModules(const TCHAR* WildcardWithoutExtension, TArray<FName>& OutModules) const;
	int32 GetModuleCount() const;

	template <typename ModuleType>
	static ModuleType& LoadModuleChecked(const FName ModuleName) { return static_cast<ModuleType&>(Get().LoadModuleChecked(ModuleName)); }
	template <typename ModuleType>
	static ModuleType& GetModuleChecked(const FName ModuleName)
	{
		IModuleInterface* Module = Get().GetModule(ModuleName);
		check(Module);
		return static_cast<ModuleType&>(*Module);
	}
	template <typename ModuleType>
	static ModuleType* GetModulePtr(const FName ModuleName) { return static_cast<ModuleType*>(Get().GetModule(ModuleName)); }
	template <typename ModuleType>
	static ModuleType* LoadModulePtr(const FName ModuleName) { return static_cast<ModuleType*>(Get().LoadModule(ModuleName)); }

	/** Called by IMPLEMENT_MODULE while a module library loads. */
	static void RegisterStaticModule(const TCHAR* ModuleName, FInitializer Initializer);

private:
	FModuleManager() = default;
	struct FImpl;
	FImpl& Impl() const;
};

namespace UE::Core::Private
{
	template <typename ModuleType>
	struct TModuleRegistrant
	{
		explicit TModuleRegistrant(const TCHAR* ModuleName)
		{
			FModuleManager::RegisterStaticModule(ModuleName, []() -> IModuleInterface* { return new ModuleType(); });
		}
	};
}

#define IMPLEMENT_MODULE(ModuleImplClass, ModuleName) \
	static ::UE::Core::Private::TModuleRegistrant<ModuleImplClass> PREPROCESSOR_JOIN(GModuleRegistrant_, ModuleName)(TEXT(#ModuleName));
#define IMPLEMENT_GAME_MODULE(ModuleImplClass, ModuleName) IMPLEMENT_MODULE(ModuleImplClass, ModuleName)
#define IMPLEMENT_PRIMARY_GAME_MODULE(ModuleImplClass, ModuleName, GameName) IMPLEMENT_MODULE(ModuleImplClass, ModuleName)
