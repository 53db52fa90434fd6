/*
 * Turns manifest names and source files into editor assets and records them in the
 * FTeskuRecipeBuild that is passed along. A caller first cleans the name with SafeManifestName and
 * checks the path with ResolveSourceFile, since ImportSourceFile does neither. The import clears
 * the target package through PrepareRecipePackage, runs an engine factory into it and hands the
 * result to RegisterNewAsset. Problems go to Build.Warnings and do not stop the build. Nothing is
 * saved here: registering marks the package dirty and lists the asset for a later save.
 */
#include "Content/TeskuRecipeBuild.h"

#include "AssetRegistry/AssetRegistryModule.h"
#include "EditorFramework/AssetImportData.h"
#include "Engine/Texture.h"
#include "Factories/Factory.h"
#include "HAL/FileManager.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "ObjectTools.h"
#include "Storage/TeskuFiles.h"
#include "Templates/Casts.h"
#include "TeskuRecipesContentLibrary.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace TeskuRecipeContent
{
	FString RecipeFolder(const TCHAR* Sub)
	{
		return FString::Printf(TEXT("%s/%s"), UTeskuRecipesContentLibrary::Root, Sub);
	}

	bool SafeManifestName(FTeskuRecipeBuild& Build, const FString& Name, FString& OutSafe)
	{
		// Trimming comes first, so a name of blanks ends up empty and is refused instead of
		// becoming underscores; " Wet/Stone " gives "Wet_Stone".
		OutSafe = ObjectTools::SanitizeObjectName(Name.TrimStartAndEnd());
		if (OutSafe.IsEmpty())
		{
			Build.Warnings.Add(FString::Printf(TEXT("Manifest name '%s' gives no asset name; skipped."), *Name));
			return false;
		}
		return true;
	}

	UPackage* PrepareRecipePackage(const FString& Folder, const FString& AssetName)
	{
		const FString PackageName = FString::Printf(TEXT("%s/%s"), *Folder, *AssetName);
		UPackage* Package = CreatePackage(*PackageName);
		if (!Package) { return nullptr; }
		// A package on disk must be in memory in full before it is reused, or the lookup below
		// would miss its old asset and a later save could fail. When loading fails, an empty
		// package of the same name is used.
		if (FPackageName::DoesPackageExist(PackageName))
		{
			Package = LoadPackage(nullptr, *PackageName, LOAD_NoWarn | LOAD_Quiet);
			if (!Package) { Package = CreatePackage(*PackageName); }
			if (Package) { Package->FullyLoad(); }
		}
		if (!Package) { return nullptr; }
		// An earlier build's asset is moved aside rather than edited: the new one takes its path.
		if (UObject* Old = StaticFindObject(nullptr, Package, *AssetName))
		{
			// Without the public and standalone flags the old object can be garbage collected. The
			// rename leaves no redirector, which would otherwise hold the name the new asset
			// needs.
			Old->ClearFlags(RF_Public | RF_Standalone);
			Old->Rename(nullptr, GetTransientPackage(), REN_DontCreateRedirectors | REN_NonTransactional);
			Old->MarkAsGarbage();
		}
		return Package;
	}

	void RegisterNewAsset(FTeskuRecipeBuild& Build, UObject* Asset)
	{
		if (!Asset) { return; }
		Asset->MarkPackageDirty();
		FAssetRegistryModule::AssetCreated(Asset);
		// An asset this build made and then replaced under the same name (two manifest names that
		// give one asset name) was moved aside: it is neither reported nor saved.
		Build.Assets.RemoveAll([](const UObject* Made) { return !IsValid(Made); });
		Build.Assets.AddUnique(Asset);
	}

	bool ResolveSourceFile(FTeskuRecipeBuild& Build, const FString& RelativeFile, FString& OutFullPath)
	{
		FString Full = FPaths::ConvertRelativePathToFull(Build.SourceDir, RelativeFile);
		FPaths::CollapseRelativeDirectories(Full);
		IFileManager& Files = IFileManager::Get();
		const FString Folder = Files.GetFilenameOnDisk(*FPaths::ConvertRelativePathToFull(Build.SourceDir));
		// Links are resolved on both sides, so a link inside the folder cannot lead out of it.
		// A missing file is judged by its folder as it lies on disk.
		const FString OnDisk = Files.FileExists(*Full) || Files.DirectoryExists(*Full) ? Files.GetFilenameOnDisk(*Full)
			: Files.GetFilenameOnDisk(*FPaths::GetPath(Full)) / FPaths::GetCleanFilename(Full);
		// The path is checked as written and again as it lies on disk, and both must pass. A name
		// that resolves to the source folder itself is refused too.
		if (!FTeskuFiles::IsInsideFolder(Full, FPaths::ConvertRelativePathToFull(Build.SourceDir)) || !FTeskuFiles::IsInsideFolder(OnDisk, Folder)
			|| OnDisk.Equals(Folder, ESearchCase::CaseSensitive))
		{
			Build.Warnings.Add(FString::Printf(TEXT("Source file %s is outside the source folder."), *RelativeFile));
			return false;
		}
		OutFullPath = Full;
		return true;
	}

	UObject* ImportSourceFile(FTeskuRecipeBuild& Build, const FString& FullPath, const FString& Folder, const FString& AssetName)
	{
		if (!IFileManager::Get().FileExists(*FullPath))
		{
			Build.Warnings.Add(FString::Printf(TEXT("Missing source file %s"), *FullPath));
			return nullptr;
		}
		const bool bWave = FPaths::GetExtension(FullPath).ToLower() == TEXT("wav");
		const TCHAR* FactoryPath = bWave ? TEXT("/Script/AudioEditor.SoundFactory") : TEXT("/Script/UnrealEd.TextureFactory");
		const TCHAR* AssetClassPath = bWave ? TEXT("/Script/Engine.SoundWave") : TEXT("/Script/Engine.Texture2D");
		// FindObject does not load anything, so the module that owns the factory must already be
		// loaded; otherwise the import ends with the warning below.
		UClass* FactoryClass = FindObject<UClass>(nullptr, FactoryPath);
		UClass* AssetClass = FindObject<UClass>(nullptr, AssetClassPath);
		if (!FactoryClass || !AssetClass)
		{
			Build.Warnings.Add(FString::Printf(TEXT("No import factory %s for %s"), FactoryPath, *FullPath));
			return nullptr;
		}
		UFactory* Factory = NewObject<UFactory>(GetTransientPackage(), FactoryClass);
		// The garbage collector does not see this local pointer, so the factory is rooted while
		// the package loads and the import runs. A return added before RemoveFromRoot would leave
		// it rooted for good.
		Factory->AddToRoot();
		UPackage* Package = PrepareRecipePackage(Folder, AssetName);
		UObject* Asset = nullptr;
		if (Package)
		{
			bool bCancelled = false;
			Asset = Factory->FactoryCreateFile(AssetClass, Package, FName(*AssetName), RF_Public | RF_Standalone | RF_Transactional, FullPath, nullptr,
				nullptr, bCancelled);
		}
		Factory->RemoveFromRoot();
		if (!Asset)
		{
			Build.Warnings.Add(FString::Printf(TEXT("Could not import %s"), *FullPath));
			return nullptr;
		}
		if (UTexture* Texture = Cast<UTexture>(Asset))
		{
			// The recorded source path is what lets the editor reimport the texture.
			if (!Texture->AssetImportData) { Texture->AssetImportData = NewObject<UAssetImportData>(Texture, TEXT("AssetImportData")); }
			Texture->AssetImportData->Update(FullPath);
		}
		RegisterNewAsset(Build, Asset);
		return Asset;
	}
}
