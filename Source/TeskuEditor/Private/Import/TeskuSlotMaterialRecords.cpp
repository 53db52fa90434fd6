/*
 * Decides which of the package's materials each mesh slot is made of and, for a slot that mixes
 * metal with something else, draws a small mask of material indices. Words in the slot's name are
 * tried first, then those in the package's material path, then the metallic map or value; the
 * first material is the fallback. The metallic step needs both a metal and a non-metal material in
 * the list, as it can do no more than choose between those two. The records come out in the order
 * of the slot names, one for each.
 */
#include "TeskuSlotMaterialRecords.h"

#include "Import/TeskuUsdAssetInfo.h"
#include "Misc/Paths.h"
#include "TeskuTextureBuilder.h"

namespace Tesku::Private::SlotMaterialRecords
{
	// Words too general to tell materials apart; without this filter a slot called "Material_1"
	// would match a class such as "raw material".
	const TSet<FString>& StopWords()
	{
		static const TSet<FString> Words = {TEXT("other"), TEXT("generic"), TEXT("material"), TEXT("materials"), TEXT("raw"), TEXT("untreated")};
		return Words;
	}

	FString TermWord(const FTeskuTerm& Term)
	{
		return Term.Token.IsEmpty() ? Term.Value.ToLower() : Term.Token;
	}

	bool IsWordChar(TCHAR Char)
	{
		return (Char >= 'a' && Char <= 'z') || (Char >= 'A' && Char <= 'Z') || (Char >= '0' && Char <= '9') || (Char > 127 && FChar::IsAlnum(Char));
	}
}

// Splits at characters that are not letters or digits, so "M_Oak02-Top" gives "m", "oak02" and
// "top"; a change of case does not split. Text without such characters gives an empty array.
TArray<FString> FTeskuSlotMaterialRecords::SplitWords(const FString& Text)
{
	TArray<FString> Words;
	const FString Lower = Text.ToLower();
	FString Word;
	for (const TCHAR Char : Lower)
	{
		if (Tesku::Private::SlotMaterialRecords::IsWordChar(Char))
		{
			Word.AppendChar(Char);
		}
		else if (!Word.IsEmpty())
		{
			Words.Add(MoveTemp(Word));
			Word.Reset();
		}
	}
	if (!Word.IsEmpty())
	{
		Words.Add(MoveTemp(Word));
	}
	return Words;
}

TSet<FString> FTeskuSlotMaterialRecords::ClassWordsOf(const FTeskuMaterialInfo& Material)
{
	TSet<FString> Words;
	for (const FTeskuTerm* Term : {&Material.MaterialClass, &Material.Substrate, &Material.SubstrateDetail})
	{
		for (const FString* Text : {&Term->Token, &Term->Value})
		{
			for (const FString& Word : SplitWords(*Text))
			{
				if (Word.Len() >= 3 && !Tesku::Private::SlotMaterialRecords::StopWords().Contains(Word))
				{
					Words.Add(Word);
				}
			}
		}
	}
	return Words;
}

// The first material in list order that shares a whole word wins, even when a later one shares
// more. With {metal, steel} before {wood, oak}, "M_Oak_Top" gives 1.
int32 FTeskuSlotMaterialRecords::FindMaterialForName(const FString& Name, const TArray<FTeskuMaterialInfo>& Materials)
{
	const TArray<FString> Words = SplitWords(Name);
	if (Words.IsEmpty())
	{
		return INDEX_NONE;
	}
	for (int32 Index = 0; Index < Materials.Num(); ++Index)
	{
		const TSet<FString> ClassWords = ClassWordsOf(Materials[Index]);
		for (const FString& Word : Words)
		{
			if (ClassWords.Contains(Word))
			{
				return Index;
			}
		}
	}
	return INDEX_NONE;
}

bool FTeskuSlotMaterialRecords::IsMetalMaterial(const FTeskuMaterialInfo& Material)
{
	return Material.MaterialClass.Token.Equals(TEXT("metal"), ESearchCase::IgnoreCase) ||
		Material.MaterialClass.Value.Contains(TEXT("metal"), ESearchCase::IgnoreCase);
}

int32 FTeskuSlotMaterialRecords::FindMaterialByMetalness(const TArray<FTeskuMaterialInfo>& Materials, bool bMetal)
{
	for (int32 Index = 0; Index < Materials.Num(); ++Index)
	{
		if (IsMetalMaterial(Materials[Index]) == bMetal)
		{
			return Index;
		}
	}
	return INDEX_NONE;
}

FTeskuSlotMaterial FTeskuSlotMaterialRecords::MakeSlotRecord(FName SlotName, const TArray<FTeskuMaterialInfo>& Materials, int32 Index, const FString& MatchedBy)
{
	using namespace Tesku::Private::SlotMaterialRecords;
	FTeskuSlotMaterial Record;
	Record.SlotName = SlotName;
	Record.MatchedBy = MatchedBy;
	if (Materials.IsValidIndex(Index))
	{
		const FTeskuMaterialInfo& Material = Materials[Index];
		Record.MaterialIndex = Index;
		Record.MaterialClass = TermWord(Material.MaterialClass);
		Record.Substrate = TermWord(Material.Substrate);
		Record.Finish = TermWord(Material.Finish);
	}
	return Record;
}

// False has two meanings: unusable input leaves the slot untouched, while a map almost all of one
// kind sets its MaterialIndex to that kind. Metal on 50 of 10000 texels is 0.005, which gives
// OtherIndex and no mask. From 0.01 to 0.99 a mask is made and MaterialIndex stays as it was.
bool FTeskuSlotMaterialRecords::BuildClassMask(const TArray<uint8>& Metallic, int32 Width, int32 Height, int32 MetalIndex, int32 OtherIndex,
	FTeskuSlotMaterial& Slot)
{
	const int64 Count = int64(Width) * int64(Height);
	// Both indices are stored as mask bytes, so they have to fit in one.
	if (Width < 1 || Height < 1 || int64(Metallic.Num()) < Count || MetalIndex < 0 || MetalIndex > 254 || OtherIndex < 0 || OtherIndex > 254)
	{
		return false;
	}
	int64 MetalTexels = 0;
	for (int64 Index = 0; Index < Count; ++Index)
	{
		MetalTexels += Metallic[Index] >= 128 ? 1 : 0;
	}
	const double Fraction = double(MetalTexels) / double(Count);
	const int32 Dominant = Fraction > 0.5 ? MetalIndex : OtherIndex;
	if (Fraction < 0.01 || Fraction > 0.99)
	{
		Slot.MaterialIndex = Dominant;
		return false;
	}
	// Each cell covers at least one source row and column, cut at the image's edge.
	auto Span = [](int64 Cell, int64 Size, int64& OutBegin, int64& OutEnd)
	{
		// For a side of 4, 10 rows give cells starting at 0, 2, 5 and 7. With 2 rows the starts
		// are 0, 0, 1 and 1, and the minimum length of one makes neighbouring cells share a row
		// instead of being empty.
		OutBegin = FMath::Min(Cell * Size / ClassMaskSide, Size);
		OutEnd = FMath::Min(FMath::Max((Cell + 1) * Size / ClassMaskSide, OutBegin + 1), Size);
	};
	TArray<uint8> Mask;
	Mask.SetNumUninitialized(ClassMaskSide * ClassMaskSide);
	for (int64 Row = 0; Row < ClassMaskSide; ++Row)
	{
		int64 RowBegin = 0;
		int64 RowEnd = 0;
		Span(Row, Height, RowBegin, RowEnd);
		for (int64 Column = 0; Column < ClassMaskSide; ++Column)
		{
			int64 ColumnBegin = 0;
			int64 ColumnEnd = 0;
			Span(Column, Width, ColumnBegin, ColumnEnd);
			int64 Sum = 0;
			int64 Covered = 0;
			for (int64 Y = RowBegin; Y < RowEnd; ++Y)
			{
				for (int64 X = ColumnBegin; X < ColumnEnd; ++X)
				{
					Sum += Metallic[Y * Width + X];
					++Covered;
				}
			}
			// Compares the cell's mean with 128 without dividing, a tie being metal. Texels of
			// 255, 255, 0 and 0 sum to 510, below 512, so the cell is not metal.
			const bool bMetal = Covered > 0 && Sum >= 128 * Covered;
			Mask[int32(Row * ClassMaskSide + Column)] = uint8(bMetal ? MetalIndex : OtherIndex);
		}
	}
	Slot.ClassMask = MoveTemp(Mask);
	Slot.ClassMaskSize = ClassMaskSide;
	return true;
}

TArray<FTeskuSlotMaterial> FTeskuSlotMaterialRecords::BuildSlotMaterialRecords(const FTeskuUsdAssetInfo& Info, const TArray<FName>& SlotNames)
{
	const TArray<FTeskuMaterialInfo>& Materials = Info.Enrichment.Materials;
	const int32 Metal = FindMaterialByMetalness(Materials, true);
	const int32 Other = FindMaterialByMetalness(Materials, false);
	const bool bMixed = Metal != INDEX_NONE && Other != INDEX_NONE;
	TArray<FTeskuSlotMaterial> Records;
	for (const FName& SlotName : SlotNames)
	{
		if (Materials.IsEmpty())
		{
			Records.Add(MakeSlotRecord(SlotName, Materials, INDEX_NONE, TEXT("none")));
			continue;
		}
		// FName comparison ignores case. When this is null, the path and metallic steps are
		// skipped.
		const FTeskuUsdMaterialSlot* PackageSlot =
			Info.MaterialSlots.FindByPredicate([&](const FTeskuUsdMaterialSlot& Slot) { return FName(*Slot.SlotName) == SlotName; });
		int32 Index = FindMaterialForName(SlotName.ToString(), Materials);
		if (Index == INDEX_NONE && PackageSlot && !PackageSlot->MaterialPath.IsEmpty())
		{
			Index = FindMaterialForName(FPaths::GetBaseFilename(PackageSlot->MaterialPath), Materials);
		}
		if (Index != INDEX_NONE)
		{
			Records.Add(MakeSlotRecord(SlotName, Materials, Index, TEXT("name")));
			continue;
		}
		FTeskuSlotMaterial Record = MakeSlotRecord(SlotName, Materials, 0, TEXT("asset"));
		if (bMixed && PackageSlot)
		{
			const FTeskuUsdTexture* Map = PackageSlot->FindTexture(TEXT("metallic"));
			if (Map && !Map->Bytes.IsEmpty())
			{
				int32 Width = 0;
				int32 Height = 0;
				TArray<uint8> Pixels;
				if (FTeskuTextureBuilder::DecodeUsdTexture(Map->Bytes, Width, Height, Pixels))
				{
					TArray<uint8> Red;
					Red.SetNumUninitialized(Width * Height);
					for (int32 Texel = 0; Texel < Red.Num(); ++Texel)
					{
						Red[Texel] = Pixels[Texel * 4 + 2];
					}
					// BuildClassMask can change the index even when it returns false, so it works
					// on a copy. A changed index then means one kind dominates, and the record is
					// rebuilt so that its class words belong to the new material.
					FTeskuSlotMaterial Probe = Record;
					if (BuildClassMask(Red, Width, Height, Metal, Other, Probe))
					{
						Record = MoveTemp(Probe);
					}
					else if (Probe.MaterialIndex != Record.MaterialIndex)
					{
						Record = MakeSlotRecord(SlotName, Materials, Probe.MaterialIndex, TEXT("metallic"));
					}
				}
			}
			else if (!Map && Info.MaterialSlots.Num() > 1)
			{
				// Without a map the slot's constant decides: 0.49 gives the non-metal, 0.5 the
				// metal. A package with a single slot keeps the fallback, as does a slot whose map
				// is present but has no bytes.
				Record = MakeSlotRecord(SlotName, Materials, PackageSlot->Metallic < 0.5f ? Other : Metal, TEXT("metallic"));
			}
		}
		Records.Add(MoveTemp(Record));
	}
	return Records;
}
