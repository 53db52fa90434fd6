// FCString: the C string functions on UTF-16 text.
#pragma once

#include "HAL/Platform.h"
#include "Misc/Char.h"

struct CORE_API FCString
{
	static int32 Strlen(const TCHAR* Text);
	static int32 Strcmp(const TCHAR* A, const TCHAR* B);
	static int32 Strncmp(const TCHAR* A, const TCHAR* B, SIZE_T Count);
	/** Compares ignoring case; a null string compares as empty. */
	static int32 Stricmp(const TCHAR* A, const TCHAR* B);
	static int32 Strnicmp(const TCHAR* A, const TCHAR* B, SIZE_T Count);
	static const TCHAR* Strstr(const TCHAR* Text, const TCHAR* Find);
	static const TCHAR* Stristr(const TCHAR* Text, const TCHAR* Find);
	static const TCHAR* Strchr(const TCHAR* Text, TCHAR Char);
	static const TCHAR* Strrchr(const TCHAR* Text, TCHAR Char);
	static TCHAR* Strcpy(TCHAR* Dest, SIZE_T DestCount, const TCHAR* Src);

	/** Leading white space, an optional sign and digits; stops at the first other character, saturates on overflow. */
	static int32 Atoi(const TCHAR* Text);
	static int64 Atoi64(const TCHAR* Text);
	/** As strtod: the longest prefix that reads as a number, 0 when there is none. */
	static double Atod(const TCHAR* Text);
	static float Atof(const TCHAR* Text);
	static bool ToBool(const TCHAR* Text);
	static int32 Strtoi(const TCHAR* Text, TCHAR** End, int32 Base);
	static int64 Strtoi64(const TCHAR* Text, TCHAR** End, int32 Base);
	static uint64 Strtoui64(const TCHAR* Text, TCHAR** End, int32 Base);
	static double Strtod(const TCHAR* Text, TCHAR** End);

	/** An optional sign, digits and at most one '.', nothing else (no exponent, no white space). */
	static bool IsNumeric(const TCHAR* Text);
	static const TCHAR* Spc(int32 NumSpaces);
};

using FCStringWide = FCString;
