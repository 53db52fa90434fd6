/*
 * Reads keys, switches, commands, tokens and lines from command-line style text. The Value
 * overloads find their key through FindMatch, which ignores case and skips quoted text, then
 * convert what follows it; names, GUIDs and booleans go through the string overload first. Param
 * looks for bare switches instead. Command, Token, Line and Next work as a cursor: they move the
 * caller's pointer forward, so repeated calls walk through the text.
 */
#include "Misc/Parse.h"

#include "Misc/CString.h"
#include "Misc/Char.h"
#include "Misc/Guid.h"
#include "UObject/NameTypes.h"

namespace
{
	// A hyphen or a blank before the match is fine, so "token=" is found in "-token=abc". Reading
	// At[-1] needs the test for the start of the stream first.
	bool IsWordStart(const TCHAR* Stream, const TCHAR* At)
	{
		if (At == Stream) { return true; }
		const TCHAR Before = At[-1];
		return !(FChar::IsAlnum(Before) || Before == u'_' || Before == u'.');
	}

	/**
	 * The first place where Match starts a word of Stream outside quotes. A match glued to a longer
	 * name ("subtoken=" for "token=") is not taken: it is another key.
	 */
	const TCHAR* FindMatch(const TCHAR* Stream, const TCHAR* Match)
	{
		if (!Stream || !Match || !*Match) { return nullptr; }
		const int32 MatchLen = FCString::Strlen(Match);
		bool bInQuotes = false;
		for (const TCHAR* At = Stream; *At; ++At)
		{
			// Each quote flips the state, so an unclosed one hides the rest of the stream from the
			// search.
			if (*At == u'"') { bInQuotes = !bInQuotes; continue; }
			if (bInQuotes) { continue; }
			if (FCString::Strnicmp(At, Match, (SIZE_T)MatchLen) == 0 && IsWordStart(Stream, At)) { return At; }
		}
		return nullptr;
	}

	// The result tells only whether the key was found: a key with no digits after it returns true
	// and sets 0. Without the key, Value is untouched.
	template <typename T>
	bool ReadSigned(const TCHAR* Stream, const TCHAR* Match, T& Value)
	{
		const TCHAR* Found = FindMatch(Stream, Match);
		if (!Found) { return false; }
		Value = (T)FCString::Strtoi64(Found + FCString::Strlen(Match), nullptr, 10);
		return true;
	}

	template <typename T>
	bool ReadUnsigned(const TCHAR* Stream, const TCHAR* Match, T& Value)
	{
		const TCHAR* Found = FindMatch(Stream, Match);
		if (!Found) { return false; }
		Value = (T)FCString::Strtoui64(Found + FCString::Strlen(Match), nullptr, 10);
		return true;
	}
}

// A quoted value runs to the next quote and may hold blanks: Name="My Map" gives My Map. An
// unquoted one ends at a blank or, when asked, at a comma or closing parenthesis.
bool FParse::Value(const TCHAR* Stream, const TCHAR* Match, FString& Value, bool bShouldStopOnSeparator, const TCHAR** OptStreamGotTo)
{
	const TCHAR* Found = FindMatch(Stream, Match);
	if (!Found) { return false; }
	const TCHAR* Start = Found + FCString::Strlen(Match);
	const TCHAR* End = Start;
	if (*Start == u'"')
	{
		++Start;
		End = Start;
		while (*End && *End != u'"') { ++End; }
		Value = FString((int32)(End - Start), Start);
		// Steps over the closing quote so that the reported end lies behind the whole value; an
		// unclosed quote ends with the text.
		if (*End == u'"') { ++End; }
	}
	else
	{
		// For "Keys=a,b" this yields "a" when stopping on separators and "a,b" when not.
		while (*End && !FChar::IsWhitespace(*End) && !(bShouldStopOnSeparator && (*End == u',' || *End == u')'))) { ++End; }
		Value = FString((int32)(End - Start), Start);
	}
	if (OptStreamGotTo) { *OptStreamGotTo = End; }
	return true;
}

bool FParse::Value(const TCHAR* Stream, const TCHAR* Match, TCHAR* Value, int32 MaxLen, bool bShouldStopOnSeparator, const TCHAR** OptStreamGotTo)
{
	FString Text;
	if (!FParse::Value(Stream, Match, Text, bShouldStopOnSeparator, OptStreamGotTo)) { return false; }
	// One unit is kept for the terminator: a MaxLen of 4 stores "abcdef" as "abc", and the call
	// still returns true.
	if (Value && MaxLen > 0) { FCString::Strcpy(Value, (SIZE_T)MaxLen, *Text.Left(MaxLen - 1)); }
	return true;
}

bool FParse::Value(const TCHAR* Stream, const TCHAR* Match, int8& Value) { return ReadSigned(Stream, Match, Value); }
bool FParse::Value(const TCHAR* Stream, const TCHAR* Match, uint8& Value) { return ReadUnsigned(Stream, Match, Value); }
bool FParse::Value(const TCHAR* Stream, const TCHAR* Match, int16& Value) { return ReadSigned(Stream, Match, Value); }
bool FParse::Value(const TCHAR* Stream, const TCHAR* Match, uint16& Value) { return ReadUnsigned(Stream, Match, Value); }
bool FParse::Value(const TCHAR* Stream, const TCHAR* Match, int32& Value) { return ReadSigned(Stream, Match, Value); }
bool FParse::Value(const TCHAR* Stream, const TCHAR* Match, uint32& Value) { return ReadUnsigned(Stream, Match, Value); }
bool FParse::Value(const TCHAR* Stream, const TCHAR* Match, int64& Value) { return ReadSigned(Stream, Match, Value); }
bool FParse::Value(const TCHAR* Stream, const TCHAR* Match, uint64& Value) { return ReadUnsigned(Stream, Match, Value); }

bool FParse::Value(const TCHAR* Stream, const TCHAR* Match, float& Value)
{
	const TCHAR* Found = FindMatch(Stream, Match);
	if (!Found) { return false; }
	Value = FCString::Atof(Found + FCString::Strlen(Match));
	return true;
}

bool FParse::Value(const TCHAR* Stream, const TCHAR* Match, double& Value)
{
	const TCHAR* Found = FindMatch(Stream, Match);
	if (!Found) { return false; }
	Value = FCString::Atod(Found + FCString::Strlen(Match));
	return true;
}

bool FParse::Value(const TCHAR* Stream, const TCHAR* Match, FName& Name)
{
	FString Text;
	if (!FParse::Value(Stream, Match, Text)) { return false; }
	Name = FName(*Text);
	return true;
}

bool FParse::Value(const TCHAR* Stream, const TCHAR* Match, FGuid& Guid)
{
	FString Text;
	if (!FParse::Value(Stream, Match, Text)) { return false; }
	// False can mean a missing key or text that is no GUID; Guid keeps its value in both cases.
	return FGuid::Parse(Text, Guid);
}

bool FParse::Bool(const TCHAR* Stream, const TCHAR* Match, bool& OnOff)
{
	FString Text;
	if (!FParse::Value(Stream, Match, Text)) { return false; }
	// The return value reports that the key exists, and OnOff carries its setting.
	OnOff = FCString::ToBool(*Text);
	return true;
}

// Finds a switch given as -Name or /Name. It must start the stream or follow a blank, and end at a
// blank or the end, so "-logfile" and "-log=1" do not count as "log".
bool FParse::Param(const TCHAR* Stream, const TCHAR* Param)
{
	if (!Stream || !Param || !*Param) { return false; }
	const int32 ParamLen = FCString::Strlen(Param);
	bool bInQuotes = false;
	for (const TCHAR* At = Stream; *At; ++At)
	{
		if (*At == u'"') { bInQuotes = !bInQuotes; continue; }
		if (bInQuotes || (*At != u'-' && *At != u'/')) { continue; }
		if (At != Stream && !FChar::IsWhitespace(At[-1])) { continue; }
		const TCHAR* Name = At + 1;
		if (FCString::Strnicmp(Name, Param, (SIZE_T)ParamLen) == 0)
		{
			const TCHAR After = Name[ParamLen];
			if (After == 0 || FChar::IsWhitespace(After)) { return true; }
		}
	}
	return false;
}

// On a match, moves the stream past the command and the blanks after it: "stat fps" with "STAT"
// leaves "fps". On a mismatch the stream stays where it was, so callers can try one command after
// another.
bool FParse::Command(const TCHAR** Stream, const TCHAR* Match, bool bParseMightTriggerExecution)
{
	if (!Stream || !*Stream || !Match) { return false; }
	const TCHAR* Start = *Stream;
	while (*Start == u' ' || *Start == u'\t') { ++Start; }
	const int32 MatchLen = FCString::Strlen(Match);
	if (FCString::Strnicmp(Start, Match, (SIZE_T)MatchLen) != 0) { return false; }
	const TCHAR After = Start[MatchLen];
	// Keeps a command from matching the front of a longer word, such as "STAT" in "STATFPS".
	if (FChar::IsAlnum(After) || After == u'_') { return false; }
	Start += MatchLen;
	while (*Start == u' ' || *Start == u'\t') { ++Start; }
	*Stream = Start;
	return true;
}

// Returns false only when nothing but blanks is left. A quoted empty token returns true with an
// empty Arg, so test the result and not the text.
bool FParse::Token(const TCHAR*& Str, FString& Arg, bool UseEscape)
{
	Arg.Reset();
	while (*Str && FChar::IsWhitespace(*Str)) { ++Str; }
	if (!*Str) { return false; }
	if (*Str == u'"')
	{
		++Str;
		while (*Str && *Str != u'"')
		{
			// Only an escaped quote or backslash loses its leading backslash; before other
			// characters it stays, so C:\Temp comes through unchanged.
			if (UseEscape && *Str == u'\\' && (Str[1] == u'"' || Str[1] == u'\\'))
			{
				++Str;
			}
			Arg.AppendChar(*Str++);
		}
		if (*Str == u'"') { ++Str; }
	}
	else
	{
		// A quote inside an unquoted word is an ordinary character and does not protect blanks.
		while (*Str && !FChar::IsWhitespace(*Str)) { Arg.AppendChar(*Str++); }
	}
	return true;
}

bool FParse::Token(const TCHAR*& Str, TCHAR* Result, int32 MaxLen, bool UseEscape)
{
	FString Text;
	if (!Token(Str, Text, UseEscape)) { return false; }
	if (Result && MaxLen > 0) { FCString::Strcpy(Result, (SIZE_T)MaxLen, *Text.Left(MaxLen - 1)); }
	return true;
}

// An empty result can mean the end of the input or an empty quoted token; the overloads returning
// bool tell them apart.
FString FParse::Token(const TCHAR*& Str, bool UseEscape)
{
	FString Text;
	Token(Str, Text, UseEscape);
	return Text;
}

// Unless bExact is set, "|" also ends a line and text from "//" on is dropped. The bar still ends
// a line inside such a comment: "a // b|c" gives "a " and then "c".
bool FParse::Line(const TCHAR** Stream, FString& Result, bool bExact)
{
	Result.Reset();
	if (!Stream || !*Stream || !**Stream) { return false; }
	const TCHAR* Char = *Stream;
	bool bInComment = false;
	while (*Char && *Char != u'\n' && *Char != u'\r' && !(!bExact && *Char == u'|'))
	{
		if (!bExact && Char[0] == u'/' && Char[1] == u'/') { bInComment = true; }
		if (!bInComment) { Result.AppendChar(*Char); }
		++Char;
	}
	// Consumes one line ending, with a carriage return and line feed counted as one. A blank line
	// therefore returns true with an empty Result.
	if (*Char == u'|') { ++Char; }
	else if (*Char == u'\r' && Char[1] == u'\n') { Char += 2; }
	else if (*Char == u'\r' || *Char == u'\n') { ++Char; }
	*Stream = Char;
	return true;
}

// Stream and the pointer it holds must not be null, as both are read without a test.
bool FParse::Next(const TCHAR** Stream)
{
	while (**Stream && (FChar::IsWhitespace(**Stream) || FChar::IsLinebreak(**Stream))) { ++*Stream; }
	return **Stream != 0;
}

uint32 FParse::HexNumber(const TCHAR* HexString) { return (uint32)HexNumber64(HexString); }

// Stops at the first character that is no hex digit: "0x1F" gives 1 * 16 + 15 = 31, and text with
// no digits gives 0.
uint64 FParse::HexNumber64(const TCHAR* HexString)
{
	uint64 Result = 0;
	if (!HexString) { return 0; }
	if (HexString[0] == u'0' && (HexString[1] == u'x' || HexString[1] == u'X')) { HexString += 2; }
	for (; FChar::IsHexDigit(*HexString); ++HexString)
	{
		const TCHAR C = *HexString;
		Result = Result * 16 + (uint64)(FChar::IsDigit(C) ? C - u'0' : (FChar::ToLower(C) - u'a' + 10));
	}
	return Result;
}
