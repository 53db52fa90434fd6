// FAssetData: what the asset registry knows of one asset without loading it: its package, name,
// class and tags (the class's asset-registry tags and the package metadata of the asset).
#pragma once

#include "CoreMinimal.h"
#include "UObject/SoftObjectPath.h"
#include "UObject/TopLevelAssetPath.h"

class UClass;
class UObject;

/** One tag value as the registry keeps it: text. */
class FAssetTagValueRef
{
public:
	FAssetTagValueRef() = default;
	explicit FAssetTagValueRef(const FString& InValue) : Value(InValue) {}
	FString AsString() const { return Value; }
	FName AsName() const { return FName(*Value); }
	FText AsText() const { return FText::FromString(Value); }
	FString GetValue() const { return Value; }
	bool Equals(const FString& Other) const { return Value == Other; }

private:
	FString Value;
};

/** The result of FindTag: set when the asset has the tag. */
class FAssetDataTagMapFindResult
{
public:
	FAssetDataTagMapFindResult() = default;
	explicit FAssetDataTagMapFindResult(const FString* InValue) : Value(InValue) {}
	bool IsSet() const { return Value != nullptr; }
	FString GetValue() const { return Value ? *Value : FString(); }
	FString AsString() const { return GetValue(); }
	bool Equals(const FString& Other) const { return Value && *Value == Other; }

private:
	const FString* Value = nullptr;
};

/** The tags of an asset, shared between copies of its FAssetData. */
class ASSETREGISTRY_API FAssetDataTagMapSharedView
{
public:
	FAssetDataTagMapSharedView() = default;
	explicit FAssetDataTagMapSharedView(TMap<FName, FString> InTags);

	FAssetDataTagMapFindResult FindTag(FName Tag) const;
	bool Contains(FName Tag) const;
	int32 Num() const;
	/** A copy of every tag and value. */
	TMap<FName, FString> CopyMap() const;

	class FIterator
	{
	public:
		FIterator(const TArray<TPair<FName, FString>>* InPairs, int32 InIndex) : Pairs(InPairs), Index(InIndex) {}
		TPair<FName, FAssetTagValueRef> operator*() const { return TPair<FName, FAssetTagValueRef>((*Pairs)[Index].Key, FAssetTagValueRef((*Pairs)[Index].Value)); }
		FIterator& operator++() { ++Index; return *this; }
		bool operator!=(const FIterator& Other) const { return Index != Other.Index; }

	private:
		const TArray<TPair<FName, FString>>* Pairs = nullptr;
		int32 Index = 0;
	};
	FIterator begin() const;
	FIterator end() const;

private:
	TSharedPtr<const TMap<FName, FString>> Tags;
	TSharedPtr<const TArray<TPair<FName, FString>>> Pairs;
};

struct ASSETREGISTRY_API FAssetData
{
	/** "/Game/Props/SM_Chair". */
	FName PackageName;
	/** "/Game/Props". */
	FName PackagePath;
	/** "SM_Chair". */
	FName AssetName;
	/** "/Script/Engine.StaticMesh". */
	FTopLevelAssetPath AssetClassPath;
	uint32 PackageFlags = 0;
	FAssetDataTagMapSharedView TagsAndValues;

	FAssetData() = default;
	/** The data of an asset in memory (its tags as they are now). */
	explicit FAssetData(const UObject* InAsset);
	FAssetData(FName InPackageName, FName InPackagePath, FName InAssetName, FTopLevelAssetPath InAssetClassPath, TMap<FName, FString> InTags = {},
		uint32 InPackageFlags = 0);

	bool IsValid() const { return !AssetName.IsNone(); }
	/** "/Game/Props/SM_Chair.SM_Chair". */
	FString GetObjectPathString() const;
	FSoftObjectPath GetSoftObjectPath() const { return FSoftObjectPath(GetObjectPathString()); }
	/** "StaticMesh /Game/Props/SM_Chair.SM_Chair". */
	FString GetFullName() const;
	/** The asset, loading its package when it is not in memory. */
	UObject* GetAsset() const;
	/** The asset when in memory (or loaded, with bLoad). */
	UObject* FastGetAsset(bool bLoad = false) const;
	bool IsAssetLoaded() const;
	/** The registered class of the asset, or null. */
	UClass* GetClass() const;
	/** True when the asset's class is the class or derived from it. */
	bool IsInstanceOf(const UClass* Class) const;
	bool IsRedirector() const;
	bool GetTagValue(FName Tag, FString& OutValue) const;
	FString GetTagValueRef(FName Tag) const { return TagsAndValues.FindTag(Tag).GetValue(); }
	FAssetDataTagMapFindResult FindTag(FName Tag) const { return TagsAndValues.FindTag(Tag); }

	bool operator==(const FAssetData& Other) const { return PackageName == Other.PackageName && AssetName == Other.AssetName; }
	bool operator!=(const FAssetData& Other) const { return !(*this == Other); }
};
