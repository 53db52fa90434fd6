/*
 * Converts log verbosity levels to names and back. Parsing tries the special words first and then
 * compares the text with the result of ToString for each level, so the two directions cannot drift
 * apart.
 */
#include "Logging/LogVerbosity.h"

#include "Containers/UnrealString.h"

const TCHAR* ToString(ELogVerbosity::Type Verbosity)
{
	switch (Verbosity & ELogVerbosity::VerbosityMask)
	{
	case ELogVerbosity::NoLogging: return TEXT("NoLogging");
	case ELogVerbosity::Fatal: return TEXT("Fatal");
	case ELogVerbosity::Error: return TEXT("Error");
	case ELogVerbosity::Warning: return TEXT("Warning");
	case ELogVerbosity::Display: return TEXT("Display");
	case ELogVerbosity::Log: return TEXT("Log");
	case ELogVerbosity::Verbose: return TEXT("Verbose");
	case ELogVerbosity::VeryVerbose: return TEXT("VeryVerbose");
	default: return TEXT("UnknownVerbosity");
	}
}

ELogVerbosity::Type ParseLogVerbosityFromString(const FString& Text)
{
	// Unknown text also yields NoLogging, so a caller that must tell a typo from "Off" has to
	// check the text itself, as ApplyLogCommands does.
	const FString Trimmed = Text.TrimStartAndEnd();
	if (Trimmed == TEXT("All")) { return ELogVerbosity::All; }
	if (Trimmed == TEXT("Off") || Trimmed == TEXT("None")) { return ELogVerbosity::NoLogging; }
	for (uint8 Value = ELogVerbosity::NoLogging; Value < ELogVerbosity::NumVerbosity; ++Value)
	{
		if (Trimmed == ToString((ELogVerbosity::Type)Value)) { return (ELogVerbosity::Type)Value; }
	}
	return ELogVerbosity::NoLogging;
}
