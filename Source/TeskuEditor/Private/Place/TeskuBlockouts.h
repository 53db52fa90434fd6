// FTeskuBlockouts: blockouts in the level (grey placeholder boxes, or plain mesh and brush actors
// a designer put down): reading them into words and a box, finding assets that could stand in
// their place, and putting a chosen asset there. Game thread for anything touching actors; the
// text helpers touch no engine state.
#pragma once

#include "CoreMinimal.h"
#include "Place/TeskuBlockoutBox.h"
#include "Place/TeskuBlockoutCandidate.h"
#include "Place/TeskuBlockoutInfo.h"
#include "Place/TeskuBlockoutReplacement.h"

class AActor;
class ATeskuPlaceholder;
class FJsonObject;
class FJsonValue;
class UStaticMesh;
struct FTeskuAssetModel;
struct FTeskuImportResult;

class TESKUEDITOR_API FTeskuBlockouts
{
public:
	// Reading.

	/** Words that say nothing about what an object is (shapes, engine words, filler), lower case. */
	static const TSet<FString>& IgnoredWords();
	/** A placeholder without an asset, or a live actor with a mesh or brush component of its own (not a volume). */
	static bool IsBlockoutActor(const AActor* Actor);
	static FTeskuBlockoutBox BoxOf(const AActor* Actor);
	/** Label, words (a placeholder's description when it has one), box; no candidates yet. */
	static FTeskuBlockoutInfo ReadBlockout(AActor* Actor);
	/** Word breaks made explicit ("SM_DiningTable_02" -> " sm dining table   "), A to Z lowered. */
	static FString NormaliseText(const FString& Text);
	/** Distinct search words in order of first appearance; ignored words and single letters dropped, plurals cut. */
	static TArray<FString> Words(const FString& Text);
	/** Words joined by one blank. */
	static FString SearchText(const FString& Text);

	// Candidates.

	/** Project and library assets matching the words, best first; a Limit of 0 or less keeps all. */
	static TArray<FTeskuBlockoutCandidate> FindCandidates(const FString& WordsText, const FString& SceneText, const TOptional<FVector>& Size, int32 Limit);
	/** Adds a search's rows ("pbr_asset_id", "verdict", "mesh_asset_id", "name") to the blockout's candidates. */
	static void CandidatesFromSearchRows(FTeskuBlockoutInfo& Blockout, const TArray<TSharedPtr<FJsonObject>>& Rows, int32 Limit);
	static double NameScore(const TArray<FString>& QueryWords, const TArray<FString>& ExtraWords, const FString& Name, const FString& Other);
	/** The word occurs in the text at its start or after a non-letter (exact case). */
	static bool StartsWord(const FString& Text, const FString& Word);
	/** e^-(mean |ln ratio|) over long side, short side and height; sides under 1 cm leave their term out. */
	static double SizeMatch(const FVector& A, const FVector& B);
	static bool CandidateBefore(const FTeskuBlockoutCandidate& A, const FTeskuBlockoutCandidate& B);
	/** Stable merge sort that only calls CandidateBefore (its size tolerance is no strict weak order). */
	static void SortCandidates(TArray<FTeskuBlockoutCandidate>& Candidates);
	static void DropDuplicates(TArray<FTeskuBlockoutCandidate>& Candidates);
	/** "name|w|d|h" with the name lowered and the size in whole cm. */
	static FString DuplicateKey(const FTeskuBlockoutCandidate& Candidate);
	/** "30 x 20 x 45" as cm; unset unless three positive numbers. */
	static TOptional<FVector> ParseDimensions(const FString& Text);
	/** "project", "tesku_search" or "library". */
	static const TCHAR* SourceName(ETeskuCandidateSource Source);
	/** Service asset id to the object path of its imported Static Mesh; empty without the library's hook. */
	static TMap<FString, FString> ImportedAssets();
	/** The listing's record of the id, else the projects cache's; unset when neither has it. */
	static TOptional<FTeskuAssetModel> FindListedAsset(const FString& AssetId);

	// Replacement.

	/** Swaps in what is in the project now (one undo step), puts download placeholders in front of the rest:
	 *  {"replaced", "waiting", "failed", "fit_to_box", "message"}. */
	static TSharedPtr<FJsonObject> ReplaceBlockouts(const TArray<FTeskuBlockoutReplacement>& Replacements, bool bFit);
	/** An arrived import takes the place of the blockout its placeholder hides (or of the placeholder itself);
	 *  answers the new actor's path, or empty with the reason in OutError. */
	static FString ReplaceWithImport(ATeskuPlaceholder* Placeholder, const FTeskuImportResult& Result, FString& OutError);
	/** A Static Mesh actor on the box's base in place of the blockout (which is destroyed); null with OutError. */
	static AActor* SwapIn(AActor* Blockout, const FTeskuBlockoutBox& Box, UStaticMesh* Mesh, bool bFit, FString& OutError);
	/** Where a mesh with these bounds goes on the box: turned with it, a quarter more when the footprints cross,
	 *  at real size or scaled evenly to fit. */
	static FTransform FitTransform(const FTeskuBlockoutBox& Box, const FBox& MeshBounds, bool bFit);
	/** The record's display name, else the object name without a leading "SM_". */
	static FString MeshLabel(const UStaticMesh* Mesh);
	static void AddFailure(TArray<TSharedPtr<FJsonValue>>& Failed, const FString& Actor, const FString& Message);
	/** A placeholder made into a blockout: description trimmed, every side at least 1 cm, size known. */
	static void MakeBlockoutPlaceholder(ATeskuPlaceholder* Placeholder, const FString& Description, const FVector& Size);
};
