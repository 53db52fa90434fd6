#include "UI/Windows/TeskuPaletteLibrary.h"

#include "Api/TeskuAssetModel.h"
#include "Services/TeskuLibraryService.h"
#include "Storage/TeskuAllListing.h"
#include "Storage/TeskuProjectsCache.h"
#include "Templates/UniquePtr.h"

namespace
{
	/**
	 * The unit lower-cased twice: a case-blind search lowers both sides of a unit once more, so an
	 * exact search of a text folded so finds what a case-blind one found in the once-lowered text.
	 * A 0 becomes a space, which no word holds either, so the text reads on past it as before.
	 */
	TCHAR Fold(TCHAR Unit)
	{
		if (Unit < 0x80) { return Unit == 0 ? TEXT(' ') : ((Unit >= TEXT('A') && Unit <= TEXT('Z')) ? (TCHAR)(Unit + 32) : Unit); }
		return FChar::ToLower(FChar::ToLower(Unit));
	}

	/** Writes the part's units folded at Out and answers the place after them. */
	TCHAR* WriteFolded(TCHAR* Out, const FString& Part)
	{
		const TCHAR* Unit = *Part;
		for (const TCHAR* const End = Unit + Part.Len(); Unit < End; ++Unit) { *Out++ = Fold(*Unit); }
		return Out;
	}

	/** Name, raw name, category, tags and search text, a space between each: what an asset's words are found in. */
	void WriteMatchText(TArray<TCHAR>& Out, const FTeskuAssetModel& Asset)
	{
		int32 Length = Asset.Name.Len() + Asset.RawName.Len() + Asset.Category.Len() + Asset.SearchText.Len() + 3 + FMath::Max(Asset.Tags.Num() - 1, 0) + 1;
		for (const FString& Tag : Asset.Tags) { Length += Tag.Len(); }
		// Written through a pointer into room made once: a unit appended at a time costs more than the folding.
		Out.SetNumUninitialized(Length);
		TCHAR* At = Out.GetData();
		At = WriteFolded(At, Asset.Name);
		*At++ = TEXT(' ');
		At = WriteFolded(At, Asset.RawName);
		*At++ = TEXT(' ');
		At = WriteFolded(At, Asset.Category);
		*At++ = TEXT(' ');
		for (int32 Index = 0; Index < Asset.Tags.Num(); ++Index)
		{
			if (Index > 0) { *At++ = TEXT(' '); }
			At = WriteFolded(At, Asset.Tags[Index]);
		}
		*At++ = TEXT(' ');
		At = WriteFolded(At, Asset.SearchText);
		check(At == Out.GetData() + Out.Num());
	}
}

const FTeskuPaletteLibrary& FTeskuPaletteLibrary::Current()
{
	static TUniquePtr<FTeskuPaletteLibrary> Held;
	FTeskuLibraryService& Library = FTeskuLibraryService::Get();
	if (!Held.IsValid() || Held->Revision != Library.GetRevision()) { Held = MakeUnique<FTeskuPaletteLibrary>(Make(Library)); }
	return *Held;
}

FTeskuPaletteLibrary::FPiece FTeskuPaletteLibrary::Keep(const FString& Text)
{
	const FPiece Kept{Strings.Num(), Text.Len()};
	Strings.Append(*Text, Text.Len());
	return Kept;
}

FTeskuPaletteLibrary FTeskuPaletteLibrary::Make(FTeskuLibraryService& Library)
{
	FTeskuPaletteLibrary Made;
	const FTeskuAllListing& Listing = Library.GetAllListing();
	const FTeskuProjectsCache& Cache = Library.ReadCache();
	const int32 Count = Listing.Assets.Num() + Cache.NumAssets();
	Made.LibraryIds.Reserve(Count);
	auto NoteLibraryId = [&Made](const FTeskuAssetModel& Asset)
	{
		if (!Asset.LibraryAssetId.IsEmpty()) { Made.LibraryIds.Add(Asset.AssetId, Asset.LibraryAssetId); }
	};
	for (const FTeskuAssetModel& Asset : Listing.Assets) { NoteLibraryId(Asset); }
	for (const FTeskuProjectModel& Project : Cache.Projects)
	{
		for (const FTeskuAssetModel& Asset : Project.Assets) { NoteLibraryId(Asset); }
	}

	Made.Offers.Reserve(Count);
	Made.Strings.Reserve(Count * 40);
	Made.Texts.Reserve(Count, 96);
	TArray<TCHAR> Text;
	auto Prepare = [&Made, &Library, &Text](const FTeskuAssetModel& Asset)
	{
		if (Asset.AssetId.IsEmpty() || !Asset.IsMinted() || Library.IsMaterial(Asset.AssetId)) { return; }
		FOffer& Offer = Made.Offers.AddDefaulted_GetRef();
		Offer.AssetId = Made.Keep(Asset.AssetId);
		const FString* Mapped = Asset.LibraryAssetId.IsEmpty() ? Made.LibraryIds.Find(Asset.AssetId) : nullptr;
		Offer.SecondId = Made.Keep(!Asset.LibraryAssetId.IsEmpty() ? Asset.LibraryAssetId : (Mapped ? *Mapped : FString()));
		Offer.Name = Made.Keep(Asset.Name.IsEmpty() ? Asset.RawName : Asset.Name);
		WriteMatchText(Text, Asset);
		Made.Texts.Add(Text.GetData(), Text.Num());
	};
	for (const FTeskuAssetModel& Asset : Listing.Assets) { Prepare(Asset); }
	for (const FTeskuProjectModel& Project : Cache.Projects)
	{
		for (const FTeskuAssetModel& Asset : Project.Assets) { Prepare(Asset); }
	}
	// Read last: the reads above may have loaded what they read, which moves the revision.
	Made.Revision = Library.GetRevision();
	return Made;
}

TArray<FString> FTeskuPaletteLibrary::FoldWords(const TArray<FString>& Words)
{
	TArray<FString> Folded;
	Folded.Reserve(Words.Num());
	for (const FString& Word : Words) { Folded.Add(Word.ToLower()); }
	return Folded;
}
