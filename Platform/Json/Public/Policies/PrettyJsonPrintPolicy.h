// The print policy that writes JSON one member per line, indented with tabs.
#pragma once

#include "Policies/JsonPrintPolicy.h"

/** The line end of pretty JSON: the engine's on the desktop platform the plug-in ships for. */
#define JSON_PRETTY_LINE_TERMINATOR TEXT("\r\n")

/** One member per line, tabs for indentation, a space after each colon. */
template <class CharType>
struct TPrettyJsonPrintPolicy : public TJsonPrintPolicy<CharType>
{
	static void WriteLineTerminator(FString& Stream) { Stream.Append(JSON_PRETTY_LINE_TERMINATOR); }
	static void WriteTabs(FString& Stream, int32 Count)
	{
		for (int32 Index = 0; Index < Count; ++Index)
		{
			Stream.AppendChar(TEXT('\t'));
		}
	}
	static void WriteSpace(FString& Stream) { Stream.AppendChar(TEXT(' ')); }
};
