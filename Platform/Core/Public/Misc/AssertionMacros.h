// check/verify/ensure: programmer errors only. The formatted forms need FString at the use site.
// A failed check stops the process with the
// condition and place; a failed ensure logs once per site and carries on.
#pragma once

#include "HAL/Platform.h"

namespace UE::Core::Private
{
	// Turns a failed condition into a report that carries its source text, file and line. The
	// check and verify families end in CheckFailed, which does not return, while the ensure family
	// yields a bool and lets the caller go on. Message is null for the plain forms, and the
	// formatted forms build it only after a failure.
	[[noreturn]] CORE_API void CheckFailed(const char* Expr, const char* File, int Line, const TCHAR* Message);
	CORE_API bool EnsureFailed(const char* Expr, const char* File, int Line, bool& bFired, const TCHAR* Message);
}

#define check(expr) \
	do { if (UNLIKELY(!(expr))) { ::UE::Core::Private::CheckFailed(#expr, __FILE__, __LINE__, nullptr); } } while (false)
#define checkf(expr, format, ...) \
	do { if (UNLIKELY(!(expr))) { ::UE::Core::Private::CheckFailed(#expr, __FILE__, __LINE__, *FString::Printf(format, ##__VA_ARGS__)); } } while (false)
#define checkNoEntry() ::UE::Core::Private::CheckFailed("Enclosing block should never be called", __FILE__, __LINE__, nullptr)
// The argument is discarded unevaluated, so it must not contain work the program depends on.
#define checkSlow(expr) do { } while (false)
#define checkfSlow(expr, format, ...) do { } while (false)
#define verify(expr) do { if (UNLIKELY(!(expr))) { ::UE::Core::Private::CheckFailed(#expr, __FILE__, __LINE__, nullptr); } } while (false)
#define verifyf(expr, format, ...) do { if (UNLIKELY(!(expr))) { ::UE::Core::Private::CheckFailed(#expr, __FILE__, __LINE__, *FString::Printf(format, ##__VA_ARGS__)); } } while (false)

// An expression, so it can sit inside an if. The lambda gives each place of use its own bFired
// flag.
#define ensure(expr) \
	(LIKELY(!!(expr)) || [](const char* E, const char* F, int L) { static bool bFired = false; return ::UE::Core::Private::EnsureFailed(E, F, L, bFired, nullptr); }(#expr, __FILE__, __LINE__))
#define ensureMsgf(expr, format, ...) \
	(LIKELY(!!(expr)) || [&](const char* E, const char* F, int L) { static bool bFired = false; return ::UE::Core::Private::EnsureFailed(E, F, L, bFired, *FString::Printf(format, ##__VA_ARGS__)); }(#expr, __FILE__, __LINE__))
#define ensureAlways(expr) ensure(expr)
#define ensureAlwaysMsgf(expr, format, ...) ensureMsgf(expr, format, ##__VA_ARGS__)
