/*
 * Finds, makes and finishes the packages that hold assets, with each asset named like the last
 * part of its package path. PrepareAssetPackage gives the package to create or update an asset in,
 * and FinishAssetEdit is called once the asset has been changed. Lookups share one helper that
 * tries memory before disk, so a package not yet saved is found too.
 */
#include "TeskuAssetPackages.h"

#include "Templates/Casts.h"
#include "AssetRegistry/AssetRegistryModule.h"
#include "Misc/PackageName.h"
#include "UObject/Class.h"
#include "UObject/Object.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace Tesku::Private::AssetPackages
{
	FString WithoutTrailingSlashes(const FString& Folder)
	{
		FString Result = Folder;
		while (Result.EndsWith(TEXT("/")))
		{
			Result.LeftChopInline(1);
		}
		return Result;
	}

	/** The package in memory, else from disk; fully loaded. Null when there is none. */
	UPackage* FindOrLoadPackage(const FString& PackagePath)
	{
		UPackage* Package = FindPackage(nullptr, *PackagePath);
		if (!Package && FPackageName::DoesPackageExist(PackagePath))
		{
			Package = LoadPackage(nullptr, *PackagePath, LOAD_NoWarn | LOAD_Quiet);
		}
		if (Package)
		{
			Package->FullyLoad();
		}
		return Package;
	}
}

// Folder "/Game/Props/" and name "Chair" give "/Game/Props/Chair.Chair".
FString FTeskuAssetPackages::MakeObjectPath(const FString& Folder, const FString& Name)
{
	return Tesku::Private::AssetPackages::WithoutTrailingSlashes(Folder) + TEXT("/") + Name + TEXT(".") + Name;
}

FString FTeskuAssetPackages::JoinPackagePath(const FString& Folder, const FString& Name)
{
	return Tesku::Private::AssetPackages::WithoutTrailingSlashes(Folder) + TEXT("/") + Name;
}

// The registry is told only about new assets; one that already existed is just marked dirty for
// saving.
void FTeskuAssetPackages::FinishAssetEdit(UObject* Asset, bool bNew)
{
	if (!Asset)
	{
		return;
	}
	Asset->PostEditChange();
	Asset->MarkPackageDirty();
	if (bNew)
	{
		FAssetRegistryModule::AssetCreated(Asset);
	}
}

// Frees the object's name for a new one. The flags that keep it as an asset are cleared first,
// then it moves to the transient package under a unique name, and only then is it marked as
// garbage.
void FTeskuAssetPackages::MoveAside(UObject* Object)
{
	if (!Object)
	{
		return;
	}
	Object->ClearFlags(RF_Public | RF_Standalone);
	const FName Aside = MakeUniqueObjectName(GetTransientPackage(), Object->GetClass(), FName(*(Object->GetName() + TEXT("_Old"))));
	// No redirector: nothing should find the old object under the name again.
	Object->Rename(*Aside.ToString(), GetTransientPackage(), REN_DontCreateRedirectors | REN_NonTransactional | REN_DoNotDirty);
	Object->MarkAsGarbage();
}

UObject* FTeskuAssetPackages::FindExistingAsset(const FString& Folder, const FString& Name, const UClass* AssetClass)
{
	const FString PackagePath = JoinPackagePath(Folder, Name);
	// The true argument admits read-only roots as well, since this only looks; PrepareAssetPackage
	// leaves it out because it is to write.
	if (!FPackageName::IsValidLongPackageName(PackagePath, true))
	{
		return nullptr;
	}
	UPackage* Package = Tesku::Private::AssetPackages::FindOrLoadPackage(PackagePath);
	UObject* Found = Package ? StaticFindObject(AssetClass, Package, *Name) : nullptr;
	return Found && IsValid(Found) ? Found : nullptr;
}

// A valid object of the right class stays in the returned package, so the caller must expect to
// find one there. A null AssetClass accepts an object of any class.
TValueOrError<UPackage*, FTeskuError> FTeskuAssetPackages::PrepareAssetPackage(const FString& Folder, const FString& Name, const UClass* AssetClass)
{
	const FString PackagePath = JoinPackagePath(Folder, Name);
	if (Name.IsEmpty() || !FPackageName::IsValidLongPackageName(PackagePath))
	{
		return MakeError(FTeskuError::InvalidParams(FString::Printf(TEXT("%s is not a package path assets can be made at."), *PackagePath)));
	}
	UPackage* Package = Tesku::Private::AssetPackages::FindOrLoadPackage(PackagePath);
	if (!Package)
	{
		Package = CreatePackage(*PackagePath);
	}
	if (!Package)
	{
		return MakeError(FTeskuError::InvalidParams(FString::Printf(TEXT("%s is not a package path assets can be made at."), *PackagePath)));
	}
	// Searched without a class, because an object of another class would hold the name just the
	// same.
	if (UObject* Existing = StaticFindObject(nullptr, Package, *Name))
	{
		if (IsValid(Existing))
		{
			if (AssetClass && !Existing->IsA(AssetClass))
			{
				return MakeError(FTeskuError::Service(FString::Printf(TEXT("%s/%s exists and is not a %s."),
					*Tesku::Private::AssetPackages::WithoutTrailingSlashes(Folder), *Name, AssetClass ? *AssetClass->GetName() : TEXT("asset")),
					TEXT("name_taken")));
			}
		}
		else
		{
			// Garbage still holding the name.
			MoveAside(Existing);
		}
	}
	return MakeValue(Package);
}
