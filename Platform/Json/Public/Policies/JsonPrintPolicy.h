// The base of the JSON print policies: how the writer puts characters into its output.
#pragma once

#include "CoreMinimal.h"

/** Writes characters to the writer's output; the derived policies add the layout. */
template <class CharType>
struct TJsonPrintPolicy
{
	static_assert(std::is_same_v<CharType, TCHAR>, "The JSON writers write TCHAR text");

	static void WriteChar(FString& Stream, CharType Char) { Stream.AppendChar(Char); }
	static void WriteString(FString& Stream, const FString& String) { Stream.Append(String); }
	static void WriteString(FString& Stream, const CharType* String) { Stream.Append(String); }
};
