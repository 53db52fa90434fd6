/*
 * Finds and ranks assets that could replace a blockout. FindCandidates scores local assets, then
 * the library listing and the cached projects, by words; CandidatesFromSearchRows adds search
 * answers to a blockout's existing list. Both compare sizes where these are known and end in
 * Finish, which sorts, drops repeats and cuts. The order of the sources matters: ids taken from an
 * earlier one go into a Seen set that keeps the same asset from coming back from a later one.
 */
#include "Api/TeskuAssetModel.h"
#include "Commands/TeskuCommandHelpers.h"
#include "Dom/JsonObject.h"
#include "Place/TeskuBlockouts.h"
#include "Place/TeskuDropPlacement.h"
#include "Search/TeskuLocalLibrary.h"
#include "Services/TeskuLibraryService.h"

namespace Tesku::Private::BlockoutCandidates
{
	// Scene words can add at most this much, so a full name match with every scene word found
	// scores 1.0 + 0.15 = 1.15.
	constexpr double SceneWordWeight = 0.15;
	constexpr double NameHit = 1.0;
	constexpr double OtherHit = 0.6;
	/** Likeness of an unknown size in the ordering. */
	constexpr double UnknownSizeMatch = 0.4;
	// Size matches no further apart than this count as equal, and the source decides instead.
	constexpr double SizeTolerance = 0.02;
	constexpr double MatchVerdictScore = 0.9;
	constexpr double OtherVerdictScore = 0.6;
	// Shorter sides are left out of the size comparison; this also keeps zero out of the division
	// and the logarithm.
	constexpr double MinSideCm = 1.0;
	constexpr double GivenSizeEpsilonCm = 0.0001;

	/** Divided rather than multiplied by 0.01, so 0.94 is written 0.94 and not 0.9400000000000001. */
	double RoundTwo(double Value) { return FMath::FloorToDouble(Value * 100.0 + 0.5) / 100.0; }

	// One side above the epsilon is enough, so a flat box still counts as having a size.
	bool HasSize(const FVector& Size) { return Size.GetAbs().GetMax() > GivenSizeEpsilonCm; }

	/** |ln(a / b)| added to the sum when both sides count. */
	void AddSideTerm(double A, double B, double& Sum, int32& Terms)
	{
		if (A < MinSideCm || B < MinSideCm) { return; }
		Sum += FMath::Abs(FMath::Loge(A / B));
		++Terms;
	}

	/** The state of one FindCandidates run. */
	struct FSearch
	{
		TArray<FString> Query;
		TArray<FString> Extra;
		/** Asset id to library asset id, over the listing and the cache. */
		TMap<FString, FString> LibraryIds;
		// Holds both the asset ids and the library ids of what was taken, so a record is
		// recognised under either.
		TSet<FString> Seen;
		TMap<FString, FString> Imported;
		TArray<FTeskuBlockoutCandidate> Result;
	};

	// Adds a listing or cache record unless it was taken already, is not minted, matches no query
	// word or is a material. LibraryIds and Imported must be filled before the first call.
	void AddLibraryCandidate(FSearch& Search, const FTeskuAssetModel& Record)
	{
		if (Record.AssetId.IsEmpty() || Search.Seen.Contains(Record.AssetId)) { return; }
		FString LibraryId = Record.LibraryAssetId;
		// The record's own library id comes first; the map helps when another record of the same
		// asset carried it.
		if (LibraryId.IsEmpty())
		{
			if (const FString* Mapped = Search.LibraryIds.Find(Record.AssetId)) { LibraryId = *Mapped; }
		}
		if ((!LibraryId.IsEmpty() && Search.Seen.Contains(LibraryId)) || !Record.IsMinted()) { return; }
		const FString Name = Record.Name.IsEmpty() ? Record.RawName : Record.Name;
		const FString Other = FString::Join(TArray<FString>{Record.RawName, Record.Category, FString::Join(Record.Tags, TEXT(" ")), Record.SearchText}, TEXT(" "));
		const double Score = FTeskuBlockouts::NameScore(Search.Query, Search.Extra, Name, Other);
		// Materials cannot stand in a blockout's place.
		if (Score <= 0.0 || FTeskuLibraryService::Get().KindOf(Record.AssetId).Equals(FTeskuLibraryService::KindMaterial(), ESearchCase::IgnoreCase)) { return; }
		// Marked only once the record is accepted: a rejected record does not block a later one
		// with the same id.
		Search.Seen.Add(Record.AssetId);
		if (const FString* Mapped = Search.LibraryIds.Find(Record.AssetId)) { Search.Seen.Add(*Mapped); }
		if (!LibraryId.IsEmpty()) { Search.Seen.Add(LibraryId); }
		FTeskuBlockoutCandidate& Candidate = Search.Result.AddDefaulted_GetRef();
		Candidate.AssetId = Record.AssetId;
		Candidate.Name = Name;
		Candidate.NameScore = Score;
		if (const FString* Path = Search.Imported.Find(Record.AssetId)) { Candidate.AssetPath = *Path; }
		// An asset that is already imported ranks as a project asset, although it was found
		// through the library.
		Candidate.Source = Candidate.AssetPath.IsEmpty() ? ETeskuCandidateSource::Library : ETeskuCandidateSource::Project;
		Candidate.Size = TeskuPlace::AssetSizeFromListing(Record);
	}

	/** Sorted, cleared of repeats and cut to the limit. */
	void Finish(TArray<FTeskuBlockoutCandidate>& Candidates, int32 Limit)
	{
		// The order counts: sorting first makes the best of several repeats the one that stays,
		// and cutting last keeps repeats from using up places. A limit of zero or less cuts
		// nothing.
		FTeskuBlockouts::SortCandidates(Candidates);
		FTeskuBlockouts::DropDuplicates(Candidates);
		if (Limit > 0 && Limit < Candidates.Num()) { Candidates.SetNum(Limit); }
	}

	// Merges the sorted runs [Begin, Middle) and [Middle, End) through Scratch, which must already
	// hold at least End elements because it is written by index.
	void MergeRuns(TArray<FTeskuBlockoutCandidate>& Items, TArray<FTeskuBlockoutCandidate>& Scratch, int32 Begin, int32 Middle, int32 End)
	{
		int32 Left = Begin;
		int32 Right = Middle;
		int32 Out = Begin;
		while (Left < Middle && Right < End)
		{
			// Only a right element that goes strictly before the left one overtakes it: stable.
			if (FTeskuBlockouts::CandidateBefore(Items[Right], Items[Left])) { Scratch[Out++] = MoveTemp(Items[Right++]); }
			else { Scratch[Out++] = MoveTemp(Items[Left++]); }
		}
		while (Left < Middle) { Scratch[Out++] = MoveTemp(Items[Left++]); }
		while (Right < End) { Scratch[Out++] = MoveTemp(Items[Right++]); }
		for (int32 Index = Begin; Index < End; ++Index) { Items[Index] = MoveTemp(Scratch[Index]); }
	}
}

// Asset id to object path. Without the hook the map is empty and no asset counts as imported.
TMap<FString, FString> FTeskuBlockouts::ImportedAssets()
{
	const FTeskuLibraryService& Service = FTeskuLibraryService::Get();
	return Service.FindImportedAssetsHook ? Service.FindImportedAssetsHook() : TMap<FString, FString>();
}

const TCHAR* FTeskuBlockouts::SourceName(ETeskuCandidateSource Source)
{
	switch (Source)
	{
	case ETeskuCandidateSource::Project: return TEXT("project");
	case ETeskuCandidateSource::Search: return TEXT("tesku_search");
	default: return TEXT("library");
	}
}

TSharedPtr<FJsonObject> FTeskuBlockoutCandidate::ToJson() const
{
	using namespace Tesku::Private::BlockoutCandidates;
	TSharedPtr<FJsonObject> Json = MakeShared<FJsonObject>();
	Json->SetStringField(TEXT("source"), FTeskuBlockouts::SourceName(Source));
	Json->SetStringField(TEXT("name"), Name);
	if (!AssetId.IsEmpty()) { Json->SetStringField(TEXT("asset_id"), AssetId); }
	if (!AssetPath.IsEmpty()) { Json->SetStringField(TEXT("asset_path"), AssetPath); }
	// Sizes are kept in cm and written in metres.
	if (Size.IsSet()) { Json->SetField(TEXT("size_m"), TeskuCommands::VectorToJson(Size.GetValue() * 0.01)); }
	Json->SetNumberField(TEXT("name_score"), RoundTwo(NameScore));
	if (SizeMatch.IsSet()) { Json->SetNumberField(TEXT("size_match"), RoundTwo(SizeMatch.GetValue())); }
	return Json;
}

// Tests only the start of a word: "chair" is found in "arm chair" and "chairs" but not in
// "armchair". Anything but a letter before the hit counts as a boundary, digits and underscores
// included. The comparison is case-sensitive.
bool FTeskuBlockouts::StartsWord(const FString& Text, const FString& Word)
{
	if (Word.IsEmpty()) { return false; }
	int32 From = 0;
	while (true)
	{
		const int32 Hit = Text.Find(Word, ESearchCase::CaseSensitive, ESearchDir::FromStart, From);
		if (Hit == INDEX_NONE) { return false; }
		if (Hit == 0 || !FChar::IsAlpha(Text[Hit - 1])) { return true; }
		From = Hit + 1;
	}
}

// The mean over the query words, where a hit in the name counts 1.0 and one only in the other text
// 0.6, plus a share for scene words. With one query word of two in the name and the other in the
// tags, the base is (1.0 + 0.6) / 2 = 0.8; one scene word of two found adds 0.15 * 1 / 2, giving
// 0.875.
double FTeskuBlockouts::NameScore(const TArray<FString>& QueryWords, const TArray<FString>& ExtraWords, const FString& Name, const FString& Other)
{
	using namespace Tesku::Private::BlockoutCandidates;
	if (QueryWords.IsEmpty()) { return 0.0; }
	const FString NameText = NormaliseText(Name);
	const FString OtherText = NormaliseText(Other);
	double Base = 0.0;
	for (const FString& Word : QueryWords)
	{
		if (StartsWord(NameText, Word)) { Base += NameHit; }
		else if (StartsWord(OtherText, Word)) { Base += OtherHit; }
	}
	// Scene words alone never make a candidate.
	if (Base <= 0.0) { return 0.0; }
	double Score = Base / QueryWords.Num();
	if (!ExtraWords.IsEmpty())
	{
		int32 Found = 0;
		for (const FString& Word : ExtraWords)
		{
			if (StartsWord(NameText, Word) || StartsWord(OtherText, Word)) { ++Found; }
		}
		// The weight is multiplied in first, which makes the division a floating-point one; Found
		// / Num alone would be cut to a whole number.
		Score += SceneWordWeight * Found / ExtraWords.Num();
	}
	return Score;
}

// The geometric mean of the side ratios, 1 for equal boxes. For 100 x 50 x 100 against 50 x 200 x
// 100 the sorted sides give the ratios 2, 1 and 1: the sum is ln 2 = 0.693, its mean 0.231, and
// the result about 0.79. When no side can be compared the result is 0.
double FTeskuBlockouts::SizeMatch(const FVector& A, const FVector& B)
{
	using namespace Tesku::Private::BlockoutCandidates;
	const FVector AbsA = A.GetAbs();
	const FVector AbsB = B.GetAbs();
	double Sum = 0.0;
	int32 Terms = 0;
	// Footprints compare as sorted pairs: a box turned a quarter matches fully.
	AddSideTerm(FMath::Max(AbsA.X, AbsA.Y), FMath::Max(AbsB.X, AbsB.Y), Sum, Terms);
	AddSideTerm(FMath::Min(AbsA.X, AbsA.Y), FMath::Min(AbsB.X, AbsB.Y), Sum, Terms);
	AddSideTerm(AbsA.Z, AbsB.Z, Sum, Terms);
	return Terms == 0 ? 0.0 : FMath::Exp(-(Sum / Terms));
}

// Compares the name score in rounded tenths, then the size match, the source and the name. Scores
// of 0.80 and 0.84 both round to 8, so size decides between them. An unknown size stands as 0.4: a
// known match of 0.5 goes before it, one of 0.3 after it.
bool FTeskuBlockouts::CandidateBefore(const FTeskuBlockoutCandidate& A, const FTeskuBlockoutCandidate& B)
{
	using namespace Tesku::Private::BlockoutCandidates;
	const double TenthsA = FMath::FloorToDouble(A.NameScore * 10.0 + 0.5);
	const double TenthsB = FMath::FloorToDouble(B.NameScore * 10.0 + 0.5);
	if (TenthsA != TenthsB) { return TenthsA > TenthsB; }
	const double SizeA = A.SizeMatch.Get(UnknownSizeMatch);
	const double SizeB = B.SizeMatch.Get(UnknownSizeMatch);
	// The tolerance is not transitive: 0.50 ties with 0.515 and 0.515 with 0.53, yet 0.53 goes
	// before 0.50. Sorting must therefore go through SortCandidates.
	if (FMath::Abs(SizeA - SizeB) > SizeTolerance) { return SizeA > SizeB; }
	if (A.Source != B.Source) { return static_cast<uint8>(A.Source) < static_cast<uint8>(B.Source); }
	return A.Name.Compare(B.Name, ESearchCase::IgnoreCase) < 0;
}

void FTeskuBlockouts::SortCandidates(TArray<FTeskuBlockoutCandidate>& Candidates)
{
	using namespace Tesku::Private::BlockoutCandidates;
	// Bottom-up merge sort: the size tolerance makes the predicate no strict weak order, which a
	// general sort would be undefined over; merging only ever asks "does the right one go first".
	const int32 Count = Candidates.Num();
	if (Count < 2) { return; }
	TArray<FTeskuBlockoutCandidate> Scratch;
	Scratch.SetNum(Count);
	for (int32 Width = 1; Width < Count; Width *= 2)
	{
		// A last run without a partner is skipped and waits for a wider pass. With five items,
		// width 1 merges 0-1 and 2-3, width 2 merges 0-3, and width 4 brings in the fifth.
		for (int32 Begin = 0; Begin < Count - Width; Begin += 2 * Width)
		{
			MergeRuns(Candidates, Scratch, Begin, Begin + Width, FMath::Min(Begin + 2 * Width, Count));
		}
	}
}

// Name in lower case plus the size rounded to whole cm; ids play no part. An unknown size is
// written as zeros, so two assets with the same name and no size count as repeats.
FString FTeskuBlockouts::DuplicateKey(const FTeskuBlockoutCandidate& Candidate)
{
	const FVector Size = Candidate.Size.Get(FVector::ZeroVector);
	return FString::Printf(TEXT("%s|%.0f|%.0f|%.0f"), *Candidate.Name.ToLower(), Size.X, Size.Y, Size.Z);
}

// The first candidate with a key stays, so the list has to be sorted before this call.
void FTeskuBlockouts::DropDuplicates(TArray<FTeskuBlockoutCandidate>& Candidates)
{
	TSet<FString> Keys;
	TArray<FTeskuBlockoutCandidate> Kept;
	Kept.Reserve(Candidates.Num());
	for (FTeskuBlockoutCandidate& Candidate : Candidates)
	{
		bool bAlready = false;
		Keys.Add(DuplicateKey(Candidate), &bAlready);
		if (!bAlready) { Kept.Add(MoveTemp(Candidate)); }
	}
	Candidates = MoveTemp(Kept);
}

// "120x60x75" becomes (120, 60, 75). Anything but three positive numbers gives no size; empty
// pieces are dropped before the count.
TOptional<FVector> FTeskuBlockouts::ParseDimensions(const FString& Text)
{
	TArray<FString> Pieces;
	Text.ParseIntoArray(Pieces, TEXT("x"), true);
	if (Pieces.Num() != 3) { return {}; }
	FVector Size;
	for (int32 Axis = 0; Axis < 3; ++Axis)
	{
		const FString Piece = Pieces[Axis].TrimStartAndEnd();
		if (!Piece.IsNumeric()) { return {}; }
		const double Value = FCString::Atod(*Piece);
		// Written as a negation so that a NaN is refused too.
		if (!(Value > 0.0)) { return {}; }
		Size[Axis] = Value;
	}
	return Size;
}

// The listing is searched before the cache, and the record is returned as a copy.
TOptional<FTeskuAssetModel> FTeskuBlockouts::FindListedAsset(const FString& AssetId)
{
	FTeskuLibraryService& Service = FTeskuLibraryService::Get();
	for (const FTeskuAssetModel& Record : Service.GetAllListing().Assets)
	{
		if (Record.AssetId.Equals(AssetId, ESearchCase::IgnoreCase)) { return Record; }
	}
	if (const FTeskuAssetModel* Cached = Service.ReadCache().FindAsset(AssetId)) { return *Cached; }
	return {};
}

TArray<FTeskuBlockoutCandidate> FTeskuBlockouts::FindCandidates(const FString& WordsText, const FString& SceneText, const TOptional<FVector>& Size, int32 Limit)
{
	using namespace Tesku::Private::BlockoutCandidates;
	FSearch Search;
	Search.Query = Words(WordsText);
	if (Search.Query.IsEmpty()) { return {}; }
	for (const FString& Word : Words(SceneText))
	{
		// A word in both texts counts as a query word only, so it is not scored twice.
		if (!Search.Query.Contains(Word)) { Search.Extra.Add(Word); }
	}

	FTeskuLibraryService& Service = FTeskuLibraryService::Get();
	const TArray<FTeskuAssetModel>& Listing = Service.GetAllListing().Assets;
	const TArray<FTeskuProjectModel>& Projects = Service.ReadCache().Projects;
	auto MapLibraryId = [&Search](const FTeskuAssetModel& Record)
	{
		if (!Record.LibraryAssetId.IsEmpty()) { Search.LibraryIds.Add(Record.AssetId, Record.LibraryAssetId); }
	};
	// The mapping has to be complete before any candidate is made, since the local assets below
	// look their library ids up in it. For an id in both sources the cache's entry replaces the
	// listing's.
	for (const FTeskuAssetModel& Record : Listing) { MapLibraryId(Record); }
	for (const FTeskuProjectModel& Project : Projects)
	{
		for (const FTeskuAssetModel& Record : Project.Assets) { MapLibraryId(Record); }
	}

	// Local assets go first, so the copy in the project wins over the library's record of the same
	// asset.
	for (const FTeskuLocalAsset& Asset : FTeskuLocalLibrary::Get().Assets())
	{
		const FString Other = FString::Join(TArray<FString>{Asset.Category, Asset.Subcategory, FString::Join(Asset.Keywords, TEXT(" ")),
			FString::Join(Asset.Materials, TEXT(" ")), Asset.SearchText}, TEXT(" "));
		const double Score = NameScore(Search.Query, Search.Extra, Asset.Name, Other);
		if (Score <= 0.0) { continue; }
		FTeskuBlockoutCandidate& Candidate = Search.Result.AddDefaulted_GetRef();
		Candidate.Source = ETeskuCandidateSource::Project;
		Candidate.AssetId = Asset.AssetId;
		Candidate.AssetPath = Asset.ObjectPath();
		Candidate.Name = Asset.Name;
		Candidate.Size = ParseDimensions(Asset.DimensionsCm);
		Candidate.NameScore = Score;
		if (!Asset.AssetId.IsEmpty()) { Search.Seen.Add(Asset.AssetId); }
		if (const FString* Mapped = Search.LibraryIds.Find(Asset.AssetId)) { Search.Seen.Add(*Mapped); }
		if (!Asset.LibraryAssetId.IsEmpty()) { Search.Seen.Add(Asset.LibraryAssetId); }
	}

	Search.Imported = ImportedAssets();
	for (const FTeskuAssetModel& Record : Listing) { AddLibraryCandidate(Search, Record); }
	for (const FTeskuProjectModel& Project : Projects)
	{
		for (const FTeskuAssetModel& Record : Project.Assets) { AddLibraryCandidate(Search, Record); }
	}

	// Without a usable box no candidate gets a size match; all then count as 0.4, and the order
	// rests on name score, source and name.
	if (Size.IsSet() && HasSize(Size.GetValue()))
	{
		for (FTeskuBlockoutCandidate& Candidate : Search.Result)
		{
			if (Candidate.Size.IsSet()) { Candidate.SizeMatch = SizeMatch(Candidate.Size.GetValue(), Size.GetValue()); }
		}
	}
	Finish(Search.Result, Limit);
	return MoveTemp(Search.Result);
}

// Extends the blockout's own list, so candidates found earlier compete with the new ones for the
// places within Limit.
void FTeskuBlockouts::CandidatesFromSearchRows(FTeskuBlockoutInfo& Blockout, const TArray<TSharedPtr<FJsonObject>>& Rows, int32 Limit)
{
	using namespace Tesku::Private::BlockoutCandidates;
	const TMap<FString, FString> Imported = ImportedAssets();
	TSet<FString> Seen;
	for (const FTeskuBlockoutCandidate& Candidate : Blockout.Candidates) { Seen.Add(Candidate.AssetId); }
	TArray<TSharedPtr<FJsonObject>> Taken;
	for (const TSharedPtr<FJsonObject>& Row : Rows)
	{
		if (!Row) { continue; }
		FString AssetId, Verdict, MeshId, Name;
		Row->TryGetStringField(TEXT("pbr_asset_id"), AssetId);
		Row->TryGetStringField(TEXT("verdict"), Verdict);
		Row->TryGetStringField(TEXT("mesh_asset_id"), MeshId);
		Row->TryGetStringField(TEXT("name"), Name);
		// Rows without a mesh and rows judged weak are passed over, as are ids that the blockout
		// already lists or an earlier row brought.
		if (AssetId.IsEmpty() || Seen.Contains(AssetId) || MeshId.IsEmpty() || Verdict.Equals(TEXT("weak"), ESearchCase::IgnoreCase)) { continue; }
		Seen.Add(AssetId);
		Taken.Add(Row);
		FTeskuBlockoutCandidate& Candidate = Blockout.Candidates.AddDefaulted_GetRef();
		Candidate.AssetId = AssetId;
		Candidate.Name = Name;
		// Search answers carry a verdict instead of word hits: "match" gives 0.9, any other
		// verdict that got this far 0.6. A match thus goes before a word score of 0.8.
		Candidate.NameScore = Verdict.Equals(TEXT("match"), ESearchCase::IgnoreCase) ? MatchVerdictScore : OtherVerdictScore;
		if (const FString* Path = Imported.Find(AssetId)) { Candidate.AssetPath = *Path; }
		Candidate.Source = Candidate.AssetPath.IsEmpty() ? ETeskuCandidateSource::Search : ETeskuCandidateSource::Project;
		// The rows' own size is not read: it comes from the listing or the cache, and stays unset
		// when neither knows the asset.
		if (const TOptional<FTeskuAssetModel> Listed = FindListedAsset(AssetId)) { Candidate.Size = TeskuPlace::AssetSizeFromListing(Listed.GetValue()); }
		if (Candidate.Size.IsSet() && HasSize(Blockout.Box.Size)) { Candidate.SizeMatch = SizeMatch(Candidate.Size.GetValue(), Blockout.Box.Size); }
	}
	// A later import of one of them then knows its project.
	if (!Taken.IsEmpty()) { FTeskuLibraryService::Get().RememberSearchRows(Taken); }
	Finish(Blockout.Candidates, Limit);
}
