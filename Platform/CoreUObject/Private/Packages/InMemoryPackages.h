// Packages of the in-memory roots: the built-in ones of /Engine, made by code when first loaded,
// and the documents saved under /Temp, which last as long as the process.
#pragma once

#include "CoreMinimal.h"
#include "HAL/CriticalSection.h"
#include "Packages/PackageFileFormat.h"
#include "Templates/Function.h"

class UPackage;

struct FInMemoryPackages
{
	using FBuild = TFunction<void(UPackage& Package)>;

	static FInMemoryPackages& Get();

	void RegisterBuiltIn(const FString& PackageName, FBuild Build);
	/** The builder of a built-in package, or null. */
	const FBuild* FindBuiltIn(const FString& PackageName) const;
	void StoreDocument(const FString& PackageName, TSharedPtr<const UE::CoreUObject::Private::FPackageBytes> Bytes);
	TSharedPtr<const UE::CoreUObject::Private::FPackageBytes> FindDocument(const FString& PackageName) const;
	void RemoveDocument(const FString& PackageName);
	bool Contains(const FString& PackageName) const;
	TArray<FString> GetPackageNames() const;
	/** Test seam: a built-in package that is not there while set. */
	void SetBuiltInMissing(const FString& PackageName, bool bMissing);

private:
	mutable FCriticalSection Lock;
	TMap<FString, FBuild> BuiltIn;
	TMap<FString, TSharedPtr<const UE::CoreUObject::Private::FPackageBytes>> Documents;
	TSet<FString> MissingBuiltIns;
};
