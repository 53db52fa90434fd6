// The pieces of the engine's property text: quoted strings with escapes, bare tokens inside
// "(A=1,B=2)" lists, and skipping a value that is not understood.
#pragma once

#include "CoreMinimal.h"
#include "Templates/Function.h"

namespace UE::CoreUObject::Private::Text
{
	void SkipWhitespace(const TCHAR*& Cursor);
	/** "text" with \" \\ \n \r \t escaped. */
	FString Quote(const FString& Value);
	/** Reads a quoted string at Cursor (which must be at its '"'); false when it is not closed. */
	bool ReadQuoted(const TCHAR*& Cursor, FString& OutValue);
	/** Inside a list: the text up to the next ',' or ')' at this level, trimmed. Else the rest, trimmed. */
	FString ReadToken(const TCHAR*& Cursor, bool bDelimited);
	/** Moves past one list value (quotes and nested parentheses included); false at the end of the text. */
	bool SkipValue(const TCHAR*& Cursor);
	/**
	 * Reads "(Item,Item)": each item through ReadItem, which answers the text after it or null;
	 * an item that does not read is skipped and the rest still count. The text after the list, or
	 * null when it is no list.
	 */
	const TCHAR* ReadList(const TCHAR* Buffer, TFunctionRef<const TCHAR*(const TCHAR*)> ReadItem);
	/** The shortest text that reads back as the same number. */
	FString FormatFloat(float Value);
	FString FormatDouble(double Value);
}
