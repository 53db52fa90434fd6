// ELogVerbosity: how important a log line is. A category shows the lines at or below its verbosity.
#pragma once

#include "HAL/Platform.h"

class FString;

namespace ELogVerbosity
{
	enum Type : uint8
	{
		NoLogging = 0,
		/** Logged, then the process stops. */
		Fatal,
		Error,
		Warning,
		Display,
		Log,
		Verbose,
		VeryVerbose,
		All = VeryVerbose,
		NumVerbosity,
		VerbosityMask = 0xf,
		SetColor = 0x40,
		BreakOnLog = 0x80,
	};
}

/** The verbosity's name: "Error", "Warning", "Display", "Log", ... */
CORE_API const TCHAR* ToString(ELogVerbosity::Type Verbosity);
/** Reads a verbosity name, ignoring case; an unknown name gives NoLogging. */
CORE_API ELogVerbosity::Type ParseLogVerbosityFromString(const FString& Text);
