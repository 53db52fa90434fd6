// FTeskuSlotMaterialRecords: which of an asset's enrichment materials each mesh slot is made of,
// decided by a word of the slot's or its material's name, by the slot's metallic map or value, or
// by the asset's first entry; a single slot over mixed materials gets a per-texel class mask built
// from its metallic map. Game thread.
#pragma once

#include "CoreMinimal.h"
#include "TeskuTypes.h"

struct FTeskuUsdAssetInfo;

class FTeskuSlotMaterialRecords
{
public:
	/** The side of a class mask. */
	static constexpr int32 ClassMaskSide = 128;

	/** One record per slot name, in order. */
	static TArray<FTeskuSlotMaterial> BuildSlotMaterialRecords(const FTeskuUsdAssetInfo& Info, const TArray<FName>& SlotNames);
	/** The record of entry Index (none when out of range): its class, substrate and finish as tokens, else lower-cased values. */
	static FTeskuSlotMaterial MakeSlotRecord(FName SlotName, const TArray<FTeskuMaterialInfo>& Materials, int32 Index, const FString& MatchedBy);
	/** The first entry one of the name's words names; -1 when none does. */
	static int32 FindMaterialForName(const FString& Name, const TArray<FTeskuMaterialInfo>& Materials);
	/** The words (3 characters or more, no stop words) of the entry's class, substrate and substrate detail. */
	static TSet<FString> ClassWordsOf(const FTeskuMaterialInfo& Material);
	/** The lower-cased runs of letters and digits. */
	static TArray<FString> SplitWords(const FString& Text);
	static bool IsMetalMaterial(const FTeskuMaterialInfo& Material);
	static int32 FindMaterialByMetalness(const TArray<FTeskuMaterialInfo>& Materials, bool bMetal);
	/**
	 * A 128 x 128 mask of MetalIndex where the metallic map is metal (mean >= 128), else OtherIndex,
	 * stored in Slot; a uniform map (under 1 % or over 99 % metal) sets Slot's index to the dominant
	 * one instead. False when nothing was stored or the map is refused.
	 */
	static bool BuildClassMask(const TArray<uint8>& Metallic, int32 Width, int32 Height, int32 MetalIndex, int32 OtherIndex, FTeskuSlotMaterial& Slot);
};
