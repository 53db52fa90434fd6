/*
 * Reads and writes the pieces of text that property values are made of. The readers take the
 * cursor by reference and move it past what they read, so calls can follow each other over one
 * text, while ReadList moves its own copy and answers the position after the list. SkipValue
 * passes quoted strings through ReadQuoted, so commas and parentheses inside quotes do not end a
 * value.
 */
#include "UObject/PropertyText.h"

#include <charconv>

namespace UE::CoreUObject::Private::Text
{
	void SkipWhitespace(const TCHAR*& Cursor)
	{
		while (*Cursor && FChar::IsWhitespace(*Cursor)) { ++Cursor; }
	}

	FString Quote(const FString& Value)
	{
		FString Out;
		Out.Reserve(Value.Len() + 2);
		Out.AppendChar(TEXT('"'));
		for (const TCHAR Char : Value)
		{
			switch (Char)
			{
			case TEXT('"'): Out += TEXT("\\\""); break;
			case TEXT('\\'): Out += TEXT("\\\\"); break;
			case TEXT('\n'): Out += TEXT("\\n"); break;
			case TEXT('\r'): Out += TEXT("\\r"); break;
			case TEXT('\t'): Out += TEXT("\\t"); break;
			default: Out.AppendChar(Char); break;
			}
		}
		Out.AppendChar(TEXT('"'));
		return Out;
	}

	bool ReadQuoted(const TCHAR*& Cursor, FString& OutValue)
	{
		if (*Cursor != TEXT('"')) { return false; }
		const TCHAR* Read = Cursor + 1;
		FString Value;
		while (*Read && *Read != TEXT('"'))
		{
			// A backslash right before the terminating null is taken as a plain character, so the
			// read never steps past the end of the text. An escape without a case of its own gives
			// the character after the backslash.
			if (*Read == TEXT('\\') && Read[1])
			{
				++Read;
				switch (*Read)
				{
				case TEXT('n'): Value.AppendChar(TEXT('\n')); break;
				case TEXT('r'): Value.AppendChar(TEXT('\r')); break;
				case TEXT('t'): Value.AppendChar(TEXT('\t')); break;
				default: Value.AppendChar(*Read); break;
				}
				++Read;
				continue;
			}
			Value.AppendChar(*Read++);
		}
		// Cursor and OutValue are written only once the closing quote is found; a failed read
		// leaves both as they were.
		if (*Read != TEXT('"')) { return false; }
		Cursor = Read + 1;
		OutValue = MoveTemp(Value);
		return true;
	}

	FString ReadToken(const TCHAR*& Cursor, bool bDelimited)
	{
		const TCHAR* Start = Cursor;
		if (!bDelimited)
		{
			Cursor += FCString::Strlen(Cursor);
			return FString((int32)(Cursor - Start), Start).TrimStartAndEnd();
		}
		while (*Cursor && *Cursor != TEXT(',') && *Cursor != TEXT(')')) { ++Cursor; }
		return FString((int32)(Cursor - Start), Start).TrimStartAndEnd();
	}

	bool SkipValue(const TCHAR*& Cursor)
	{
		int32 Depth = 0;
		while (*Cursor)
		{
			const TCHAR Char = *Cursor;
			if (Char == TEXT('"'))
			{
				FString Ignored;
				if (!ReadQuoted(Cursor, Ignored)) { return false; }
				continue;
			}
			if (Char == TEXT('(')) { ++Depth; }
			else if (Char == TEXT(')'))
			{
				// The ',' or ')' that ends the value is left for the caller. In (X=1,Y=2),3 the
				// first comma is at depth 1 and is passed; the walk stops at the comma before 3.
				if (Depth == 0) { return true; }
				--Depth;
			}
			else if (Char == TEXT(',') && Depth == 0) { return true; }
			++Cursor;
		}
		return false;
	}

	namespace
	{
		template <typename T>
		FString FormatShortest(T Value)
		{
			char Buffer[64];
			const std::to_chars_result Result = std::to_chars(Buffer, Buffer + sizeof(Buffer), Value);
			// to_chars writes no terminating null, so the text is taken up to Result.ptr.
			FString Out(std::string(Buffer, Result.ptr));
			// Whole numbers keep a fraction, so the text still reads as a floating-point value.
			if (!Out.Contains(TEXT(".")) && !Out.Contains(TEXT("e")) && !Out.Contains(TEXT("n")) && !Out.Contains(TEXT("i"))) { Out += TEXT(".0"); }
			return Out;
		}
	}

	FString FormatFloat(float Value) { return FormatShortest(Value); }
	FString FormatDouble(double Value) { return FormatShortest(Value); }

	const TCHAR* ReadList(const TCHAR* Buffer, TFunctionRef<const TCHAR*(const TCHAR*)> ReadItem)
	{
		SkipWhitespace(Buffer);
		if (*Buffer != TEXT('(')) { return nullptr; }
		++Buffer;
		SkipWhitespace(Buffer);
		if (*Buffer == TEXT(')')) { return Buffer + 1; }
		while (*Buffer)
		{
			const TCHAR* After = ReadItem(Buffer);
			if (!After)
			{
				// ReadItem got the pointer by value, so Buffer is still at the item's start and
				// the whole item is skipped, even if part of it was read.
				if (!SkipValue(Buffer)) { return nullptr; }
			}
			else
			{
				Buffer = After;
			}
			SkipWhitespace(Buffer);
			if (*Buffer == TEXT(',')) { ++Buffer; continue; }
			if (*Buffer == TEXT(')')) { return Buffer + 1; }
			return nullptr;
		}
		return nullptr;
	}
}
