// JSON and Python-literal text to a JSON value. Python text is converted in one scan, never run.
#include "Import/TeskuEnrichmentParser.h"
#include "Import/TeskuEnrichmentReaders.h"

#include "Dom/JsonValue.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"

namespace Tesku::Private::EnrichmentLiteral
{
	// ASCII only: digits of other scripts would not be valid in a JSON number.
	bool IsAsciiDigit(TCHAR Character) { return Character >= TEXT('0') && Character <= TEXT('9'); }
	bool IsAsciiLetter(TCHAR Character) { return (Character >= TEXT('a') && Character <= TEXT('z')) || (Character >= TEXT('A') && Character <= TEXT('Z')); }
	bool IsHexDigit(TCHAR Character)
	{
		return IsAsciiDigit(Character) || (Character >= TEXT('a') && Character <= TEXT('f')) || (Character >= TEXT('A') && Character <= TEXT('F'));
	}
	bool IsIdentifierStart(TCHAR Character) { return IsAsciiLetter(Character) || Character == TEXT('_'); }
	bool IsIdentifierPart(TCHAR Character) { return IsIdentifierStart(Character) || IsAsciiDigit(Character); }
	bool IsSpace(TCHAR Character) { return Character == TEXT(' ') || Character == TEXT('\t') || Character == TEXT('\n') || Character == TEXT('\r') || Character == TEXT('\f') || Character == TEXT('\v'); }

	bool HasHexRun(const FString& Text, int32 Start, int32 Count)
	{
		// The length is checked first, so an escape cut off by the end of the text is refused and
		// not read past the end.
		if (Start + Count > Text.Len()) { return false; }
		for (int32 Index = Start; Index < Start + Count; ++Index)
		{
			if (!IsHexDigit(Text[Index])) { return false; }
		}
		return true;
	}

	void AppendCodeEscape(FString& Out, uint32 Code)
	{
		// Four hex digits hold codes up to 0xFFFF; the callers pass only control codes below 0x20.
		Out += FString::Printf(TEXT("\\u%04x"), Code);
	}

	/** Where a number token starts: a digit, a sign or point before a digit, or a sign, point and digit. */
	bool StartsNumber(const FString& Text, int32 Position)
	{
		// Position must lie inside the text. "-.5" and "+3" start a number; "-inf" and a lone "-"
		// do not.
		const int32 Length = Text.Len();
		const TCHAR Character = Text[Position];
		const auto DigitAt = [&](int32 At) { return At < Length && IsAsciiDigit(Text[At]); };
		if (IsAsciiDigit(Character)) { return true; }
		if (Character == TEXT('+') || Character == TEXT('-'))
		{
			return DigitAt(Position + 1) || (Position + 1 < Length && Text[Position + 1] == TEXT('.') && DigitAt(Position + 2));
		}
		return Character == TEXT('.') && DigitAt(Position + 1);
	}
}

void AppendJsonEscaped(FString& Out, TCHAR Character)
{
	switch (Character)
	{
	case TEXT('\b'): Out += TEXT("\\b"); return;
	case TEXT('\t'): Out += TEXT("\\t"); return;
	case TEXT('\n'): Out += TEXT("\\n"); return;
	case TEXT('\f'): Out += TEXT("\\f"); return;
	case TEXT('\r'): Out += TEXT("\\r"); return;
	case TEXT('"'): Out += TEXT("\\\""); return;
	case TEXT('\\'): Out += TEXT("\\\\"); return;
	default: break;
	}
	if ((uint32)Character < 0x20u)
	{
		Tesku::Private::EnrichmentLiteral::AppendCodeEscape(Out, (uint32)Character);
		return;
	}
	Out.AppendChar(Character);
}

// Position must be at the opening quote; the index just past the closing one is returned. The
// result is a double-quoted JSON string, so 'say "hi"' becomes "say \"hi\"". Text that ends before
// the closing quote still gets one in the output.
int32 CopyPythonString(const FString& Text, int32 Position, FString& Out)
{
	using namespace Tesku::Private::EnrichmentLiteral;
	const int32 Length = Text.Len();
	const TCHAR Quote = Text[Position];
	// Two quotes not followed by a third are an empty string: the scan then starts on the second
	// and ends at once.
	const bool bTriple = Position + 2 < Length && Text[Position + 1] == Quote && Text[Position + 2] == Quote;
	int32 Index = Position + (bTriple ? 3 : 1);
	Out.AppendChar(TEXT('"'));
	while (Index < Length)
	{
		const TCHAR Character = Text[Index];
		if (Character == Quote)
		{
			if (!bTriple) { ++Index; break; }
			if (Index + 2 < Length && Text[Index + 1] == Quote && Text[Index + 2] == Quote) { Index += 3; break; }
			// One or two quotes inside a triple-quoted string are plain content.
			AppendJsonEscaped(Out, Character);
			++Index;
			continue;
		}
		if (Character != TEXT('\\') || Index + 1 >= Length)
		{
			// A backslash that is the very last character has nothing to escape and is kept as a
			// literal backslash.
			AppendJsonEscaped(Out, Character);
			++Index;
			continue;
		}
		const TCHAR Escaped = Text[Index + 1];
		Index += 2;
		switch (Escaped)
		{
		// A backslash before a line break joins the two lines in Python, so neither character is
		// copied.
		case TEXT('\n'): break;
		case TEXT('"'): Out += TEXT("\\\""); break;
		case TEXT('\''): Out.AppendChar(TEXT('\'')); break;
		case TEXT('/'): Out.AppendChar(TEXT('/')); break;
		case TEXT('\\'): Out += TEXT("\\\\"); break;
		case TEXT('0'): AppendCodeEscape(Out, 0); break;
		case TEXT('a'): AppendCodeEscape(Out, 7); break;
		case TEXT('v'): AppendCodeEscape(Out, 11); break;
		case TEXT('b'): case TEXT('f'): case TEXT('n'): case TEXT('r'): case TEXT('t'):
			// These escapes mean the same in JSON and pass through unchanged.
			Out.AppendChar(TEXT('\\'));
			Out.AppendChar(Escaped);
			break;
		case TEXT('u'):
			if (HasHexRun(Text, Index, 4))
			{
				Out += TEXT("\\u");
				Out += Text.Mid(Index, 4);
				Index += 4;
			}
			else { Out.AppendChar(TEXT('u')); }
			break;
		case TEXT('x'):
			if (HasHexRun(Text, Index, 2))
			{
				Out += TEXT("\\u00");
				Out += Text.Mid(Index, 2);
				Index += 2;
			}
			else { Out.AppendChar(TEXT('x')); }
			break;
		default: AppendJsonEscaped(Out, Escaped); break;
		}
	}
	Out.AppendChar(TEXT('"'));
	return Index;
}

// Drops underscores and a leading plus, then puts a zero on any side of the point that lacks a
// digit, as JSON requires both: "1_000." becomes "1000.0" and "+.5" becomes "0.5".
FString NormalizePythonNumber(const FString& Token)
{
	using namespace Tesku::Private::EnrichmentLiteral;
	FString Clean = Token.Replace(TEXT("_"), TEXT(""));
	if (Clean.StartsWith(TEXT("+"), ESearchCase::CaseSensitive)) { Clean.RightChopInline(1); }
	FString Out;
	Out.Reserve(Clean.Len() + 2);
	for (int32 Index = 0; Index < Clean.Len(); ++Index)
	{
		const TCHAR Character = Clean[Index];
		if (Character == TEXT('.'))
		{
			if (Index == 0 || !IsAsciiDigit(Clean[Index - 1])) { Out.AppendChar(TEXT('0')); }
			Out.AppendChar(Character);
			if (Index + 1 >= Clean.Len() || !IsAsciiDigit(Clean[Index + 1])) { Out.AppendChar(TEXT('0')); }
			continue;
		}
		Out.AppendChar(Character);
	}
	return Out;
}

// Scans left to right and rewrites only what JSON spells differently, so ('a', None,) becomes
// ["a", null]. The result is not checked here; the JSON reader judges it.
FString PythonLiteralToJson(const FString& Text)
{
	using namespace Tesku::Private::EnrichmentLiteral;
	const int32 Length = Text.Len();
	FString Out;
	Out.Reserve(Length + 15);
	int32 Index = 0;
	while (Index < Length)
	{
		const TCHAR Character = Text[Index];
		if (Character == TEXT('\'') || Character == TEXT('"'))
		{
			// Strings are taken whole, so words, brackets and commas inside them are never
			// rewritten.
			Index = CopyPythonString(Text, Index, Out);
			continue;
		}
		if (IsIdentifierStart(Character))
		{
			const int32 Start = Index;
			while (Index < Length && IsIdentifierPart(Text[Index])) { ++Index; }
			// Comparing the whole word leaves a longer one such as Nonesuch alone.
			const FString Word = Text.Mid(Start, Index - Start);
			if (Word.Equals(TEXT("True"), ESearchCase::IgnoreCase)) { Out += TEXT("true"); }
			else if (Word.Equals(TEXT("False"), ESearchCase::IgnoreCase)) { Out += TEXT("false"); }
			else if (Word.Equals(TEXT("None"), ESearchCase::IgnoreCase)) { Out += TEXT("null"); }
			else if (Word.Equals(TEXT("nan"), ESearchCase::IgnoreCase) || Word.Equals(TEXT("inf"), ESearchCase::IgnoreCase)
				|| Word.Equals(TEXT("Infinity"), ESearchCase::IgnoreCase))
			{
				// JSON has no such numbers; -inf loses its sign with them.
				if (Out.EndsWith(TEXT("-"), ESearchCase::CaseSensitive)) { Out.LeftChopInline(1); }
				Out += TEXT("null");
			}
			else { Out += Word; }
			continue;
		}
		if (StartsNumber(Text, Index))
		{
			const int32 Start = Index++;
			while (Index < Length)
			{
				const TCHAR Next = Text[Index];
				// A sign belongs to the number only right after the exponent letter: 1e-5 is one
				// token, while 1-2 breaks off after the 1.
				const bool bExponentSign = (Next == TEXT('+') || Next == TEXT('-')) && (Text[Index - 1] == TEXT('e') || Text[Index - 1] == TEXT('E'));
				if (!(IsAsciiDigit(Next) || Next == TEXT('.') || Next == TEXT('e') || Next == TEXT('E') || Next == TEXT('_') || bExponentSign)) { break; }
				++Index;
			}
			Out += NormalizePythonNumber(Text.Mid(Start, Index - Start));
			continue;
		}
		// Tuples become arrays, since JSON has no such type.
		if (Character == TEXT('(')) { Out.AppendChar(TEXT('[')); ++Index; continue; }
		if (Character == TEXT(')')) { Out.AppendChar(TEXT(']')); ++Index; continue; }
		if (Character == TEXT(','))
		{
			// Looks past white space for a closing bracket, because JSON refuses a comma before
			// one: (1,) becomes [1].
			int32 Ahead = Index + 1;
			while (Ahead < Length && IsSpace(Text[Ahead])) { ++Ahead; }
			const bool bTrailing = Ahead < Length && (Text[Ahead] == TEXT('}') || Text[Ahead] == TEXT(']') || Text[Ahead] == TEXT(')'));
			if (!bTrailing) { Out.AppendChar(Character); }
			++Index;
			continue;
		}
		Out.AppendChar(Character);
		++Index;
	}
	return Out;
}

TSharedPtr<FJsonValue> ParseJsonValue(const FString& Text)
{
	// One element of an array: any single value may stand at the top. The reader refuses trailing
	// text and caps the nesting, so "1] , [2" or deep brackets never make more than one value.
	TArray<TSharedPtr<FJsonValue>> Values;
	if (!FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(TEXT("[") + Text + TEXT("]")), Values)) { return nullptr; }
	// Blank text leaves an empty array and "1, 2" leaves two elements; both are refused.
	if (Values.Num() != 1 || !Values[0].IsValid()) { return nullptr; }
	return Values[0];
}

TSharedPtr<FJsonValue> ParseJsonOrPythonLiteral(const FString& Text)
{
	const FString Trimmed = Text.TrimStartAndEnd();
	if (Trimmed.IsEmpty()) { return nullptr; }
	// Plain JSON is tried first, so text that is already valid never goes through the conversion.
	if (TSharedPtr<FJsonValue> Value = ParseJsonValue(Trimmed)) { return Value; }
	const FString Converted = PythonLiteralToJson(Trimmed);
	// With case: JSON whose only Python words are True or False still parses after conversion.
	if (Converted.Equals(Trimmed, ESearchCase::CaseSensitive)) { return nullptr; }
	return ParseJsonValue(Converted);
}

// Opens up a string that itself holds an object, list or tuple. Other values come back as they
// are, and so does text that only looks like a literal, such as "(approx) 2 m". Just one level is
// opened: strings inside the parsed value stay strings.
TSharedPtr<FJsonValue> UnwrapNestedLiteral(const TSharedPtr<FJsonValue>& Value)
{
	if (!Value.IsValid() || Value->Type != EJson::String) { return Value; }
	const FString Trimmed = Value->AsString().TrimStartAndEnd();
	if (!(Trimmed.StartsWith(TEXT("{")) || Trimmed.StartsWith(TEXT("[")) || Trimmed.StartsWith(TEXT("(")))) { return Value; }
	if (TSharedPtr<FJsonValue> Parsed = ParseJsonOrPythonLiteral(Trimmed)) { return Parsed; }
	return Value;
}
