// IAssetTools: the editor's operations on assets. Every change shows in the asset registry, and
// renames and deletes on disk too; read-only roots (/Engine) refuse them with an error.
#pragma once

#include "CoreMinimal.h"
#include "UObject/SoftObjectPath.h"
#include "UObject/WeakObjectPtrTemplates.h"

class UAutomatedAssetImportData;
class UClass;
class UFactory;
class UObject;
class UObjectRedirector;

/** One asset to rename: the asset (or its old path) and its new folder and name (or new path). */
struct FAssetRenameData
{
	FAssetRenameData() = default;
	FAssetRenameData(UObject* InAsset, const FString& InNewPackagePath, const FString& InNewName)
		: Asset(InAsset), NewPackagePath(InNewPackagePath), NewName(InNewName) {}
	FAssetRenameData(const FSoftObjectPath& InOldObjectPath, const FSoftObjectPath& InNewObjectPath)
		: OldObjectPath(InOldObjectPath), NewObjectPath(InNewObjectPath) {}

	TWeakObjectPtr<UObject> Asset;
	FString NewPackagePath;
	FString NewName;
	FSoftObjectPath OldObjectPath;
	FSoftObjectPath NewObjectPath;
	bool bOnlyFixSoftReferences = false;
	bool bAlsoRenameLocalizedVariants = false;
};

enum class ERedirectFixupMode
{
	DeleteFixedUpRedirectors,
	LeaveFixedUpRedirectors,
	PromptForDeletingRedirectors,
};

class ASSETTOOLS_API IAssetTools
{
public:
	virtual ~IAssetTools() = default;
	static IAssetTools& Get();

	/**
	 * Makes a new asset AssetName in the folder PackagePath (its own package) with the factory, or
	 * the factory registered for the class, or plainly of the class. Null (with an error) when the
	 * name is taken, invalid or on a read-only root. The new package is dirty and unsaved.
	 */
	virtual UObject* CreateAsset(const FString& AssetName, const FString& PackagePath, UClass* AssetClass, UFactory* Factory,
		FName CallingContext = FName()) = 0;
	/**
	 * Moves each asset to its new package and name, leaving a redirector at the old path; loaded
	 * and saved packages that refer to it are re-pointed and saved, as are the moved asset and the
	 * redirector. False when any rename was refused (the others still happen).
	 */
	virtual bool RenameAssets(const TArray<FAssetRenameData>& AssetsAndNames) = 0;
	/** A copy of the asset as AssetName in PackagePath; null when the name is taken or invalid. */
	virtual UObject* DuplicateAsset(const FString& AssetName, const FString& PackagePath, UObject* OriginalObject) = 0;
	/** Points what refers to each redirector at its destination, saves those packages and removes the redirectors. */
	virtual void FixupReferencers(const TArray<UObjectRedirector*>& Objects, bool bCheckoutDialogPrompt = true,
		ERedirectFixupMode FixupMode = ERedirectFixupMode::DeleteFixedUpRedirectors) = 0;
	/** A free package and asset name from the base ("/Game/A/B" gives B, B_1, ...) plus the suffix. */
	virtual void CreateUniqueAssetName(const FString& InBasePackageName, const FString& InSuffix, FString& OutPackageName, FString& OutAssetName) = 0;
	/** The factory registered for the class (a new-asset factory), or null. */
	virtual UFactory* FindFactoryForClass(UClass* Class) const = 0;
	/**
	 * Imports the record's files into its destination folder, each with the record's factory or the
	 * registered importing factory that takes the file (the highest priority first). Answers the
	 * objects made, each file's main asset first and then what its factory made beside it; a file
	 * no factory takes, or one its factory refuses, or a read-only destination, adds nothing. With
	 * replace existing, an asset of the factory's class at the file's name is imported into (what
	 * uses it keeps it); with skip read-only, a package file that may not be written is left alone.
	 */
	virtual TArray<UObject*> ImportAssetsAutomated(const UAutomatedAssetImportData* ImportData) = 0;
};
