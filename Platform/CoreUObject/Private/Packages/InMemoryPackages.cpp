/*
 * Keeps two tables keyed by package name in one process-wide registry: builder functions for
 * built-in packages, and the saved bytes of documents. A separate set of names hides built-ins
 * without dropping their builders, so a test can bring them back. One lock guards all three
 * containers, and the free functions forward to the single instance.
 */
#include "Packages/InMemoryPackages.h"

#include "Misc/ScopeLock.h"
#include "Testing/PackageTesting.h"
#include "UObject/BuiltInPackages.h"

FInMemoryPackages& FInMemoryPackages::Get()
{
	// Made on first use and never deleted, so registration from a static initialiser works and
	// calls during static destruction still find it.
	static FInMemoryPackages* Packages = new FInMemoryPackages();
	return *Packages;
}

void FInMemoryPackages::RegisterBuiltIn(const FString& PackageName, FBuild Build)
{
	FScopeLock Guard(&Lock);
	BuiltIn.Add(PackageName, MoveTemp(Build));
}

const FInMemoryPackages::FBuild* FInMemoryPackages::FindBuiltIn(const FString& PackageName) const
{
	FScopeLock Guard(&Lock);
	return MissingBuiltIns.Contains(PackageName) ? nullptr : BuiltIn.Find(PackageName);
}

void FInMemoryPackages::StoreDocument(const FString& PackageName, TSharedPtr<const UE::CoreUObject::Private::FPackageBytes> Bytes)
{
	FScopeLock Guard(&Lock);
	Documents.Add(PackageName, MoveTemp(Bytes));
}

TSharedPtr<const UE::CoreUObject::Private::FPackageBytes> FInMemoryPackages::FindDocument(const FString& PackageName) const
{
	FScopeLock Guard(&Lock);
	const TSharedPtr<const UE::CoreUObject::Private::FPackageBytes>* Found = Documents.Find(PackageName);
	// Hands out a share of the bytes, so a reader keeps them even if the document is replaced or
	// removed meanwhile.
	return Found ? *Found : TSharedPtr<const UE::CoreUObject::Private::FPackageBytes>();
}

void FInMemoryPackages::RemoveDocument(const FString& PackageName)
{
	FScopeLock Guard(&Lock);
	Documents.Remove(PackageName);
}

bool FInMemoryPackages::Contains(const FString& PackageName) const
{
	FScopeLock Guard(&Lock);
	// A document keeps its name present even while the built-in of that name is hidden.
	return (BuiltIn.Contains(PackageName) && !MissingBuiltIns.Contains(PackageName)) || Documents.Contains(PackageName);
}

TArray<FString> FInMemoryPackages::GetPackageNames() const
{
	FScopeLock Guard(&Lock);
	TArray<FString> Names;
	BuiltIn.GenerateKeyArray(Names);
	Names.RemoveAll([this](const FString& Name) { return MissingBuiltIns.Contains(Name); });
	for (const TPair<FString, TSharedPtr<const UE::CoreUObject::Private::FPackageBytes>>& Pair : Documents)
	{
		// A name found in both tables must not be listed twice.
		if (!BuiltIn.Contains(Pair.Key)) { Names.Add(Pair.Key); }
	}
	return Names;
}

void FInMemoryPackages::SetBuiltInMissing(const FString& PackageName, bool bMissing)
{
	FScopeLock Guard(&Lock);
	if (bMissing) { MissingBuiltIns.Add(PackageName); }
	else { MissingBuiltIns.Remove(PackageName); }
}

void UE::Testing::SetBuiltInPackageMissing(const FString& PackageName, bool bMissing)
{
	FInMemoryPackages::Get().SetBuiltInMissing(PackageName, bMissing);
}

namespace UE::CoreUObject
{
	void RegisterBuiltInPackage(const FString& PackageName, TFunction<void(UPackage& Package)> Build)
	{
		FInMemoryPackages::Get().RegisterBuiltIn(PackageName, MoveTemp(Build));
	}

	TArray<FString> GetInMemoryPackageNames()
	{
		return FInMemoryPackages::Get().GetPackageNames();
	}
}
