// Which library entry an asset id belongs to, over the whole projects cache at once, for the
// replies that ask it of every asset.
#pragma once

#include "CoreMinimal.h"
#include "Storage/TeskuProjectsCache.h"

namespace UE::Tesku::Library
{
	class FLibraryIdIndex
	{
	public:
		/** The cache walked once, projects and assets in order. */
		explicit FLibraryIdIndex(const FTeskuProjectsCache& Cache)
		{
			int32 Position = 0;
			for (const FTeskuProjectModel& Project : Cache.Projects)
			{
				for (const FTeskuAssetModel& Asset : Project.Assets)
				{
					if (!Asset.LibraryAssetId.IsEmpty())
					{
						if (!ById.Contains(Asset.AssetId)) { ById.Add(Asset.AssetId, TPair<int32, FString>(Position, Asset.LibraryAssetId)); }
						if (!LibraryIds.Contains(Asset.LibraryAssetId)) { LibraryIds.Add(Asset.LibraryAssetId, Position); }
					}
					++Position;
				}
			}
		}

		/** The library id of the first asset in cache order with this id and one, or the id itself
		 *  when an earlier asset carries it as its library id; empty when neither. */
		FString Find(const FString& AssetId) const
		{
			const TPair<int32, FString>* Own = ById.Find(AssetId);
			const int32* AsLibraryId = LibraryIds.Find(AssetId);
			if (Own && (!AsLibraryId || Own->Key <= *AsLibraryId)) { return Own->Value; }
			return AsLibraryId ? AssetId : FString();
		}

	private:
		TMap<FString, TPair<int32, FString>> ById;
		TMap<FString, int32> LibraryIds;
	};
}
