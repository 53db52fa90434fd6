// The tools of the "library" group: thin handlers over the library service, registered in their
// order by RegisterLibrary. Game thread only.
#pragma once

#include "Commands/TeskuCommand.h"
#include "CoreMinimal.h"
#include "Services/TeskuLibraryService.h"

class UTeskuAssetUserData;
struct FTeskuLibraryImportChoices;
struct FTeskuLibraryImportRequest;
struct FTeskuLibraryMaterialRequest;

namespace TeskuLibraryTools
{
	/** list_tesku_assets. */
	void RegisterImportedAssets();

	/** {"job_id", "job"} of a started job (its snapshot without log lines), or the refusal. */
	FTeskuCommandResult JobAnswer(const FTeskuLibraryService::FJobResult& Started);

	// State, views and the whole-library listing.
	FTeskuCommandResult LibraryState(const TSharedPtr<FJsonObject>& Params);
	FTeskuCommandResult SyncProjects(const TSharedPtr<FJsonObject>& Params);
	FTeskuCommandResult OpenProject(const TSharedPtr<FJsonObject>& Params);
	FTeskuCommandResult RefreshProjectAssets(const TSharedPtr<FJsonObject>& Params);
	FTeskuCommandResult SelectAssets(const TSharedPtr<FJsonObject>& Params);
	FTeskuCommandResult RefreshLibrary(const TSharedPtr<FJsonObject>& Params);
	FTeskuCommandResult LoadMoreAssets(const TSharedPtr<FJsonObject>& Params);
	FTeskuCommandResult SearchLibrary(const TSharedPtr<FJsonObject>& Params);

	/**
	 * The asset card's record of the asset: found among the open project's or view's assets, else
	 * in the projects cache, else in the All view; null when none of them knows the id. Game thread
	 * (it may load the imported Static Mesh to read its mass).
	 */
	TSharedPtr<FJsonObject> AssetCardJson(const FString& AssetId);

	// Import and placing.
	/** The placement choices of an import call: ground, parts, surface, location (cm) and rotation; or a location or rotation no level can hold. */
	TValueOrError<FTeskuLibraryImportChoices, FTeskuError> ReadImportChoices(const TSharedPtr<FJsonObject>& Params);
	FTeskuCommandResult ImportAssets(const TSharedPtr<FJsonObject>& Params);
	FTeskuCommandResult PlaceAsset(const TSharedPtr<FJsonObject>& Params);
	/** The library's import callback: one downloaded package into the project, placed where asked. */
	TESKUEDITOR_API TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> ImportLibraryAsset(const FTeskuLibraryImportRequest& Request);

	/** The library's material callback: a maps-only asset as a material instance under <content root>/Materials/<name>. */
	TESKUEDITOR_API TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> BuildLibraryMaterial(const FTeskuLibraryMaterialRequest& Request);

	// Thumbnails.
	FTeskuCommandResult LoadThumbnails(const TSharedPtr<FJsonObject>& Params);
	/** The thumbnail PNG of image bytes: longer side at most 256, opaque; true when the file was written. */
	TESKUEDITOR_API bool WriteThumbnailPng(const TArray<uint8>& ImageBytes, const FString& PngPath);
	/** The "thumbnails" block of get_state: the WebP decoder's version, the system decoder's switch, the counts. */
	void ThumbnailStateSection(FJsonObject& State);

	// Collections.
	FTeskuCommandResult ListCollections(const TSharedPtr<FJsonObject>& Params);
	FTeskuCommandResult CreateCollection(const TSharedPtr<FJsonObject>& Params);
	FTeskuCommandResult AddToCollection(const TSharedPtr<FJsonObject>& Params);
	FTeskuCommandResult RemoveFromCollection(const TSharedPtr<FJsonObject>& Params);
	FTeskuCommandResult RenameCollection(const TSharedPtr<FJsonObject>& Params);
	FTeskuCommandResult DeleteCollection(const TSharedPtr<FJsonObject>& Params);

	// Asset information.
	FTeskuCommandResult GetAssetInfo(const TSharedPtr<FJsonObject>& Params);
	/** The imported mesh's record in short, lengths in metres ("units": "m"). */
	TSharedPtr<FJsonObject> AssetDataSummary(const UTeskuAssetUserData& Record);

	// Find, favourites, updates and the card.
	FTeskuCommandResult FindInLibrary(const TSharedPtr<FJsonObject>& Params);
	FTeskuCommandResult AssetCard(const TSharedPtr<FJsonObject>& Params);
	FTeskuCommandResult SetFavourite(const TSharedPtr<FJsonObject>& Params);
	FTeskuCommandResult ListFavourites(const TSharedPtr<FJsonObject>& Params);
	FTeskuCommandResult ListUpdates(const TSharedPtr<FJsonObject>& Params);
	FTeskuCommandResult UpdateAssets(const TSharedPtr<FJsonObject>& Params);

	/** The imported-assets lookup the registration installs (asset id to Static Mesh path); empty without one. */
	TMap<FString, FString> ImportedAssets();
}
