// The summary of one library asset: its cached record, project, mint state, downloaded package,
// the project asset imported from it and its thumbnail.
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HAL/FileManager.h"
#include "Services/TeskuLibraryService.h"
#include "Settings/TeskuConfig.h"
#include "Storage/TeskuStorage.h"

namespace
{
	// Empty text is written as a JSON null instead of being left out, so a reader finds the key in
	// either case and can tell "none" from a value.
	void SetTextOrNull(FJsonObject& Object, const TCHAR* Key, const FString& Text)
	{
		if (Text.IsEmpty()) { Object.SetField(Key, MakeShared<FJsonValueNull>()); }
		else { Object.SetStringField(Key, Text); }
	}
}

TSharedPtr<FJsonObject> FTeskuLibraryService::AssetInfo(const FString& AssetId)
{
	EnsureCacheLoaded();
	if (!bDownloadedKnown) { RefreshDownloaded(); }
	const FTeskuStorage Storage = FTeskuConfig::Effective().Storage();
	FString ProjectId;
	// Cached points into the cache itself, so nothing that changes the cache may run before its
	// last use below. ProjectId receives the project that holds the record.
	const FTeskuAssetModel* Cached = Cache.FindAsset(AssetId, &ProjectId);
	// An empty id would name every asset's folder.
	const bool bNamed = !AssetId.IsEmpty();

	// Folders are named after the record's own spelling of the id.
	const FString FolderId = Cached ? Cached->AssetId : AssetId;
	FString Package;
	// The package in the record's own project folder comes first. The wider search by id runs only
	// when that file is not on disk or there is no record.
	if (bNamed && Cached)
	{
		const FString Own = Storage.AssetUsdzPath(ProjectNameOf(ProjectId), FolderId);
		if (IFileManager::Get().FileExists(*Own)) { Package = Own; }
	}
	if (bNamed && Package.IsEmpty()) { Package = Storage.FindCachedUsd(FolderId); }
	// The hook may be unset. In that case, as with an empty id, "imported_as" is null.
	const FString Imported = (bNamed && FindImportedAssetHook) ? FindImportedAssetHook(AssetId) : FString();

	const TSharedPtr<FJsonObject> Info = MakeShared<FJsonObject>();
	Info->SetStringField(TEXT("asset_id"), AssetId);
	Info->SetBoolField(TEXT("cached"), Cached != nullptr);
	SetTextOrNull(*Info, TEXT("project_id"), Cached ? ProjectId : FString());
	SetTextOrNull(*Info, TEXT("project_name"), Cached ? ProjectNameOf(ProjectId) : FString());
	if (Cached) { Info->SetObjectField(TEXT("asset"), Cached->ToJson()); }
	else { Info->SetField(TEXT("asset"), MakeShared<FJsonValueNull>()); }
	// An asset without a cached record has the mint state "unknown" and is reported as not minted.
	Info->SetStringField(TEXT("mint_state"), Cached ? FTeskuAssetModel::MintStateOf(Cached->EnrichedStatus) : FString(TEXT("unknown")));
	Info->SetBoolField(TEXT("minted"), Cached && Cached->IsMinted());
	Info->SetBoolField(TEXT("downloaded"), !Package.IsEmpty());
	SetTextOrNull(*Info, TEXT("usdz_path"), Package);
	SetTextOrNull(*Info, TEXT("imported_as"), Imported);
	SetTextOrNull(*Info, TEXT("thumbnail"), FindThumbnail(Storage, AssetId));
	return Info;
}
