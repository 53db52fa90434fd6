// FParse: reading values, switches and tokens out of command lines and command strings.
#pragma once

#include "HAL/Platform.h"
#include "Containers/UnrealString.h"

class FName;
struct FGuid;

struct CORE_API FParse
{
	/**
	 * Finds Match ("port=") in Stream, ignoring case and text inside quotes, where it starts a word
	 * (after the start, white space, '-', '/' or another separator), and reads what follows: a quoted
	 * value up to its closing quote, else up to white space (and with bShouldStopOnSeparator up to
	 * ',' or ')' too). Returns false when Match is not found.
	 */
	static bool Value(const TCHAR* Stream, const TCHAR* Match, FString& Value, bool bShouldStopOnSeparator = true, const TCHAR** OptStreamGotTo = nullptr);
	static bool Value(const TCHAR* Stream, const TCHAR* Match, TCHAR* Value, int32 MaxLen, bool bShouldStopOnSeparator = true, const TCHAR** OptStreamGotTo = nullptr);
	/** Numbers read like FCString::Atoi/Atod: "port=abc" is found and reads as 0. */
	static bool Value(const TCHAR* Stream, const TCHAR* Match, int8& Value);
	static bool Value(const TCHAR* Stream, const TCHAR* Match, uint8& Value);
	static bool Value(const TCHAR* Stream, const TCHAR* Match, int16& Value);
	static bool Value(const TCHAR* Stream, const TCHAR* Match, uint16& Value);
	static bool Value(const TCHAR* Stream, const TCHAR* Match, int32& Value);
	static bool Value(const TCHAR* Stream, const TCHAR* Match, uint32& Value);
	static bool Value(const TCHAR* Stream, const TCHAR* Match, int64& Value);
	static bool Value(const TCHAR* Stream, const TCHAR* Match, uint64& Value);
	static bool Value(const TCHAR* Stream, const TCHAR* Match, float& Value);
	static bool Value(const TCHAR* Stream, const TCHAR* Match, double& Value);
	static bool Value(const TCHAR* Stream, const TCHAR* Match, FName& Name);
	static bool Value(const TCHAR* Stream, const TCHAR* Match, FGuid& Guid);
	/** Reads a boolean value ("On", "True", "Yes", "1" and their opposites, as FCString::ToBool). */
	static bool Bool(const TCHAR* Stream, const TCHAR* Match, bool& OnOff);
	/** True when "-Param" or "/Param" stands in Stream as a whole word (ignoring case). */
	static bool Param(const TCHAR* Stream, const TCHAR* Param);
	/** True when Stream starts with the word Match (then white space or the end); skips it and the white space after. */
	static bool Command(const TCHAR** Stream, const TCHAR* Match, bool bParseMightTriggerExecution = true);
	/** Reads the next token: a quoted string (with \" escapes when UseEscape) or a run of non-white-space. */
	static bool Token(const TCHAR*& Str, FString& Arg, bool UseEscape);
	static bool Token(const TCHAR*& Str, TCHAR* Result, int32 MaxLen, bool UseEscape);
	static FString Token(const TCHAR*& Str, bool UseEscape);
	/** Reads one line and moves past its line break; without bExact, stops at '|' and drops "//" comments. */
	static bool Line(const TCHAR** Stream, FString& Result, bool bExact = false);
	/** Skips white space and line breaks. */
	static bool Next(const TCHAR** Stream);
	static uint32 HexNumber(const TCHAR* HexString);
	static uint64 HexNumber64(const TCHAR* HexString);
};
