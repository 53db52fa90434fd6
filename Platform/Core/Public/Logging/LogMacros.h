// UE_LOG and the log-category declarations, as the engine spells them.
//   DECLARE_LOG_CATEGORY_EXTERN(LogTesku, Log, All);   in a header
//   DEFINE_LOG_CATEGORY(LogTesku);                      in one source file
//   UE_LOG(LogTesku, Warning, TEXT("Job %s failed"), *Id);
// A line hidden by the category's verbosity costs one comparison: its arguments are not formatted.
#pragma once

#include <type_traits>
#include "HAL/Platform.h"
#include "Containers/UnrealString.h"
#include "Logging/LogCategory.h"
#include "Logging/LogVerbosity.h"

namespace UE::Logging::Private
{
	/** Writes a formatted line to GLog. */
	CORE_API void WriteLogLine(const FLogCategoryBase& Category, ELogVerbosity::Type Verbosity, const FString& Message);
	/** Writes the line, flushes every device and stops the process. */
	[[noreturn]] CORE_API void WriteFatalLogLine(const FLogCategoryBase& Category, const char* File, int32 Line, const FString& Message);
}

#define DECLARE_LOG_CATEGORY_EXTERN(CategoryName, DefaultVerbosity, CompileTimeVerbosity) \
	extern struct FLogCategory##CategoryName : public FLogCategory<ELogVerbosity::DefaultVerbosity, ELogVerbosity::CompileTimeVerbosity> \
	{ \
		FORCEINLINE FLogCategory##CategoryName() : FLogCategory(TEXT(#CategoryName)) {} \
	} CategoryName;

#define DEFINE_LOG_CATEGORY(CategoryName) FLogCategory##CategoryName CategoryName;

#define DEFINE_LOG_CATEGORY_STATIC(CategoryName, DefaultVerbosity, CompileTimeVerbosity) \
	static struct FLogCategory##CategoryName : public FLogCategory<ELogVerbosity::DefaultVerbosity, ELogVerbosity::CompileTimeVerbosity> \
	{ \
		FORCEINLINE FLogCategory##CategoryName() : FLogCategory(TEXT(#CategoryName)) {} \
	} CategoryName;

/** Inside a class declaration; DEFINE_LOG_CATEGORY_CLASS(Class, CategoryName) in one source file. */
#define DECLARE_LOG_CATEGORY_CLASS(CategoryName, DefaultVerbosity, CompileTimeVerbosity) \
	static struct FLogCategory##CategoryName : public FLogCategory<ELogVerbosity::DefaultVerbosity, ELogVerbosity::CompileTimeVerbosity> \
	{ \
		FORCEINLINE FLogCategory##CategoryName() : FLogCategory(TEXT(#CategoryName)) {} \
	} CategoryName;

#define DEFINE_LOG_CATEGORY_CLASS(Class, CategoryName) Class::FLogCategory##CategoryName Class::CategoryName;

#define UE_PRIVATE_LOG_CATEGORY_TYPE(CategoryName) std::remove_cv_t<std::remove_reference_t<decltype(CategoryName)>>
#define UE_PRIVATE_LOG_COMPILED_IN(CategoryName, Verbosity) \
	((ELogVerbosity::Verbosity & ELogVerbosity::VerbosityMask) <= UE_PRIVATE_LOG_CATEGORY_TYPE(CategoryName)::CompileTimeVerbosity)

#define UE_LOG(CategoryName, Verbosity, Format, ...) \
	do \
	{ \
		if constexpr ((ELogVerbosity::Verbosity & ELogVerbosity::VerbosityMask) == ELogVerbosity::Fatal) \
		{ \
			::UE::Logging::Private::WriteFatalLogLine(CategoryName, __FILE__, __LINE__, FString::Printf(Format, ##__VA_ARGS__)); \
		} \
		else if constexpr (UE_PRIVATE_LOG_COMPILED_IN(CategoryName, Verbosity)) \
		{ \
			if (!CategoryName.IsSuppressed(ELogVerbosity::Verbosity)) \
			{ \
				::UE::Logging::Private::WriteLogLine(CategoryName, ELogVerbosity::Verbosity, FString::Printf(Format, ##__VA_ARGS__)); \
			} \
		} \
	} while (false)

#define UE_CLOG(Condition, CategoryName, Verbosity, Format, ...) \
	do \
	{ \
		if (Condition) { UE_LOG(CategoryName, Verbosity, Format, ##__VA_ARGS__); } \
	} while (false)

/** True when a line of this verbosity would be written now. */
#define UE_LOG_ACTIVE(CategoryName, Verbosity) \
	(UE_PRIVATE_LOG_COMPILED_IN(CategoryName, Verbosity) && !CategoryName.IsSuppressed(ELogVerbosity::Verbosity))

#define UE_GET_LOG_VERBOSITY(CategoryName) CategoryName.GetVerbosity()
#define UE_SET_LOG_VERBOSITY(CategoryName, Verbosity) CategoryName.SetVerbosity(ELogVerbosity::Verbosity)

/** The engine's catch-all category. */
CORE_API DECLARE_LOG_CATEGORY_EXTERN(LogTemp, Log, All);
CORE_API DECLARE_LOG_CATEGORY_EXTERN(LogCore, Log, All);
