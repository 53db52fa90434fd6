// FTeskuPaletteLibrary: what the palette can offer of the cached library (the whole-library
// listing's assets, then each cached project's), worked out from the library alone: the assets that
// can be placed, in that order, with their second ids and folded match texts, and the library id of
// every asset. It is made again only when the library's revision moves, so that a keystroke is a
// scan over texts made before.
#pragma once

#include "CoreMinimal.h"
#include "Search/TeskuLibraryWordIndex.h"

class FTeskuLibraryService;

class FTeskuPaletteLibrary
{
public:
	/** The game thread's one, made again first when the library changed since it was made. */
	static const FTeskuPaletteLibrary& Current();
	/** Made from the service's library as it is now. */
	static FTeskuPaletteLibrary Make(FTeskuLibraryService& Library);

	/** Words as the projects cache splits a query, ready for HasWords. */
	static TArray<FString> FoldWords(const TArray<FString>& Words);

	/** The assets the palette may show: with an id, minted, not materials. */
	int32 Num() const { return Offers.Num(); }
	/** Every folded word is in the offer's match text, compared without case. */
	bool HasWords(int32 Place, const TArray<FString>& FoldedWords) const { return Texts.HasWords(Place, FoldedWords); }
	FString AssetIdOf(int32 Place) const { return Piece(Offers[Place].AssetId); }
	/** Its library asset id, else the one another record of the same id has; empty when none. */
	FString SecondIdOf(int32 Place) const { return Piece(Offers[Place].SecondId); }
	/** Its name, else its raw name. */
	FString NameOf(int32 Place) const { return Piece(Offers[Place].Name); }
	/** The library asset id some record of the asset id carries (the last one read); null when none. */
	const FString* LibraryIdOf(const FString& AssetId) const { return LibraryIds.Find(AssetId); }
	/** The library's revision this was made at. */
	uint64 GetRevision() const { return Revision; }

private:
	/** A string of Strings: where it starts and how long it is. */
	struct FPiece
	{
		int32 Start = 0;
		int32 Length = 0;
	};
	struct FOffer
	{
		FPiece AssetId;
		FPiece SecondId;
		FPiece Name;
	};

	FPiece Keep(const FString& Text);
	FString Piece(const FPiece& Piece) const { return FString(Piece.Length, Strings.GetData() + Piece.Start); }

	TMap<FString, FString> LibraryIds;
	TArray<FOffer> Offers;
	/** The offers' strings end to end: one block instead of three allocations an asset. */
	TArray<TCHAR> Strings;
	FTeskuLibraryWordIndex Texts;
	uint64 Revision = 0;
};
