// The print policy that writes JSON with no white space at all.
#pragma once

#include "Policies/JsonPrintPolicy.h"

/** No line breaks, no indentation, no spaces. */
template <class CharType>
struct TCondensedJsonPrintPolicy : public TJsonPrintPolicy<CharType>
{
	static void WriteLineTerminator(FString& Stream) {}
	static void WriteTabs(FString& Stream, int32 Count) {}
	static void WriteSpace(FString& Stream) {}
};
