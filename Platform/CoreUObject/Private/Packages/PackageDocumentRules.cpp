/*
 * Refuses a document whose version is out of range or whose object entries are misnamed, out of
 * order or repeated, and fills a summary's assets and dependencies. Nothing is kept between calls:
 * the caller owns the set of known paths and passes entries in document order, so each is judged
 * against those before it.
 */
#include "Packages/PackageDocumentRules.h"

#include "Dom/JsonValue.h"

namespace UE::CoreUObject::Private
{
	bool CheckDocumentVersion(const FJsonValue* Version, FString& OutError)
	{
		int32 Number = 0;
		if (!Version || !Version->TryGetNumber(Number) || Number < OldestPackageDocumentVersion || Number > PackageDocumentVersion)
		{
			OutError = FString::Printf(TEXT("its version is not one of %d to %d"), OldestPackageDocumentVersion, PackageDocumentVersion);
			return false;
		}
		return true;
	}

	bool CheckObjectEntry(TSet<FString>& Known, const FString& Name, const FString& Outer, FString& OutPath, FString& OutError)
	{
		bool bNameValid = !Name.IsEmpty();
		for (int32 At = 0; At < Name.Len(); ++At)
		{
			const TCHAR Char = Name[At];
			bNameValid &= Char != TEXT('.') && Char != TEXT(':') && Char != TEXT('/');
		}
		if (!bNameValid)
		{
			OutError = FString::Printf(TEXT("the object name '%s' is not valid"), *Name);
			return false;
		}
		if (!Known.Contains(Outer))
		{
			OutError = FString::Printf(TEXT("%s is inside %s, which comes later or not at all"), *Name, *Outer);
			return false;
		}
		int32 Separator = INDEX_NONE;
		// The first separator after an asset is ':', deeper ones are '.': Box in outer A gives
		// A:Box, and Lid in A:Box gives A:Box.Lid. Names hold neither character, so finding one in
		// Outer means it already lies inside an asset.
		OutPath = Outer.IsEmpty() ? Name : Outer + (Outer.FindChar(TEXT(':'), Separator) || Outer.FindChar(TEXT('.'), Separator) ? TEXT(".") : TEXT(":")) + Name;
		// One look in the set: a path already there refuses the whole document, so what Add leaves there no longer counts.
		bool bKnown = false;
		Known.Add(OutPath, &bKnown);
		if (bKnown)
		{
			OutError = FString::Printf(TEXT("%s appears twice"), *OutPath);
			return false;
		}
		return true;
	}

	FPackageSummaryAsset MakeSummaryAsset(const FString& Name, const FTopLevelAssetPath& ClassPath, TMap<FName, FString>&& Tags)
	{
		FPackageSummaryAsset Asset;
		Asset.ObjectName = FName(*Name);
		Asset.ClassPath = ClassPath;
		Asset.Tags = MoveTemp(Tags);
		return Asset;
	}

	// Any kind other than soft, an empty one included, counts as hard.
	void AddSummaryDependency(FPackageSummary& Summary, const FString& Package, const FString& Kind)
	{
		(Kind == TEXT("soft") ? Summary.SoftDependencies : Summary.HardDependencies).AddUnique(FName(*Package));
	}
}
