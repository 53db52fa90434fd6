// FTeskuAssetPackages: the paths and packages of the assets the builders make: object paths,
// package paths, and a package made ready for a new asset of a given class.
#pragma once

#include "CoreMinimal.h"
#include "Templates/ValueOrError.h"
#include "TeskuError.h"

class UClass;
class UObject;
class UPackage;

class FTeskuAssetPackages
{
public:
	/** Folder without trailing slashes, "/", Name, ".", Name. */
	static FString MakeObjectPath(const FString& Folder, const FString& Name);
	/** Folder without trailing slashes, "/", Name. */
	static FString JoinPackagePath(const FString& Folder, const FString& Name);

	/**
	 * The package of Folder/Name, found, loaded fully from disk or made. An object of that name
	 * marked as garbage is moved aside so a new asset can take the name; a live object that is not
	 * an AssetClass is refused ("name_taken"), and so is a path that is no valid package name.
	 */
	static TValueOrError<UPackage*, FTeskuError> PrepareAssetPackage(const FString& Folder, const FString& Name, const UClass* AssetClass);

	/** After a builder's changes: the edit announced, the package dirty, and a new asset made known to the asset registry. */
	static void FinishAssetEdit(UObject* Asset, bool bNew);

	/** Takes the object out of its package so a new asset can have its name: not public, in the transient package, garbage. */
	static void MoveAside(UObject* Object);

	/** The live object of the class named Name in the package Folder/Name, loading the package from disk when needed; null otherwise. */
	static UObject* FindExistingAsset(const FString& Folder, const FString& Name, const UClass* AssetClass);
};
