// FTeskuBlockoutCandidate: one asset that could take a blockout's place, with its scores.
#pragma once

#include "CoreMinimal.h"

class FJsonObject;

/** Where a candidate comes from; the order is the tie-break order. */
enum class ETeskuCandidateSource : uint8
{
	Project = 0,
	Library = 1,
	Search = 2,
};

struct TESKUEDITOR_API FTeskuBlockoutCandidate
{
	ETeskuCandidateSource Source = ETeskuCandidateSource::Library;
	FString AssetId;
	/** Object path of the Static Mesh in the project; empty when not imported. */
	FString AssetPath;
	FString Name;
	/** Width, depth and height in cm, when known. */
	TOptional<FVector> Size;
	/** 0 to 1.15 for word matches; 0.9 or 0.6 for search answers. */
	double NameScore = 0.0;
	/** 0 to 1, how alike Size and the blockout's box are; unset when either is unknown. */
	TOptional<double> SizeMatch;

	/** {"source", "name", "asset_id"?, "asset_path"?, "size_m"?, "name_score", "size_match"?}. */
	TSharedPtr<FJsonObject> ToJson() const;
};
