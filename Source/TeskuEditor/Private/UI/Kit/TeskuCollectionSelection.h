// FTeskuCollectionSelection: the assets a collection action applies to, copied when a menu is built.
#pragma once

#include "CoreMinimal.h"

struct FTeskuCollectionSelection
{
	/** Service asset ids; the synced library finds their library asset ids. */
	TArray<FString> AssetIds;
	/** Library asset ids of imported assets, sent as they are. */
	TArray<FString> LibraryAssetIds;

	bool IsEmpty() const { return AssetIds.Num() == 0 && LibraryAssetIds.Num() == 0; }
	int32 Num() const { return AssetIds.Num() + LibraryAssetIds.Num(); }
};
