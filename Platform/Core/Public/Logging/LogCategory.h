// Log categories: a name and a runtime verbosity that hides the less important lines cheaply.
#pragma once

#include <atomic>
#include "HAL/Platform.h"
#include "Logging/LogVerbosity.h"
#include "UObject/NameTypes.h"

/** The part of a category that does not depend on its compile-time limits. */
struct CORE_API FLogCategoryBase
{
	FLogCategoryBase(const TCHAR* CategoryName, ELogVerbosity::Type InDefaultVerbosity, ELogVerbosity::Type InCompileTimeVerbosity);
	~FLogCategoryBase();
	FLogCategoryBase(const FLogCategoryBase&) = delete;
	FLogCategoryBase& operator=(const FLogCategoryBase&) = delete;

	/** True when a line of this verbosity would not be written. */
	FORCEINLINE bool IsSuppressed(ELogVerbosity::Type VerbosityLevel) const
	{
		return (VerbosityLevel & ELogVerbosity::VerbosityMask) > Verbosity.load(std::memory_order_relaxed);
	}
	ELogVerbosity::Type GetVerbosity() const { return (ELogVerbosity::Type)Verbosity.load(std::memory_order_relaxed); }
	/** Sets the runtime verbosity, never above the compile-time limit. */
	void SetVerbosity(ELogVerbosity::Type NewVerbosity);
	ELogVerbosity::Type GetDefaultVerbosity() const { return DefaultVerbosity; }
	ELogVerbosity::Type GetCompileTimeVerbosity() const { return CompileTimeVerbosity; }
	/** Back to the verbosity the category was declared with. */
	void ResetToDefault() { SetVerbosity(DefaultVerbosity); }
	const FName& GetCategoryName() const { return CategoryName; }

private:
	std::atomic<uint8> Verbosity;
	ELogVerbosity::Type DefaultVerbosity;
	ELogVerbosity::Type CompileTimeVerbosity;
	FName CategoryName;
};

template <ELogVerbosity::Type InDefaultVerbosity, ELogVerbosity::Type InCompileTimeVerbosity>
struct FLogCategory : public FLogCategoryBase
{
	static constexpr ELogVerbosity::Type CompileTimeVerbosity = InCompileTimeVerbosity;
	static_assert((InDefaultVerbosity & ELogVerbosity::VerbosityMask) < ELogVerbosity::NumVerbosity, "Bogus default verbosity.");
	static_assert(InCompileTimeVerbosity < ELogVerbosity::NumVerbosity, "Bogus compile-time verbosity.");

	FORCEINLINE explicit FLogCategory(const TCHAR* CategoryName)
		: FLogCategoryBase(CategoryName, InDefaultVerbosity, InCompileTimeVerbosity) {}
};

namespace UE::Logging
{
	/** Every category that exists now, in no particular order (for verbosity commands). */
	CORE_API void ForEachLogCategory(void (*Visitor)(FLogCategoryBase&, void*), void* Context);
	/** The category with this name, or null. */
	CORE_API FLogCategoryBase* FindLogCategory(const FName& Name);
	/** Applies "-LogCmds=\"LogTesku Verbose, LogFoo off\"" style commands to the named categories. */
	CORE_API void ApplyLogCommands(const TCHAR* Commands);
}
