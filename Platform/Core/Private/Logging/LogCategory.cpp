/*
 * Keeps the process-wide list of live log categories and the verbosity commands that were given
 * for them by name. Each category adds itself on construction and removes itself on destruction,
 * while commands set verbosity on the matching categories and are remembered for later ones. One
 * recursive mutex guards both the list and the remembered commands. The verbosity value is atomic
 * and is stored without needing that mutex.
 */
#include "Logging/LogCategory.h"

#include <algorithm>
#include <mutex>
#include <vector>
#include "Containers/Map.h"
#include "Containers/UnrealString.h"

namespace
{
	// Categories by address, and verbosity commands remembered for categories that load later.
	struct FCategoryRegistry
	{
		std::recursive_mutex Mutex;
		std::vector<FLogCategoryBase*> Categories;
		TMap<FName, ELogVerbosity::Type> Pending;
	};

	FCategoryRegistry& Registry()
	{
		// Allocated once and never deleted, so categories with static lifetime can still
		// unregister while other statics are being destroyed.
		static FCategoryRegistry* Instance = new FCategoryRegistry();
		return *Instance;
	}
}

FLogCategoryBase::FLogCategoryBase(const TCHAR* InCategoryName, ELogVerbosity::Type InDefaultVerbosity, ELogVerbosity::Type InCompileTimeVerbosity)
	: Verbosity((uint8)(InDefaultVerbosity & ELogVerbosity::VerbosityMask))
	, DefaultVerbosity(InDefaultVerbosity)
	, CompileTimeVerbosity(InCompileTimeVerbosity)
	, CategoryName(InCategoryName)
{
	SetVerbosity(InDefaultVerbosity);
	FCategoryRegistry& R = Registry();
	std::lock_guard<std::recursive_mutex> Lock(R.Mutex);
	R.Categories.push_back(this);
	// Lookup and registration share one lock, so a concurrent ApplyLogCommands either finds this
	// category in the list or has already left its entry in Pending.
	if (const ELogVerbosity::Type* Requested = R.Pending.Find(CategoryName)) { SetVerbosity(*Requested); }
}

FLogCategoryBase::~FLogCategoryBase()
{
	FCategoryRegistry& R = Registry();
	std::lock_guard<std::recursive_mutex> Lock(R.Mutex);
	R.Categories.erase(std::remove(R.Categories.begin(), R.Categories.end(), this), R.Categories.end());
}

void FLogCategoryBase::SetVerbosity(ELogVerbosity::Type NewVerbosity)
{
	// The mask drops flag bits before the level is capped: a category compiled at Warning and
	// asked for Verbose stores Warning.
	const uint8 Requested = NewVerbosity & ELogVerbosity::VerbosityMask;
	Verbosity.store(Requested < CompileTimeVerbosity ? Requested : (uint8)CompileTimeVerbosity, std::memory_order_relaxed);
}

namespace UE::Logging
{
	// Visitor runs under the lock. It may call FindLogCategory on the same thread, but must not
	// create or destroy categories, which would change the vector during the loop.
	void ForEachLogCategory(void (*Visitor)(FLogCategoryBase&, void*), void* Context)
	{
		FCategoryRegistry& R = Registry();
		std::lock_guard<std::recursive_mutex> Lock(R.Mutex);
		for (FLogCategoryBase* Category : R.Categories) { Visitor(*Category, Context); }
	}

	FLogCategoryBase* FindLogCategory(const FName& Name)
	{
		FCategoryRegistry& R = Registry();
		std::lock_guard<std::recursive_mutex> Lock(R.Mutex);
		for (FLogCategoryBase* Category : R.Categories)
		{
			if (Category->GetCategoryName() == Name) { return Category; }
		}
		return nullptr;
	}

	void ApplyLogCommands(const TCHAR* Commands)
	{
		TArray<FString> Entries;
		FString(Commands ? Commands : TEXT("")).ParseIntoArray(Entries, TEXT(","), true);
		FCategoryRegistry& R = Registry();
		std::lock_guard<std::recursive_mutex> Lock(R.Mutex);
		for (const FString& Entry : Entries)
		{
			TArray<FString> Words;
			Entry.ParseIntoArrayWS(Words);
			if (Words.Num() != 2) { continue; }
			const FName Name(*Words[0]);
			const ELogVerbosity::Type Verbosity = ParseLogVerbosityFromString(Words[1]);
			// An unknown word is ignored rather than read as "no logging".
			if (Verbosity == ELogVerbosity::NoLogging && !(Words[1] == TEXT("Off") || Words[1] == TEXT("None") || Words[1] == TEXT("NoLogging"))) { continue; }
			// Entries stay after use, so every later category of this name gets them; a repeated
			// name keeps its last verbosity.
			R.Pending.Add(Name, Verbosity);
			for (FLogCategoryBase* Category : R.Categories)
			{
				if (Category->GetCategoryName() == Name) { Category->SetVerbosity(Verbosity); }
			}
		}
	}
}
