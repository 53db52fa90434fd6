#include "Search/TeskuLibraryWordIndex.h"

namespace
{
	/** The word in the 0-ended text, compared unit by unit as the text is. */
	bool Contains(const TCHAR* Text, const FString& Word)
	{
		// Up to its first 0, as a search of C strings reads it.
		const TCHAR* Find = *Word;
		const int32 Length = FCString::Strlen(Find);
		if (Length == 0) { return true; }
		const TCHAR First = Find[0];
		for (; *Text; ++Text)
		{
			if (*Text != First) { continue; }
			int32 Matched = 1;
			// The text's 0 differs from any unit of the word, so the end is never passed.
			while (Matched < Length && Text[Matched] == Find[Matched]) { ++Matched; }
			if (Matched == Length) { return true; }
		}
		return false;
	}
}

void FTeskuLibraryWordIndex::Reserve(int32 Count, int32 UnitsEach)
{
	Texts.Reserve(Count * UnitsEach);
	Starts.Reserve(Count);
	Flags.Reserve(Count);
}

void FTeskuLibraryWordIndex::Add(const TCHAR* Text, int32 Length, bool bMaterial, bool bListed)
{
	Starts.Add(Texts.Num());
	Texts.Append(Text, Length);
	Texts.Add(TEXT('\0'));
	Flags.Add((uint8)((bMaterial ? MaterialFlag : 0) | (bListed ? ListedFlag : 0)));
}

bool FTeskuLibraryWordIndex::HasWords(int32 Place, const TArray<FString>& Words) const
{
	const TCHAR* Text = Texts.GetData() + Starts[Place];
	for (const FString& Word : Words)
	{
		if (!Contains(Text, Word)) { return false; }
	}
	return true;
}

bool FTeskuLibraryWordIndex::Narrows(const TArray<FString>& Words, const TArray<FString>& Before)
{
	for (const FString& Old : Before)
	{
		if (!Words.ContainsByPredicate([&Old](const FString& Word) { return Contains(*Word, Old); })) { return false; }
	}
	return true;
}
