// The unattended import: each file goes to the factory that takes it, into the destination folder.
// When asked to replace, an asset of the same name that the factory makes is imported into (what
// uses it keeps it), another kind of asset there is removed first; read-only places get nothing.
#include "AssetToolsHelpers.h"

#include "AssetRegistry/AssetRegistryModule.h"
#include "AutomatedAssetImportData.h"
#include "HAL/FileManager.h"
#include "Factories/Factory.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "ObjectTools.h"
#include "Templates/Casts.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UObjectHash.h"

IMPLEMENT_CLASS(UAutomatedAssetImportData)

namespace UE::AssetTools::Private::AutomatedImport
{
	constexpr EObjectFlags ImportedFlags = RF_Public | RF_Standalone | RF_Transactional;

	/** The importing factory that takes the file: the record's, the named one, or the highest priority among those registered. */
	UFactory* FactoryFor(const UAutomatedAssetImportData& Data, const FString& File)
	{
		if (Data.Factory) { return Data.Factory->FactoryCanImport(File) ? Data.Factory : nullptr; }
		TArray<UClass*> Classes;
		GetDerivedClasses(UFactory::StaticClass(), Classes, true);
		UFactory* Best = nullptr;
		for (UClass* Class : Classes)
		{
			if (Class->HasAnyClassFlags(CLASS_Abstract)) { continue; }
			if (!Data.FactoryName.IsEmpty() && !Class->GetName().Equals(Data.FactoryName, ESearchCase::IgnoreCase)) { continue; }
			UFactory* Factory = Cast<UFactory>(Class->GetDefaultObject());
			if (!Factory || !Factory->bEditorImport || !Factory->FactoryCanImport(File)) { continue; }
			if (!Best || Factory->ImportPriority > Best->ImportPriority) { Best = Factory; }
		}
		if (!Best) { return nullptr; }
		// A fresh factory per file, so one import's state never leaks into the next.
		return NewObject<UFactory>(GetTransientPackage(), Best->GetClass());
	}

	/** Makes room for a replacement of another kind: the asset at the package goes, with its file. */
	void RemoveExisting(UObject& Existing, const FString& AssetName)
	{
		UObject* Outer = Existing.GetOuter();
		ObjectTools::ForceDeleteObjects({&Existing}, false);
		// The deleted asset gives up its name, so the new one can take it in the same package.
		if (UObject* Left = StaticFindObject(nullptr, Outer, *AssetName))
		{
			Left->Rename(*MakeUniqueObjectName(GetTransientPackage(), Left->GetClass(), Left->GetFName()).ToString(), GetTransientPackage(), REN_DoNotDirty);
		}
	}

	/** True when the package's file is there and may not be written (a checked-in file, say). */
	bool IsPackageFileReadOnly(const FString& PackageName)
	{
		FString File;
		return FPackageName::DoesPackageExist(PackageName, &File) && IFileManager::Get().IsReadOnly(*File);
	}

	/** The asset at the package of the file's name, found or made room for; false (logged) when the file is skipped. */
	bool PrepareTarget(const UAutomatedAssetImportData& Data, const UFactory& Factory, const FString& File, const FString& PackageName,
		const FString& AssetName, UObject*& OutExisting)
	{
		OutExisting = nullptr;
		FString Error;
		if (CanPlaceAssetAt(PackageName, Error)) { return true; }
		if (!Data.bReplaceExisting || FPackageName::IsReadOnlyPath(PackageName))
		{
			UE_LOG(LogAssetTools, Warning, TEXT("Import: %s is skipped: %s"), *FPaths::GetCleanFilename(File), *Error);
			return false;
		}
		if (Data.bSkipReadOnly && IsPackageFileReadOnly(PackageName))
		{
			UE_LOG(LogAssetTools, Warning, TEXT("Import: %s is skipped: the package file of %s is read-only."), *FPaths::GetCleanFilename(File), *PackageName);
			return false;
		}
		UObject* Existing = StaticLoadObject(UObject::StaticClass(), nullptr, *(PackageName + TEXT(".") + AssetName), nullptr, LOAD_NoWarn | LOAD_Quiet);
		if (Existing && Existing->IsA(Factory.GetSupportedClass()))
		{
			// Re-imported in place: everything that uses the asset keeps it and shows what the file now holds.
			OutExisting = Existing;
			return true;
		}
		if (Existing) { RemoveExisting(*Existing, AssetName); }
		if (!CanPlaceAssetAt(PackageName, Error))
		{
			UE_LOG(LogAssetTools, Error, TEXT("Import: %s cannot be replaced: %s"), *PackageName, *Error);
			return false;
		}
		return true;
	}

	/** The file's assets: the main one first, then what the factory made beside it. */
	TArray<UObject*> ImportOne(const UAutomatedAssetImportData& Data, const FString& Folder, const FString& File)
	{
		if (!FPaths::FileExists(File))
		{
			UE_LOG(LogAssetTools, Error, TEXT("Import: %s does not exist."), *File);
			return {};
		}
		UFactory* Factory = FactoryFor(Data, File);
		if (!Factory)
		{
			UE_LOG(LogAssetTools, Warning, TEXT("Import: no factory imports %s."), *FPaths::GetCleanFilename(File));
			return {};
		}
		const FString AssetName = ObjectTools::SanitizeObjectName(FPaths::GetBaseFilename(File));
		const FString PackageName = Folder + TEXT("/") + AssetName;
		UObject* Existing = nullptr;
		if (!PrepareTarget(Data, *Factory, File, PackageName, AssetName, Existing)) { return {}; }
		UPackage* Package = Existing ? Existing->GetPackage() : CreatePackage(*PackageName);
		bool bCancelled = false;
		Factory->AdditionalImportedObjects.Reset();
		UObject* Asset = Package ? Factory->FactoryCreateFile(Factory->GetSupportedClass(), Package, FName(*AssetName), ImportedFlags, File,
			*FPaths::GetExtension(File), nullptr, bCancelled) : nullptr;
		if (!Asset || bCancelled)
		{
			UE_LOG(LogAssetTools, Error, TEXT("Import: %s could not be imported."), *FPaths::GetCleanFilename(File));
			if (Package && !Existing && IsPackageEmpty(Package)) { Package->MarkAsGarbage(); }
			return {};
		}
		TArray<UObject*> Made{Asset};
		for (UObject* Other : Factory->AdditionalImportedObjects)
		{
			if (Other && IsValid(Other)) { Made.AddUnique(Other); }
		}
		Factory->AdditionalImportedObjects.Reset();
		for (UObject* Object : Made)
		{
			Object->SetFlags(ImportedFlags);
			FAssetRegistryModule::AssetCreated(Object);
			(void)Object->MarkPackageDirty();
		}
		return Made;
	}
}

TArray<UObject*> UE::AssetTools::Private::ImportAssetsAutomated(const UAutomatedAssetImportData* ImportData)
{
	TArray<UObject*> Imported;
	if (!ImportData || !ImportData->IsValid()) { return Imported; }
	FString Folder = ImportData->DestinationPath;
	while (Folder.EndsWith(TEXT("/"))) { Folder.LeftChopInline(1); }
	if (FPackageName::IsReadOnlyPath(Folder) || !FPackageName::IsValidLongPackageName(Folder, false))
	{
		UE_LOG(LogAssetTools, Error, TEXT("Import: %s is not a writable content folder; nothing is imported."), *ImportData->DestinationPath);
		return Imported;
	}
	for (const FString& File : ImportData->Filenames)
	{
		for (UObject* Asset : AutomatedImport::ImportOne(*ImportData, Folder, File)) { Imported.AddUnique(Asset); }
	}
	return Imported;
}
