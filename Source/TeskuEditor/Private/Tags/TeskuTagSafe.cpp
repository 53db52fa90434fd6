/*
 * Turns free text into one tag part in a single pass, with an underscore for each inner run of
 * other characters: "  Oak -- Table! " becomes "Oak_Table".
 */
#include "Tags/TeskuTagSafe.h"

namespace Tesku::Private::TeskuTagSafe
{
	bool IsAsciiAlphanumeric(TCHAR Char)
	{
		return (Char >= TEXT('A') && Char <= TEXT('Z')) || (Char >= TEXT('a') && Char <= TEXT('z')) || (Char >= TEXT('0') && Char <= TEXT('9'));
	}
}

FString TeskuTags::MakeTagSafe(const FString& Text)
{
	const FString Trimmed = Text.TrimStartAndEnd();
	FString Out;
	bool bLastWasReplacement = false;
	for (const TCHAR Char : Trimmed)
	{
		if (Tesku::Private::TeskuTagSafe::IsAsciiAlphanumeric(Char))
		{
			Out.AppendChar(Char);
			bLastWasReplacement = false;
		}
		else if (!Out.IsEmpty() && !bLastWasReplacement)
		{
			Out.AppendChar(TEXT('_'));
			bLastWasReplacement = true;
		}
	}
	// A closing run, like the "!" above, has left an underscore that goes here. Text without an
	// ASCII letter or digit comes out empty.
	while (Out.EndsWith(TEXT("_"), ESearchCase::CaseSensitive)) { Out.LeftChopInline(1, false); }
	return Out;
}
