// FTeskuLibraryApi: typed, blocking calls to the service's library: the project listing, the
// whole library, one project's or collection's assets, asset details, graph texture references,
// text and image search, collections, and the download addresses of packages and texture maps.
// Every call goes through FTeskuHttpClient, so it runs on job threads only.
#pragma once

#include "CoreMinimal.h"
#include "Api/TeskuAssetFiles.h"
#include "Api/TeskuAssetModel.h"
#include "Api/TeskuProjectModel.h"
#include "Http/TeskuRequestOptions.h"
#include "TeskuError.h"

class FJsonObject;
class FTeskuHttpClient;

class TESKUCORE_API FTeskuLibraryApi
{
public:
	/** Page size of the project listing. */
	static constexpr int32 ListPageLimit = 25;
	/** Largest page of the whole-library listing; page size of one project's assets. */
	static constexpr int32 LibraryPageLimit = 200;
	/** Asset ids per download-resolution request. */
	static constexpr int32 DownloadBatchLimit = 100;
	/** Asset ids per add-to-collection request. */
	static constexpr int32 CollectionAddLimit = 100;
	/** Largest result count of a text or image search. */
	static constexpr int32 SearchLimitMax = 50;
	/** Page size of the collection listings. */
	static constexpr int32 CollectionPageLimit = 100;
	/** Pages a listing may take before it counts as one that never ends. */
	static constexpr int32 MaxListingPages = 10000;
	static constexpr int32 MaxCollectionPages = 1000;

	static const TCHAR* UsdzRole() { return TEXT("usdz"); }
	static const TCHAR* BasicUsdzRole() { return TEXT("basic_usdz"); }
	static const TCHAR* TextureRole() { return TEXT("texture"); }
	static const TCHAR* LibraryKindPbr() { return TEXT("PBR_MATERIAL"); }
	static const TCHAR* GraphPbrNodeType() { return TEXT("generate-pbr-textures"); }

	/** The client must outlive the API object. */
	explicit FTeskuLibraryApi(const FTeskuHttpClient& InClient);

	// Listings. Paged reads stop when the service says there is no more, sends no cursor or
	// sends one it sent before; one that still has more at its page bound fails as never ending.

	/** One page of the project listing, appended to both arrays; they stay as they were when the request fails. */
	TValueOrError<void, FTeskuError> FetchProjectsPage(const FString& Cursor, TArray<FTeskuProjectModel>& OutProjects,
		TArray<FTeskuAssetModel>& OutUngrouped, FString& OutNextCursor, bool& bOutHasMore, const FTeskuRequestOptions& Options = FTeskuRequestOptions()) const;
	/** Every page of the project listing, appended to both arrays as it goes (pages read before a failure stay). */
	TValueOrError<void, FTeskuError> FetchAllProjects(TArray<FTeskuProjectModel>& OutProjects, TArray<FTeskuAssetModel>& OutUngrouped,
		const FTeskuRequestOptions& Options = FTeskuRequestOptions()) const;
	/** One page of the whole library (limit held to 1..LibraryPageLimit), appended to the array. */
	TValueOrError<void, FTeskuError> FetchLibraryPage(const FString& Cursor, int32 Limit, TArray<FTeskuAssetModel>& OutAssets, FString& OutNextCursor,
		bool& bOutHasMore, const FTeskuRequestOptions& Options = FTeskuRequestOptions()) const;
	/** Every library asset of one project, each id once. */
	TValueOrError<TArray<FTeskuAssetModel>, FTeskuError> FetchProjectAssets(const FString& ProjectId, const FTeskuRequestOptions& Options = FTeskuRequestOptions()) const;
	/** The service's detail object of one asset, in a format when one is given. */
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> FetchAssetDetail(const FString& AssetId, const FString& Format,
		const FTeskuRequestOptions& Options = FTeskuRequestOptions()) const;
	TValueOrError<FTeskuAssetModel, FTeskuError> FetchAsset(const FString& AssetId, const FTeskuRequestOptions& Options = FTeskuRequestOptions()) const;
	/** (texture asset id, thumbnail address) of the project's PBR nodes; empty when the project cannot be read. */
	TArray<TTuple<FString, FString>> FetchGraphAssetRefs(const FString& ProjectId, const FTeskuRequestOptions& Options = FTeskuRequestOptions()) const;

	// Search. Limits are held to 1..SearchLimitMax; the answers are the service's own.

	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> SearchText(const FString& Query, const TArray<FString>& Kinds, int32 Limit,
		const FTeskuRequestOptions& Options = FTeskuRequestOptions()) const;
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> SearchImage(const TArray<uint8>& ImageBytes, const FString& FileName, int32 Limit,
		const FTeskuRequestOptions& Options = FTeskuRequestOptions()) const;
	/** The rows of a search answer that carry an "asset" object (the rows, not the assets). */
	static TArray<TSharedPtr<FJsonObject>> SearchRows(const TSharedPtr<FJsonObject>& Answer);

	// Collections.

	/** Every collection, as a project record with the "collection:" id. */
	TValueOrError<TArray<FTeskuProjectModel>, FTeskuError> FetchCollections(const FTeskuRequestOptions& Options = FTeskuRequestOptions()) const;
	TValueOrError<TArray<FTeskuAssetModel>, FTeskuError> FetchCollectionAssets(const FString& CollectionId,
		const FTeskuRequestOptions& Options = FTeskuRequestOptions()) const;
	/** Sent once, without retries. */
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> CreateCollection(const FString& Name, const TArray<FString>& Tags,
		const FTeskuRequestOptions& Options = FTeskuRequestOptions()) const;
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> RenameCollection(const FString& CollectionId, const FString& NewName,
		const FTeskuRequestOptions& Options = FTeskuRequestOptions()) const;
	TValueOrError<void, FTeskuError> DeleteCollection(const FString& CollectionId, const FTeskuRequestOptions& Options = FTeskuRequestOptions()) const;
	/** In batches of CollectionAddLimit; after a failed batch the counts hold the batches that succeeded. */
	TValueOrError<void, FTeskuError> AddCollectionAssets(const FString& CollectionId, const TArray<FString>& AssetIds, int32& OutAdded, int32& OutSkipped,
		const FTeskuRequestOptions& Options = FTeskuRequestOptions()) const;
	TValueOrError<void, FTeskuError> RemoveCollectionAsset(const FString& CollectionId, const FString& AssetId,
		const FTeskuRequestOptions& Options = FTeskuRequestOptions()) const;

	// Downloads.

	/** The files of each asset (keys ignore case), in batches of DownloadBatchLimit. The service's
	 *  per-asset errors go to OutErrors (replaced); a failed batch fails the call and leaves OutErrors as it was. */
	TValueOrError<TMap<FString, FTeskuAssetFiles>, FTeskuError> FetchAssetFiles(const TArray<FString>& AssetIds, const FTeskuRequestOptions& Options,
		TMap<FString, FString>* OutErrors = nullptr) const;
	/** The package address of each asset that has one; fails only when none resolved and some failed. */
	TValueOrError<TMap<FString, FString>, FTeskuError> FetchDownloadUrls(const TArray<FString>& AssetIds, const FTeskuRequestOptions& Options,
		TMap<FString, FString>* OutErrors = nullptr) const;
	/** One asset's package address, from its detail (where it learns bOutMinted) or else the batch resolution. */
	TValueOrError<FString, FTeskuError> FetchUsdzDownloadUrl(const FString& AssetId, bool& bOutMinted,
		const FTeskuRequestOptions& Options = FTeskuRequestOptions()) const;
	/** The "download_url" (else "url") of the detail's object under Format; empty when there is none. */
	static FString UsdzLinkOf(const TSharedPtr<FJsonObject>& Detail, const TCHAR* Format);
	/** The mint state word of the detail's "enriched_status". */
	static FString MintStateFromDetail(const TSharedPtr<FJsonObject>& Detail);

private:
	const FTeskuHttpClient& Client;
};
