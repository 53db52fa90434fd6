/*
 * Reports failed checks on stderr: the fatal handlers print and abort, while the ensure handler
 * prints and lets the program go on.
 */
#include "Misc/AssertionMacros.h"

#include <cstdio>
#include <cstdlib>
#include "Containers/StringConv.h"

namespace UE::Core::Private
{
	[[noreturn]] void ArrayIndexOutOfBounds(int32 Index, int32 Num)
	{
		std::fprintf(stderr, "Array index out of bounds: %d from an array of size %d\n", Index, Num);
		// abort need not flush streams, so the message is pushed out first.
		std::fflush(stderr);
		std::abort();
	}

	[[noreturn]] void CheckFailed(const char* Expr, const char* File, int Line, const TCHAR* Message)
	{
		std::fprintf(stderr, "Assertion failed: %s [File:%s] [Line: %d]%s%s\n", Expr, File, Line,
			Message ? "\n" : "", Message ? TCHAR_TO_UTF8(Message) : "");
		std::fflush(stderr);
		std::abort();
	}

	// The caller owns bFired, so each flag reports once. The result is false every time, reported
	// or not.
	bool EnsureFailed(const char* Expr, const char* File, int Line, bool& bFired, const TCHAR* Message)
	{
		if (!bFired)
		{
			bFired = true;
			std::fprintf(stderr, "Ensure condition failed: %s [File:%s] [Line: %d]%s%s\n", Expr, File, Line,
				Message ? "\n" : "", Message ? TCHAR_TO_UTF8(Message) : "");
			std::fflush(stderr);
		}
		return false;
	}
}
