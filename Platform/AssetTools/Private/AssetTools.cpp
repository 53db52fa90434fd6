/*
 * Creates, duplicates and renames assets in memory, and clears away the redirectors that renames
 * leave. Those three operations first ask CanPlaceAssetAt about the target, then change the
 * objects, then tell the asset registry through FAssetRegistryModule. They leave packages dirty
 * for the caller to save, whereas FixupReferencers saves what it changes. A rename may put a
 * redirector at the old path; FixupReferencers later re-points what still uses it and, unless told
 * to leave it, removes it.
 */
#include "AssetRegistry/AssetRegistryModule.h"
#include "AssetToolsHelpers.h"
#include "AssetToolsModule.h"
#include "Factories/Factory.h"
#include "Misc/PackageName.h"
#include "Modules/ModuleManager.h"
#include "ObjectTools.h"
#include "Templates/Casts.h"
#include "UObject/ObjectRedirector.h"
#include "UObject/ObjectReferences.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UObjectHash.h"

using namespace UE::AssetTools::Private;

namespace
{
	// RF_Standalone keeps a new asset alive while nothing refers to it yet, and RF_Public lets
	// other packages refer to it.
	constexpr EObjectFlags AssetFlags = RF_Public | RF_Standalone | RF_Transactional;

	FString JoinPackageName(const FString& PackagePath, const FString& AssetName)
	{
		FString Path = PackagePath;
		// Trailing slashes go first, so "/Game/Props/" and "/Game/Props" both give
		// "/Game/Props/SM_Chair" for SM_Chair.
		while (Path.EndsWith(TEXT("/"))) { Path.LeftChopInline(1); }
		return Path + TEXT("/") + AssetName;
	}

	/** Saves each package that has a place on disk or in memory (never the read-only ones). */
	void SaveAll(const TArray<UPackage*>& Packages)
	{
		for (UPackage* Package : Packages)
		{
			if (Package && IsValid(Package) && !FPackageName::IsReadOnlyPath(Package->GetName())) { (void)SavePackageToItsFile(Package); }
		}
	}

	class FAssetTools final : public IAssetTools
	{
	public:
		UObject* CreateAsset(const FString& AssetName, const FString& PackagePath, UClass* AssetClass, UFactory* Factory, FName) override
		{
			const FString PackageName = JoinPackageName(PackagePath, AssetName);
			FString Error;
			// A name passes only when sanitizing leaves it unchanged; a bad one is refused, not
			// quietly corrected, so the caller never gets an asset under another name.
			if (AssetName.IsEmpty() || ObjectTools::SanitizeObjectName(AssetName) != AssetName)
			{
				UE_LOG(LogAssetTools, Error, TEXT("Cannot create %s: '%s' is no valid asset name."), *PackageName, *AssetName);
				return nullptr;
			}
			if (!CanPlaceAssetAt(PackageName, Error))
			{
				UE_LOG(LogAssetTools, Error, TEXT("Cannot create %s: %s"), *PackageName, *Error);
				return nullptr;
			}
			// An explicit class wins over the factory's own. With a class but no factory, one is
			// looked up below, and when none is found StaticConstructObject makes the object
			// directly.
			UClass* Class = AssetClass ? AssetClass : (Factory ? Factory->GetSupportedClass() : nullptr);
			if (!Class)
			{
				UE_LOG(LogAssetTools, Error, TEXT("Cannot create %s: no class was given."), *PackageName);
				return nullptr;
			}
			if (!Factory) { Factory = FindFactoryForClass(Class); }
			if (Factory && !Factory->DoesSupportClass(Class))
			{
				UE_LOG(LogAssetTools, Error, TEXT("Cannot create %s: the factory %s does not make %s."), *PackageName, *Factory->GetClass()->GetName(), *Class->GetName());
				return nullptr;
			}
			// Reached only once name, place, class and factory have passed, so a refused request
			// leaves no new package behind.
			UPackage* Package = CreatePackage(*PackageName);
			if (!Package) { return nullptr; }
			UObject* Asset = Factory ? Factory->FactoryCreateNew(Class, Package, FName(*AssetName), AssetFlags, nullptr, nullptr)
									 : StaticConstructObject(Class, Package, FName(*AssetName), AssetFlags);
			if (!Asset)
			{
				UE_LOG(LogAssetTools, Error, TEXT("Cannot create %s: the factory made nothing."), *PackageName);
				// CreatePackage may have handed back a package that already holds other objects,
				// so it is dropped only when empty.
				if (IsPackageEmpty(Package)) { Package->MarkAsGarbage(); }
				return nullptr;
			}
			// Covers a factory that does not apply the flags it was passed.
			Asset->SetFlags(AssetFlags);
			FAssetRegistryModule::AssetCreated(Asset);
			(void)Asset->MarkPackageDirty();
			return Asset;
		}

		bool RenameAssets(const TArray<FAssetRenameData>& AssetsAndNames) override
		{
			bool bAll = true;
			// The &= does not short-circuit: if the second of three entries fails, the first stays
			// renamed, the third is still tried, and the result is false. An empty list gives
			// true.
			for (const FAssetRenameData& Entry : AssetsAndNames) { bAll &= RenameOne(Entry); }
			return bAll;
		}

		UObject* DuplicateAsset(const FString& AssetName, const FString& PackagePath, UObject* OriginalObject) override
		{
			const FString PackageName = JoinPackageName(PackagePath, AssetName);
			FString Error;
			// With no original the place is never checked and Error stays empty, which is why the
			// log line picks its own text for that case.
			if (!OriginalObject || !CanPlaceAssetAt(PackageName, Error))
			{
				UE_LOG(LogAssetTools, Error, TEXT("Cannot duplicate to %s: %s"), *PackageName, OriginalObject ? *Error : TEXT("nothing to copy."));
				return nullptr;
			}
			UPackage* Package = CreatePackage(*PackageName);
			UObject* Copy = Package ? StaticDuplicateObject(OriginalObject, Package, FName(*AssetName)) : nullptr;
			if (!Copy) { return nullptr; }
			Copy->SetFlags(AssetFlags);
			FAssetRegistryModule::AssetCreated(Copy);
			(void)Copy->MarkPackageDirty();
			return Copy;
		}

		void FixupReferencers(const TArray<UObjectRedirector*>& Objects, bool, ERedirectFixupMode FixupMode) override
		{
			for (UObjectRedirector* Redirector : Objects)
			{
				if (!Redirector || !IsValid(Redirector)) { continue; }
				UObject* Destination = Redirector->DestinationObject;
				UPackage* RedirectorPackage = Redirector->GetPackage();
				const FString OldPath = Redirector->GetPathName();
				// Loading comes before the replacing below, so that references in saved packages
				// are in memory to be re-pointed.
				TArray<UPackage*> ToSave = LoadReferencingPackages(RedirectorPackage->GetName());
				TMap<UObject*, UObject*> Hard;
				Hard.Add(Redirector, Destination);
				TMap<FSoftObjectPath, FSoftObjectPath> Soft;
				// A redirector without a destination is paired with null in Hard, while soft paths
				// naming it get no entry.
				if (Destination) { Soft.Add(FSoftObjectPath(OldPath), FSoftObjectPath(Destination)); }
				for (UObject* Changed : UE::CoreUObject::ReplaceObjectReferences(Hard)) { ToSave.AddUnique(Changed->GetPackage()); }
				for (UObject* Changed : UE::CoreUObject::ReplaceSoftObjectPaths(Soft)) { ToSave.AddUnique(Changed->GetPackage()); }
				// The redirector's own package is held back here; when the redirector is removed,
				// the end of the loop either removes that package or saves it.
				ToSave.Remove(RedirectorPackage);
				SaveAll(ToSave);
				if (FixupMode == ERedirectFixupMode::LeaveFixedUpRedirectors) { continue; }
				// The registry is told while the redirector is still a valid object, before it is
				// marked as garbage.
				FAssetRegistryModule::AssetDeleted(Redirector);
				Redirector->ClearFlags(RF_Public | RF_Standalone);
				Redirector->MarkAsGarbage();
				if (IsPackageEmpty(RedirectorPackage)) { RemoveEmptiedPackage(RedirectorPackage); }
				else { SaveAll({RedirectorPackage}); }
			}
		}

		void CreateUniqueAssetName(const FString& InBasePackageName, const FString& InSuffix, FString& OutPackageName, FString& OutAssetName) override
		{
			const FString Folder = FPackageName::GetLongPackagePath(InBasePackageName);
			const FString Base = FPackageName::GetLongPackageAssetName(InBasePackageName) + InSuffix;
			FString Error;
			// Tries the plain name first, then numbered ones: SM_Chair with suffix _Copy gives
			// SM_Chair_Copy, SM_Chair_Copy_1, SM_Chair_Copy_2. The limit on Index keeps the search
			// from running without end.
			for (int32 Index = 0;; ++Index)
			{
				OutAssetName = Index == 0 ? Base : FString::Printf(TEXT("%s_%d"), *Base, Index);
				OutPackageName = Folder + TEXT("/") + OutAssetName;
				if (CanPlaceAssetAt(OutPackageName, Error) || Index > 100000) { return; }
			}
		}

		TArray<UObject*> ImportAssetsAutomated(const UAutomatedAssetImportData* ImportData) override
		{
			return UE::AssetTools::Private::ImportAssetsAutomated(ImportData);
		}

		UFactory* FindFactoryForClass(UClass* Class) const override
		{
			if (!Class) { return nullptr; }
			TArray<UClass*> FactoryClasses;
			GetDerivedClasses(UFactory::StaticClass(), FactoryClasses, true);
			for (UClass* FactoryClass : FactoryClasses)
			{
				// The class default object answers the questions and is itself what is returned,
				// not a fresh instance, so settings changed on it remain for later callers. The
				// first match in the order of GetDerivedClasses wins.
				UFactory* Factory = Cast<UFactory>(FactoryClass->GetDefaultObject());
				if (Factory && Factory->CanCreateNew() && Factory->DoesSupportClass(Class)) { return Factory; }
			}
			return nullptr;
		}

	private:
		bool RenameOne(const FAssetRenameData& Entry)
		{
			UObject* Asset = Entry.Asset.Get();
			if (!Asset && Entry.OldObjectPath.IsValid()) { Asset = Entry.OldObjectPath.TryLoad(); }
			FString NewPackageName;
			FString NewName;
			// A full object path takes precedence over the folder and name pair. It can name
			// package and asset separately, while the pair gives both the same short name.
			if (Entry.NewObjectPath.IsValid())
			{
				NewPackageName = Entry.NewObjectPath.GetLongPackageName();
				NewName = Entry.NewObjectPath.GetAssetName();
			}
			else
			{
				NewPackageName = JoinPackageName(Entry.NewPackagePath, Entry.NewName);
				NewName = Entry.NewName;
			}
			FString Error;
			if (!Asset)
			{
				UE_LOG(LogAssetTools, Error, TEXT("Cannot rename %s: there is no such asset."), *Entry.OldObjectPath.ToString());
				return false;
			}
			// Read before Rename, since afterwards the asset answers with its new path, and the
			// registry and the soft references need the old one.
			const FString OldPath = Asset->GetPathName();
			if (!CanChangeAsset(Asset, Error) || NewName.IsEmpty() || ObjectTools::SanitizeObjectName(NewName) != NewName || !CanPlaceAssetAt(NewPackageName, Error))
			{
				// The name tests write no reason, so an empty Error is taken to mean that one of
				// them failed.
				if (Error.IsEmpty()) { Error = FString::Printf(TEXT("'%s' is no valid asset name."), *NewName); }
				UE_LOG(LogAssetTools, Error, TEXT("Cannot rename %s to %s: %s"), *OldPath, *NewPackageName, *Error);
				return false;
			}

			UPackage* OldPackage = Asset->GetPackage();
			const FName OldName = Asset->GetFName();
			const bool bOldOnDisk = FPackageName::DoesPackageExist(OldPackage->GetName());
			// What refers to the asset now: saved packages (loaded so they can be re-pointed) and loaded objects.
			TArray<UPackage*> ToSave = LoadReferencingPackages(OldPackage->GetName());
			// Gathered after the load above, so objects in the packages just loaded count too, and
			// before the redirector exists, which would itself refer to the asset.
			const TArray<UObject*> Referencers = UE::CoreUObject::FindReferencers(Asset, true);

			UPackage* NewPackage = CreatePackage(*NewPackageName);
			if (!NewPackage || !Asset->Rename(*NewName, NewPackage))
			{
				UE_LOG(LogAssetTools, Error, TEXT("Cannot rename %s to %s."), *OldPath, *NewPackageName);
				return false;
			}
			// Asked between the move and the making of the redirector, so it tests what the move
			// alone left behind; the map flag follows only when nothing stayed.
			if (OldPackage->ContainsMap() && IsPackageEmpty(OldPackage)) { NewPackage->SetPackageFlags(PKG_ContainsMap); }
			FAssetRegistryModule::AssetRenamed(Asset, OldPath);

			TMap<FSoftObjectPath, FSoftObjectPath> Soft;
			// Soft references hold a path, not a pointer, so they do not follow the moved object
			// and must be rewritten from old path to new.
			Soft.Add(FSoftObjectPath(OldPath), FSoftObjectPath(Asset));
			for (UObject* Changed : UE::CoreUObject::ReplaceSoftObjectPaths(Soft)) { ToSave.AddUnique(Changed->GetPackage()); }
			for (UObject* Referencer : Referencers)
			{
				// Their hard references moved with the object; what they saved names the old path.
				(void)Referencer->MarkPackageDirty();
				ToSave.AddUnique(Referencer->GetPackage());
			}

			// The engine leaves a redirector where the asset was, so what still names the old path finds it.
			if (bOldOnDisk || Referencers.Num() > 0)
			{
				// Rename has freed the old name, so the redirector can take it: after moving
				// /Game/A/Chair.Chair to /Game/B, the old path finds an object that points to
				// /Game/B/Chair.Chair.
				UObjectRedirector* Redirector = NewObject<UObjectRedirector>(OldPackage, OldName, RF_Public | RF_Standalone);
				if (Redirector)
				{
					Redirector->DestinationObject = Asset;
					FAssetRegistryModule::AssetCreated(Redirector);
					ToSave.AddUnique(OldPackage);
				}
			}
			else if (IsPackageEmpty(OldPackage))
			{
				// Never saved and not referenced, the old package needs no redirector; clearing
				// the dirty flag keeps it from being taken for unsaved work.
				OldPackage->SetDirtyFlag(false);
				OldPackage->MarkAsGarbage();
			}
			// As the engine's, a move saves nothing: every package it changed is left dirty for the caller to save.
			ToSave.AddUnique(NewPackage);
			for (UPackage* Changed : ToSave)
			{
				// An old package dropped just above can still be in the list through a changed
				// soft path; the garbage test keeps it from becoming dirty again.
				if (Changed && !Changed->HasAnyFlags(RF_MirroredGarbage)) { Changed->SetDirtyFlag(true); }
			}
			return true;
		}
	};

	class FAssetToolsModuleImpl final : public FAssetToolsModule
	{
	};
}

IAssetTools& IAssetTools::Get()
{
	// Made on the first call and never deleted, so the returned reference holds until the process
	// ends.
	static FAssetTools* Tools = new FAssetTools();
	return *Tools;
}

IMPLEMENT_MODULE(FAssetToolsModuleImpl, AssetTools)
