/*
 * Deletes assets and cleans text for use as object names. The public delete calls all end in
 * Delete, which filters the request, loads saved referencers, nulls references to the doomed
 * objects, marks those as garbage, then removes emptied packages and saves others. The order
 * matters: references can be cleared only in loaded packages, and a package counts as empty only
 * once its objects are garbage. The unforced path first drops assets still used from outside.
 */
#include "ObjectTools.h"

#include "AssetRegistry/AssetData.h"
#include "AssetRegistry/AssetRegistryModule.h"
#include "AssetToolsHelpers.h"
#include "Misc/PackageName.h"
#include "UObject/ObjectReferences.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UObjectHash.h"

using namespace UE::AssetTools::Private;

namespace
{
	/** The characters object names may not hold, as the engine lists them. */
	const TCHAR* const InvalidObjectNameCharacters = TEXT("\"' ,/.:|&!~\n\r\t@#(){}[]=;^%$`");

	/** True when something outside the objects being deleted refers to the asset. */
	bool IsReferencedFromOutside(const UObject* Asset, const TArray<UObject*>& Deleting)
	{
		// An object nested in a doomed one goes with it, so its references don't count as outside
		// use.
		auto IsDeleted = [&](const UObject* Object) {
			return Deleting.ContainsByPredicate([&](const UObject* Doomed) { return Object == Doomed || Object->IsIn(Doomed); });
		};
		for (const UObject* Referencer : UE::CoreUObject::FindReferencers(Asset, true))
		{
			if (!IsDeleted(Referencer) && !Referencer->HasAnyFlags(RF_Transient) && Referencer->GetPackage() != GetTransientPackage()) { return true; }
		}
		// The search above sees only loaded objects; the registry also knows of saved packages
		// that aren't loaded.
		TArray<FName> Referencers;
		FAssetRegistryModule::GetRegistry().GetReferencers(Asset->GetPackage()->GetFName(), Referencers);
		for (const FName& Name : Referencers)
		{
			const bool bDeletedPackage = Deleting.ContainsByPredicate([&](const UObject* Doomed) { return Doomed->GetPackage()->GetFName() == Name; });
			if (!bDeletedPackage) { return true; }
		}
		return false;
	}

	int32 Delete(const TArray<UObject*>& ObjectsToDelete, bool bForce)
	{
		TArray<UObject*> Deleting;
		for (UObject* Object : ObjectsToDelete)
		{
			FString Error;
			if (!Object || !IsValid(Object)) { continue; }
			if (!CanChangeAsset(Object, Error))
			{
				UE_LOG(LogAssetTools, Error, TEXT("Cannot delete: %s"), *Error);
				continue;
			}
			Deleting.AddUnique(Object);
		}
		if (!bForce)
		{
			// RemoveAll edits Deleting while the predicate runs, so each asset is judged against a
			// fixed copy. Two assets that refer only to each other can therefore both go.
			const TArray<UObject*> Candidates = Deleting;
			Deleting.RemoveAll([&](const UObject* Object) {
				const bool bUsed = IsReferencedFromOutside(Object, Candidates);
				if (bUsed) { UE_LOG(LogAssetTools, Warning, TEXT("%s is still in use and was not deleted."), *Object->GetPathName()); }
				return bUsed;
			});
		}
		if (Deleting.Num() == 0) { return 0; }

		// Saved packages that refer to the assets are loaded so their references can be cleared too.
		TArray<UPackage*> ToSave;
		for (UObject* Object : Deleting)
		{
			for (UPackage* Referencer : LoadReferencingPackages(Object->GetPackage()->GetName())) { ToSave.AddUnique(Referencer); }
		}
		TMap<UObject*, UObject*> Cleared;
		for (UObject* Object : Deleting)
		{
			// Inner objects are mapped to null too, since others may point straight at a part of
			// the asset.
			Cleared.Add(Object, nullptr);
			TArray<UObject*> Inners;
			GetObjectsWithOuter(Object, Inners, true);
			for (UObject* Inner : Inners) { Cleared.Add(Inner, nullptr); }
		}
		for (UObject* Changed : UE::CoreUObject::ReplaceObjectReferences(Cleared)) { ToSave.AddUnique(Changed->GetPackage()); }

		TArray<UPackage*> Touched;
		for (UObject* Object : Deleting)
		{
			FAssetRegistryModule::AssetDeleted(Object);
			Touched.AddUnique(Object->GetPackage());
			// RF_Standalone would keep the object alive through garbage collection in the editor.
			Object->ClearFlags(RF_Public | RF_Standalone);
			Object->MarkAsGarbage();
			TArray<UObject*> Inners;
			GetObjectsWithOuter(Object, Inners, true);
			for (UObject* Inner : Inners) { Inner->MarkAsGarbage(); }
		}
		for (UPackage* Package : Touched)
		{
			// Touched packages are settled in this loop, so the last loop doesn't save them again.
			ToSave.Remove(Package);
			// A package that still holds other objects is saved only if it already has a file; one
			// never saved stays in memory.
			if (IsPackageEmpty(Package)) { RemoveEmptiedPackage(Package); }
			else if (FPackageName::DoesPackageExist(Package->GetName())) { (void)SavePackageToItsFile(Package); }
		}
		for (UPackage* Package : ToSave)
		{
			if (Package && IsValid(Package) && !FPackageName::IsReadOnlyPath(Package->GetName())) { (void)SavePackageToItsFile(Package); }
		}
		return Deleting.Num();
	}
}

namespace ObjectTools
{
	FString SanitizeObjectName(const FString& InObjectName)
	{
		return SanitizeInvalidChars(InObjectName, InvalidObjectNameCharacters);
	}

	FString SanitizeInvalidChars(const FString& InText, const FString& InvalidChars)
	{
		FString Out;
		// One underscore replaces each bad character, so the length stays the same: "Rock.v2 (1)"
		// becomes "Rock_v2__1_".
		for (const TCHAR Char : InText) { Out.AppendChar(InvalidChars.Contains(FString::Chr(Char), ESearchCase::CaseSensitive) ? TEXT('_') : Char); }
		return Out;
	}

	int32 DeleteObjects(const TArray<UObject*>& ObjectsToDelete, bool)
	{
		return Delete(ObjectsToDelete, false);
	}

	int32 ForceDeleteObjects(const TArray<UObject*>& ObjectsToDelete, bool)
	{
		return Delete(ObjectsToDelete, true);
	}

	int32 DeleteAssets(const TArray<FAssetData>& AssetsToDelete, bool bShowConfirmation)
	{
		TArray<UObject*> Objects;
		for (const FAssetData& Asset : AssetsToDelete)
		{
			// Entries that yield no object are left out, so the count returned may be lower than
			// the number asked for.
			if (UObject* Object = Asset.GetAsset()) { Objects.Add(Object); }
		}
		return DeleteObjects(Objects, bShowConfirmation);
	}
}
