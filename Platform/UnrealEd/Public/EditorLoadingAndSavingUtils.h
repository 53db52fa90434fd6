// UEditorLoadingAndSavingUtils: the editor's map and package file functions: new maps (blank or
// from a template, never asking to save), loading and saving maps, and saving packages. A save
// that fails leaves the package dirty and answers false.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

class UPackage;
class UWorld;

UCLASS()
class UNREALED_API UEditorLoadingAndSavingUtils : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UEditorLoadingAndSavingUtils, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/UnrealEd"), UNREALED_API)

public:
	UEditorLoadingAndSavingUtils() = default;
	explicit UEditorLoadingAndSavingUtils(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}

	/** A new untitled map as the editor's world (the current one saved first when asked and dirty). Null without an editor. */
	static UWorld* NewBlankMap(bool bSaveExistingMap);
	/** A new untitled map holding a copy of the template map's actors, as the editor's world. Null when the template cannot be loaded. */
	static UWorld* NewMapFromTemplate(const FString& PathToTemplateLevel, bool bSaveExistingMap);
	/** Loads the map (a package name "/Game/Maps/A" or its .umap file) as the editor's world; null when it cannot be loaded. */
	static UWorld* LoadMap(const FString& Filename);
	/** Saves the world as the map at the package path (moving an untitled world there); false, and still dirty, when it cannot be written. */
	static bool SaveMap(UWorld* World, const FString& AssetPath);
	/** Saves the editor's world to its own package; false for an untitled one. */
	static bool SaveCurrentLevel();
	/** Saves the packages (only the dirty ones when asked); false when any save failed. */
	static bool SavePackages(const TArray<UPackage*>& PackagesToSave, bool bOnlyDirty);
	/** Saves every dirty map and/or content package (not transient or in-memory ones); false when any failed. */
	static bool SaveDirtyPackages(const bool bSaveMapPackages, const bool bSaveContentPackages);
	static void GetDirtyMapPackages(TArray<UPackage*>& OutDirtyPackages);
	static void GetDirtyContentPackages(TArray<UPackage*>& OutDirtyPackages);
};
