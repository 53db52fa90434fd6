// UEditorAssetSubsystem: the editor's asset functions by path ("/Game/A/B", "/Game/A/B.B" or
// "Class'/Game/A/B.B'"): existence, loading, saving, listing, metadata tags, deleting, duplicating,
// renaming and folders. Paths that name no asset or a read-only root fail with an error in the log.
#pragma once

#include "AssetRegistry/AssetData.h"
#include "CoreMinimal.h"
#include "UObject/Object.h"

UCLASS()
class EDITORSCRIPTINGUTILITIES_API UEditorAssetSubsystem : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UEditorAssetSubsystem, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/UnrealEd"), EDITORSCRIPTINGUTILITIES_API)

public:
	UEditorAssetSubsystem() = default;
	explicit UEditorAssetSubsystem(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}

	/** Stand-in: the one subsystem (the editor's subsystem collection hands out the same object). */
	static UEditorAssetSubsystem* Get();

	bool DoesAssetExist(const FString& AssetPath) const;
	bool DoesAssetsExist(const TArray<FString>& AssetPaths) const;
	FAssetData FindAssetData(const FString& AssetPath) const;
	UObject* LoadAsset(const FString& AssetPath);

	/** Saves the asset's package; with bOnlyIfIsDirty a clean package counts as saved without being written. */
	bool SaveAsset(const FString& AssetToSave, bool bOnlyIfIsDirty = true);
	bool SaveLoadedAsset(UObject* AssetToSave, bool bOnlyIfIsDirty = true);
	/** Every asset is tried; false when any failed. */
	bool SaveLoadedAssets(const TArray<UObject*>& AssetsToSave, bool bOnlyIfIsDirty = true);
	bool SaveDirectory(const FString& DirectoryPath, bool bOnlyIfIsDirty = true, bool bRecursive = true);

	/** The object paths of the assets in the folder (sorted), with bIncludeFolder the sub-folders too ("/Game/A/Sub/"). */
	TArray<FString> ListAssets(const FString& DirectoryPath, bool bRecursive = true, bool bIncludeFolder = false) const;
	TArray<FString> ListAssetByTagValue(FName TagName, const FString& TagValue);

	/** The package metadata value of the object, or an empty string. */
	FString GetMetadataTag(UObject* Object, FName Tag) const;
	void SetMetadataTag(UObject* Object, FName Tag, const FString& Value);
	void RemoveMetadataTag(UObject* Object, FName Tag);
	TMap<FName, FString> GetMetadataTagValues(UObject* Object) const;

	/** Deletes the asset even when something refers to it (references become null). */
	bool DeleteAsset(const FString& AssetPathToDelete);
	bool DeleteLoadedAsset(UObject* AssetToDelete);
	bool DeleteLoadedAssets(const TArray<UObject*>& AssetsToDelete);
	/** Deletes every asset under the folder and the folder. */
	bool DeleteDirectory(const FString& DirectoryPath);
	bool MakeDirectory(const FString& DirectoryPath);
	bool DoesDirectoryExist(const FString& DirectoryPath) const;
	bool DoesDirectoryHaveAssets(const FString& DirectoryPath, bool bRecursive = true) const;

	UObject* DuplicateAsset(const FString& SourceAssetPath, const FString& DestinationAssetPath);
	UObject* DuplicateLoadedAsset(UObject* SourceAsset, const FString& DestinationAssetPath);
	bool RenameAsset(const FString& SourceAssetPath, const FString& DestinationAssetPath);
	bool RenameLoadedAsset(UObject* SourceAsset, const FString& DestinationAssetPath);
	/** The packages that refer to the asset's package. */
	TArray<FString> FindPackageReferencersForAsset(const FString& AssetPath, bool bLoadAssetsToConfirm = false) const;
};
