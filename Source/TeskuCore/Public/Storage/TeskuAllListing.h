// FTeskuAllListing: the account's whole library as the listing reader has read it, newest first,
// with how far it reaches, kept in "all_assets.json" of the cache folder.
#pragma once

#include "CoreMinimal.h"
#include "Api/TeskuAssetModel.h"
#include "Misc/DateTime.h"

struct TESKUCORE_API FTeskuAllListing
{
	static constexpr int32 Version = 3;

	/** The listed assets in the service's order (newest first). */
	TArray<FTeskuAssetModel> Assets;
	/** A listing is held (read from the file or by a read). */
	bool bRead = false;
	/** The listing reaches the library's oldest asset. */
	bool bComplete = false;
	/** When it was last read from its first row to its last; zero for never. */
	FDateTime FullReadAt;
	/** When it was last read, in whole or in part; zero for never. */
	FDateTime ReadAt;
	/** (cursor a request was made with, id of the first row it gave), per stretch read. */
	TArray<TPair<FString, FString>> Cursors;
	/** Where the next older stretch starts; empty when none follows. */
	FString NextCursor;

	static const TCHAR* FileName() { return TEXT("all_assets.json"); }

	/** Never fails: a file it cannot use gives the empty listing. */
	static FTeskuAllListing Load(const FString& Path);
	/** Compact JSON through "<file>.part"; true once the file is in place. */
	bool Save(const FString& Path) const;
};
