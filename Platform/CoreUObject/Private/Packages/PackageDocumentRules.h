// What makes a package document whole, in one place for the two readers of it: a load's, which
// builds the tree, and the summary's, which reads the document's events and builds none. Both refuse
// a document for the same faults with the same words.
#pragma once

#include "CoreMinimal.h"
#include "UObject/PackageSummary.h"

class FJsonValue;

namespace UE::CoreUObject::Private
{
	/** The document's version: 2 names bulk sections, 1 (earlier builds) held bulk bytes as base64 text. */
	inline constexpr int32 PackageDocumentVersion = 2;
	inline constexpr int32 OldestPackageDocumentVersion = 1;

	inline const TCHAR* const NotJsonObjectError = TEXT("it is not a JSON object");
	inline const TCHAR* const NoObjectListError = TEXT("it has no object list");
	inline const TCHAR* const ObjectEntryError = TEXT("an object entry lacks its name, class or outer");
	inline const TCHAR* const MetaDataError = TEXT("the metadata holds something other than texts");
	inline const TCHAR* const AssetEntryError = TEXT("an asset entry lacks its name or class");

	/** The "version" member (null when there is none) is one this build reads; else why not. */
	bool CheckDocumentVersion(const FJsonValue* Version, FString& OutError);

	/**
	 * An object entry's name, and its outer among the paths before it (Known starts with the empty
	 * outer); adds the entry's own path to Known. False with why when it is not whole.
	 */
	bool CheckObjectEntry(TSet<FString>& Known, const FString& Name, const FString& Outer, FString& OutPath, FString& OutError);

	/** A summary's asset from its entry's name, class and tags. */
	FPackageSummaryAsset MakeSummaryAsset(const FString& Name, const FTopLevelAssetPath& ClassPath, TMap<FName, FString>&& Tags);

	/** Adds a dependency entry's package to the soft or hard list, once. */
	void AddSummaryDependency(FPackageSummary& Summary, const FString& Package, const FString& Kind);

	/**
	 * Reads the summary of a document of UTF-8 bytes without building its tree: the assets and the
	 * dependencies, after every check a load makes of the document, refusing it with the same words.
	 */
	bool ReadSummaryDocument(const char* Text, int64 Length, const FString& PackageName, FPackageSummary& OutSummary, FString& OutError);
}
