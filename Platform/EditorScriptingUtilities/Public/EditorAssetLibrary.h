// UEditorAssetLibrary: the static, script-facing form of UEditorAssetSubsystem's functions.
#pragma once

#include "CoreMinimal.h"
#include "EditorAssetSubsystem.h"

// Lets code call the asset functions without holding the subsystem: each function forwards its
// arguments to the object that UEditorAssetSubsystem::Get returns and hands back whatever result
// there is. The class keeps no state and makes no checks, so path rules, failures and log errors
// are the subsystem's. The default arguments are written out again here and passed on explicitly,
// so the subsystem's own defaults have no effect on these calls; change a default in both headers
// or the two forms will behave differently.
class EDITORSCRIPTINGUTILITIES_API UEditorAssetLibrary
{
public:
	static bool DoesAssetExist(const FString& AssetPath) { return UEditorAssetSubsystem::Get()->DoesAssetExist(AssetPath); }
	static FAssetData FindAssetData(const FString& AssetPath) { return UEditorAssetSubsystem::Get()->FindAssetData(AssetPath); }
	static UObject* LoadAsset(const FString& AssetPath) { return UEditorAssetSubsystem::Get()->LoadAsset(AssetPath); }
	// True does not prove that a file was written, as a clean package also counts as saved; pass
	// false to force the write.
	static bool SaveAsset(const FString& AssetToSave, bool bOnlyIfIsDirty = true) { return UEditorAssetSubsystem::Get()->SaveAsset(AssetToSave, bOnlyIfIsDirty); }
	static bool SaveLoadedAsset(UObject* AssetToSave, bool bOnlyIfIsDirty = true) { return UEditorAssetSubsystem::Get()->SaveLoadedAsset(AssetToSave, bOnlyIfIsDirty); }
	// A false result can come after some of the assets were saved, since one failure does not end
	// the run.
	static bool SaveLoadedAssets(const TArray<UObject*>& AssetsToSave, bool bOnlyIfIsDirty = true)
	{
		return UEditorAssetSubsystem::Get()->SaveLoadedAssets(AssetsToSave, bOnlyIfIsDirty);
	}
	// The dirty flag comes before the recursion flag: SaveDirectory("/Game/A", false) writes clean
	// packages too and still goes into sub-folders.
	static bool SaveDirectory(const FString& DirectoryPath, bool bOnlyIfIsDirty = true, bool bRecursive = true)
	{
		return UEditorAssetSubsystem::Get()->SaveDirectory(DirectoryPath, bOnlyIfIsDirty, bRecursive);
	}
	// Here the first flag is recursion, unlike SaveDirectory: ListAssets("/Game/A", false) stays
	// in the one folder.
	static TArray<FString> ListAssets(const FString& DirectoryPath, bool bRecursive = true, bool bIncludeFolder = false)
	{
		return UEditorAssetSubsystem::Get()->ListAssets(DirectoryPath, bRecursive, bIncludeFolder);
	}
	// An empty result does not tell a missing tag from one stored with an empty value.
	static FString GetMetadataTag(UObject* Object, FName Tag) { return UEditorAssetSubsystem::Get()->GetMetadataTag(Object, Tag); }
	static void SetMetadataTag(UObject* Object, FName Tag, const FString& Value) { UEditorAssetSubsystem::Get()->SetMetadataTag(Object, Tag, Value); }
	static void RemoveMetadataTag(UObject* Object, FName Tag) { UEditorAssetSubsystem::Get()->RemoveMetadataTag(Object, Tag); }
	static TMap<FName, FString> GetMetadataTagValues(UObject* Object) { return UEditorAssetSubsystem::Get()->GetMetadataTagValues(Object); }
	static bool DeleteAsset(const FString& AssetPathToDelete) { return UEditorAssetSubsystem::Get()->DeleteAsset(AssetPathToDelete); }
	static bool DeleteLoadedAsset(UObject* AssetToDelete) { return UEditorAssetSubsystem::Get()->DeleteLoadedAsset(AssetToDelete); }
	static bool DeleteDirectory(const FString& DirectoryPath) { return UEditorAssetSubsystem::Get()->DeleteDirectory(DirectoryPath); }
	static bool MakeDirectory(const FString& DirectoryPath) { return UEditorAssetSubsystem::Get()->MakeDirectory(DirectoryPath); }
	static bool DoesDirectoryExist(const FString& DirectoryPath) { return UEditorAssetSubsystem::Get()->DoesDirectoryExist(DirectoryPath); }
	static UObject* DuplicateAsset(const FString& Source, const FString& Destination) { return UEditorAssetSubsystem::Get()->DuplicateAsset(Source, Destination); }
	static UObject* DuplicateLoadedAsset(UObject* Source, const FString& Destination) { return UEditorAssetSubsystem::Get()->DuplicateLoadedAsset(Source, Destination); }
	static bool RenameAsset(const FString& Source, const FString& Destination) { return UEditorAssetSubsystem::Get()->RenameAsset(Source, Destination); }
	static bool RenameLoadedAsset(UObject* Source, const FString& Destination) { return UEditorAssetSubsystem::Get()->RenameLoadedAsset(Source, Destination); }
};
