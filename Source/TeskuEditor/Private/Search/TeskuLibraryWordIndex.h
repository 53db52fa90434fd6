// FTeskuLibraryWordIndex: lower-case search texts end to end in one block, with each one's kind and
// listing beside them, so that a pass over thousands of assets reads memory in order instead of
// visiting every record: the browse tiles' texts for the filter, the library's for the palette.
#pragma once

#include "CoreMinimal.h"

class TESKUEDITOR_API FTeskuLibraryWordIndex
{
public:
	FTeskuLibraryWordIndex() = default;
	/** Room for this many texts of about this many units each. */
	void Reserve(int32 Count, int32 UnitsEach);
	/** Appends a text (already lower case; read up to its first 0) at the next place. */
	void Add(const FString& Text, bool bMaterial = false, bool bListed = false) { Add(*Text, Text.Len(), bMaterial, bListed); }
	void Add(const TCHAR* Text, int32 Length, bool bMaterial = false, bool bListed = false);

	int32 Num() const { return Flags.Num(); }
	/** Every word (lower case) is somewhere in the text at Place. */
	bool HasWords(int32 Place, const TArray<FString>& Words) const;
	bool IsMaterial(int32 Place) const { return (Flags[Place] & MaterialFlag) != 0; }
	bool IsListed(int32 Place) const { return (Flags[Place] & ListedFlag) != 0; }
	/**
	 * Each of Before's words is inside one of Words, so a text holding Words holds Before's too:
	 * what Words passes is found among what Before passed.
	 */
	static bool Narrows(const TArray<FString>& Words, const TArray<FString>& Before);

private:
	static constexpr uint8 MaterialFlag = 1;
	static constexpr uint8 ListedFlag = 2;

	/** Tile i's text is at Texts[Starts[i]], ended by a 0. */
	TArray<TCHAR> Texts;
	TArray<int32> Starts;
	TArray<uint8> Flags;
};
