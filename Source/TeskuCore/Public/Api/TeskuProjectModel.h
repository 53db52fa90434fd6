// FTeskuProjectModel: the record of a project of the account (a group on the service) or of a
// view over the library (all assets, recent, favourites, a collection, the ungrouped assets).
#pragma once

#include "CoreMinimal.h"
#include "Api/TeskuAssetModel.h"
#include "Misc/DateTime.h"

class FJsonObject;
class FJsonValue;

/** A project or a view, with its assets once they are loaded. An empty Id stands for "no record". */
struct TESKUCORE_API FTeskuProjectModel
{
	/** AssetCount when the service gave no count. */
	static constexpr int32 AssetCountUnknown = -1;

	/** A group id of the service, a view id, or the ungrouped id. */
	FString Id;
	/** Display name; parsers fall back to Id. */
	FString Name;
	/** Thumbnail address of a group; never written to the cache. */
	FString ThumbnailUrl;
	/** The assets, in the service's order, when loaded. */
	TArray<FTeskuAssetModel> Assets;
	/** Assets holds the project's assets. */
	bool bAssetsLoaded = false;
	/** Number of assets; AssetCountUnknown when none was given. */
	int32 AssetCount = AssetCountUnknown;
	/** When the assets were loaded (UTC); zero for never. */
	FDateTime AssetsAt;

	/** A group object of the service; with bWithAssets its assets are read too. */
	static FTeskuProjectModel FromJson(const TSharedPtr<FJsonObject>& Json, bool bWithAssets);
	/** The cache form written by ToJson. */
	static FTeskuProjectModel FromCache(const TSharedPtr<FJsonObject>& Json);
	/** A new object in the cache form. */
	TSharedPtr<FJsonObject> ToJson() const;

	/** The asset objects of a group's "assets", sent as an array or as a map of id to asset. */
	static TArray<TSharedPtr<FJsonObject>> AssetEntries(const TSharedPtr<FJsonValue>& Value);
	/** The pseudo-project of the assets in no project. */
	static FTeskuProjectModel Ungrouped(const TArray<FTeskuAssetModel>& Assets, bool bLoaded);

	/** The first asset with this id (ignoring case), or null. */
	FTeskuAssetModel* FindAsset(const FString& AssetId);
	const FTeskuAssetModel* FindAsset(const FString& AssetId) const;

	/** A folder name of the project that is safe on every file system. */
	FString SafeName() const;

	/** The collection's own id for a collection view; empty otherwise. */
	FString CollectionId() const;
	bool IsCollection() const { return IsCollectionId(Id); }
	/** One of the all, recent and favourites views (not a collection, not the ungrouped). */
	bool IsView() const { return IsViewId(Id); }
	bool IsUngrouped() const;
	static bool IsCollectionId(const FString& InId);
	static bool IsViewId(const FString& InId);

	static const TCHAR* AllId() { return TEXT("__all__"); }
	static const TCHAR* AllName() { return TEXT("All assets"); }
	static const TCHAR* RecentId() { return TEXT("__recent__"); }
	static const TCHAR* RecentName() { return TEXT("Recent"); }
	static const TCHAR* FavouritesId() { return TEXT("__favourites__"); }
	static const TCHAR* FavouritesName() { return TEXT("Favourites"); }
	static const TCHAR* UngroupedId() { return TEXT("__ungrouped__"); }
	static const TCHAR* UngroupedName() { return TEXT("Ungrouped"); }
	/** A collection's view id is this followed by the collection's id. */
	static const TCHAR* CollectionPrefix() { return TEXT("collection:"); }
};
