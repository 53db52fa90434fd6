/*
 * Creates modules on demand from initializers registered by name, owns them, and hands out raw
 * pointers that last until the module is unloaded. Registration fills one table; loading runs an
 * initializer, lists the new object and then starts it; shutdown unloads in reverse load order.
 * One recursive lock guards both lists, but the start-up and shutdown callbacks run outside it.
 * Tests can hide a module by name through a separate set with its own lock.
 */
#include "Modules/ModuleManager.h"

#include <memory>
#include <mutex>
#include <vector>
#include "Containers/Map.h"
#include "Containers/Set.h"
#include "Testing/ModuleTesting.h"

struct FModuleManager::FImpl
{
	struct FLoaded
	{
		FName Name;
		std::unique_ptr<IModuleInterface> Module;
	};

	// Recursive because LoadModuleWithFailureReason calls GetModule, which locks again on the same
	// thread.
	mutable std::recursive_mutex Mutex;
	TMap<FString, FInitializer> Initializers;
	std::vector<FLoaded> Loaded; // in load order
};

namespace Tesku::Private::ModuleManager
{
	/** Modules a test switched off, under their own lock. */
	struct FUnavailable
	{
		// Can be taken while the manager's lock is held, so code holding this one must not call
		// into the manager, or two threads could wait on each other.
		std::mutex Mutex;
		TSet<FString> Names;
	};

	FUnavailable& Unavailable()
	{
		static FUnavailable State;
		return State;
	}

	bool IsUnavailable(const FString& Name)
	{
		FUnavailable& State = Unavailable();
		std::lock_guard Lock(State.Mutex);
		return State.Names.Contains(Name);
	}
}

// Registrations arrive from static initialisers of every module library, possibly before the
// manager is otherwise used, so its state is a function-local static created on first use.
FModuleManager& FModuleManager::Get()
{
	static FModuleManager Manager;
	return Manager;
}

FModuleManager::FImpl& FModuleManager::Impl() const
{
	static FImpl State;
	return State;
}

void FModuleManager::RegisterStaticModule(const TCHAR* ModuleName, FInitializer Initializer)
{
	FImpl& State = Get().Impl();
	std::lock_guard Lock(State.Mutex);
	State.Initializers.Add(FString(ModuleName), MoveTemp(Initializer));
}

IModuleInterface* FModuleManager::LoadModule(const FName ModuleName)
{
	EModuleLoadResult Ignored;
	return LoadModuleWithFailureReason(ModuleName, Ignored);
}

IModuleInterface& FModuleManager::LoadModuleChecked(const FName ModuleName)
{
	IModuleInterface* Module = LoadModule(ModuleName);
	checkf(Module, TEXT("Module %s is not linked into this program"), *ModuleName.ToString());
	return *Module;
}

IModuleInterface* FModuleManager::LoadModuleWithFailureReason(const FName ModuleName, EModuleLoadResult& OutFailureReason)
{
	FImpl& State = Impl();
	std::unique_lock Lock(State.Mutex);
	// Comes before the search of the loaded list, so a module switched off reports FileNotFound
	// even if it is already loaded.
	if (Tesku::Private::ModuleManager::IsUnavailable(ModuleName.ToString()))
	{
		OutFailureReason = EModuleLoadResult::FileNotFound;
		return nullptr;
	}
	if (IModuleInterface* Existing = GetModule(ModuleName))
	{
		OutFailureReason = EModuleLoadResult::Success;
		return Existing;
	}
	const FInitializer* Initializer = State.Initializers.Find(ModuleName.ToString());
	if (!Initializer || !*Initializer)
	{
		OutFailureReason = EModuleLoadResult::FileNotFound;
		return nullptr;
	}
	IModuleInterface* Module = (*Initializer)();
	// Listed before start-up, so a module that is asked for again while it starts, perhaps by one
	// it loads, gives this object instead of a second one.
	State.Loaded.push_back({ModuleName, std::unique_ptr<IModuleInterface>(Module)});
	// Start-up may load other modules or start threads that look modules up: run it unlocked.
	Lock.unlock();
	Module->StartupModule();
	Module->PostLoadCallback();
	OutFailureReason = EModuleLoadResult::Success;
	return Module;
}

IModuleInterface* FModuleManager::GetModule(const FName ModuleName) const
{
	FImpl& State = Impl();
	std::lock_guard Lock(State.Mutex);
	if (Tesku::Private::ModuleManager::IsUnavailable(ModuleName.ToString())) { return nullptr; }
	for (const FImpl::FLoaded& Entry : State.Loaded)
	{
		if (Entry.Name == ModuleName) { return Entry.Module.get(); }
	}
	return nullptr;
}

bool FModuleManager::IsModuleLoaded(const FName ModuleName) const
{
	return GetModule(ModuleName) != nullptr;
}

bool FModuleManager::ModuleExists(const TCHAR* ModuleName) const
{
	FImpl& State = Impl();
	std::lock_guard Lock(State.Mutex);
	return State.Initializers.Contains(FString(ModuleName)) && !Tesku::Private::ModuleManager::IsUnavailable(FString(ModuleName));
}

void UE::Testing::SetModuleUnavailable(FName ModuleName, bool bUnavailable)
{
	Tesku::Private::ModuleManager::FUnavailable& State = Tesku::Private::ModuleManager::Unavailable();
	std::lock_guard Lock(State.Mutex);
	// This only hides the name: a loaded module is neither shut down nor removed, and lookups find
	// it again once it is switched back on.
	if (bUnavailable) { State.Names.Add(ModuleName.ToString()); }
	else { State.Names.Remove(ModuleName.ToString()); }
}

bool FModuleManager::UnloadModule(const FName ModuleName, bool bIsShutdown)
{
	FImpl& State = Impl();
	std::unique_ptr<IModuleInterface> Module;
	{
		// The entry leaves the list under the lock and the callbacks run after it, so GetModule no
		// longer finds the module while it shuts down. The object itself is destroyed on return,
		// after ShutdownModule.
		std::lock_guard Lock(State.Mutex);
		for (auto It = State.Loaded.begin(); It != State.Loaded.end(); ++It)
		{
			if (It->Name == ModuleName)
			{
				Module = std::move(It->Module);
				State.Loaded.erase(It);
				break;
			}
		}
	}
	if (!Module) { return false; }
	Module->PreUnloadCallback();
	Module->ShutdownModule();
	return true;
}

void FModuleManager::UnloadModulesAtShutdown()
{
	FImpl& State = Impl();
	for (;;)
	{
		// The last entry is read afresh each round, so a module loaded during another's shutdown
		// is unloaded too. With A, B and C loaded in that order, C goes first.
		FName Last;
		{
			std::lock_guard Lock(State.Mutex);
			if (State.Loaded.empty()) { return; }
			Last = State.Loaded.back().Name;
		}
		UnloadModule(Last, true);
	}
}

void FModuleManager::FindModules(const TCHAR* WildcardWithoutExtension, TArray<FName>& OutModules) const
{
	FImpl& State = Impl();
	std::lock_guard Lock(State.Mutex);
	// Only a trailing "*" is a wildcard: "Net*" matches by prefix, "Net" the whole name. Matches
	// are registered modules, loaded or not, and are added to what OutModules already holds.
	const FString Pattern(WildcardWithoutExtension);
	const bool bPrefix = Pattern.EndsWith(TEXT("*"));
	const FString Stem = bPrefix ? Pattern.LeftChop(1) : Pattern;
	for (const auto& Pair : State.Initializers)
	{
		if (bPrefix ? Pair.Key.StartsWith(Stem) : Pair.Key == Stem) { OutModules.Add(FName(*Pair.Key)); }
	}
}

int32 FModuleManager::GetModuleCount() const
{
	FImpl& State = Impl();
	std::lock_guard Lock(State.Mutex);
	return (int32)State.Loaded.size();
}
