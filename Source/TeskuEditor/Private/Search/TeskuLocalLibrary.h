// FTeskuLocalLibrary: the imported service assets of this project, read from the asset registry's
// tags (nothing is loaded), rebuilt on the next use after a change, with a change event raised at
// most once per core-ticker tick.
#pragma once

#include "AssetRegistry/AssetData.h"
#include "Containers/Ticker.h"
#include "CoreMinimal.h"
#include "Search/TeskuLocalAsset.h"
#include "Search/TeskuLocalQuery.h"
#include "Search/TeskuLocalResult.h"

class TESKUEDITOR_API FTeskuLocalLibrary
{
public:
	static FTeskuLocalLibrary& Get();

	/** Raised on the tick after the list went out of date. */
	FSimpleMulticastDelegate OnChanged;

	/** The list, in registry order; binds the registry's events and rebuilds first when needed. Valid until the next call into the library. */
	const TArray<FTeskuLocalAsset>& Assets();
	/** Marks the list out of date and schedules a change notification. */
	void Invalidate();
	/** The registry entries of listed assets whose tags are of an older format, in list order. */
	TArray<FAssetData> NeedingReindex();
	/** The query over Assets(). */
	FTeskuLocalResult Query(const FTeskuLocalQuery& Query);
	/** Unbinds everything, drops the listeners and empties the list; a later Assets() starts again. */
	void Shutdown();

	/** The query over any list; reads only its arguments. */
	static FTeskuLocalResult QueryOver(const TArray<FTeskuLocalAsset>& List, const FTeskuLocalQuery& Query);
	/**
	 * Whether the asset passes the query; IgnoredFacet ("category", "material", "placement",
	 * "condition", "sim_ready" or "size") names a filter left out, null for none.
	 */
	static bool Matches(const FTeskuLocalAsset& Asset, const FTeskuLocalQuery& Query, const TCHAR* IgnoredFacet);

private:
	FTeskuLocalLibrary() = default;

	void Bind();
	void HandleAsset(const FAssetData& Entry);
	void HandleRenamed(const FAssetData& Entry, const FString& OldObjectPath);
	void MarkDirty();
	bool FlushNotify(float DeltaTime);

	TArray<FTeskuLocalAsset> CachedAssets;
	bool bCacheValid = false;
	bool bBound = false;
	bool bNotifyPending = false;
	FTSTicker::FDelegateHandle NotifyTicker;
};
