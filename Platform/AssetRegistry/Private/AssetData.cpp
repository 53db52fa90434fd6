/*
 * Describes one asset by its package, name, class path and tags, taken from a live object or from
 * values the caller already has, and turns that description back into the object or its class on
 * request. The object path, built from the package and asset names, is what finding and loading go
 * by. Tags sit in shared, constant containers behind the view, which behaves as an empty map while
 * it holds none.
 */
#include "AssetRegistry/AssetData.h"

#include "Misc/PackageName.h"
#include "UObject/Class.h"
#include "UObject/Object.h"
#include "UObject/ObjectRedirector.h"
#include "UObject/Package.h"
#include "UObject/PackageSummary.h"
#include "UObject/UObjectGlobals.h"

// The array is filled before the map is moved from; the other way round it would be copied from an
// emptied map. Iteration walks the array by index, lookups use the map.
FAssetDataTagMapSharedView::FAssetDataTagMapSharedView(TMap<FName, FString> InTags)
{
	TArray<TPair<FName, FString>> InOrder;
	for (const TPair<FName, FString>& Pair : InTags) { InOrder.Add(Pair); }
	Pairs = MakeShared<const TArray<TPair<FName, FString>>>(MoveTemp(InOrder));
	Tags = MakeShared<const TMap<FName, FString>>(MoveTemp(InTags));
}

FAssetDataTagMapFindResult FAssetDataTagMapSharedView::FindTag(FName Tag) const
{
	return FAssetDataTagMapFindResult(Tags.IsValid() ? Tags->Find(Tag) : nullptr);
}

bool FAssetDataTagMapSharedView::Contains(FName Tag) const
{
	return Tags.IsValid() && Tags->Contains(Tag);
}

int32 FAssetDataTagMapSharedView::Num() const
{
	return Tags.IsValid() ? Tags->Num() : 0;
}

TMap<FName, FString> FAssetDataTagMapSharedView::CopyMap() const
{
	return Tags.IsValid() ? *Tags : TMap<FName, FString>();
}

FAssetDataTagMapSharedView::FIterator FAssetDataTagMapSharedView::begin() const
{
	return FIterator(Pairs.Get(), 0);
}

// Without tags both ends are index 0 over a null array, so a loop over the view runs zero times.
FAssetDataTagMapSharedView::FIterator FAssetDataTagMapSharedView::end() const
{
	return FIterator(Pairs.Get(), Pairs.IsValid() ? Pairs->Num() : 0);
}

// A null object, or one without a package, leaves the members at their defaults. Tags are
// collected now, so later changes to the object do not show here.
FAssetData::FAssetData(const UObject* InAsset)
{
	if (!InAsset || !InAsset->GetPackage()) { return; }
	const UPackage* Package = InAsset->GetPackage();
	PackageName = Package->GetFName();
	PackagePath = FName(*FPackageName::GetLongPackagePath(Package->GetName()));
	AssetName = InAsset->GetFName();
	AssetClassPath = FTopLevelAssetPath(InAsset->GetClass());
	PackageFlags = Package->GetPackageFlags();
	TagsAndValues = FAssetDataTagMapSharedView(UE::CoreUObject::GetAssetTags(InAsset));
}

FAssetData::FAssetData(FName InPackageName, FName InPackagePath, FName InAssetName, FTopLevelAssetPath InAssetClassPath, TMap<FName, FString> InTags,
	uint32 InPackageFlags)
	: PackageName(InPackageName), PackagePath(InPackagePath), AssetName(InAssetName), AssetClassPath(InAssetClassPath), PackageFlags(InPackageFlags),
	  TagsAndValues(MoveTemp(InTags))
{
}

// Package /Game/Props/Chair with asset Chair gives /Game/Props/Chair.Chair; invalid data gives an
// empty string.
FString FAssetData::GetObjectPathString() const
{
	if (!IsValid()) { return FString(); }
	return PackageName.ToString() + TEXT(".") + AssetName.ToString();
}

FString FAssetData::GetFullName() const
{
	return AssetClassPath.GetAssetName().ToString() + TEXT(" ") + GetObjectPathString();
}

// LOAD_NoRedirects makes the path of a redirector yield the redirector itself, not the object it
// points to.
UObject* FAssetData::GetAsset() const
{
	return IsValid() ? StaticLoadObject(nullptr, nullptr, *GetObjectPathString(), nullptr, LOAD_NoRedirects) : nullptr;
}

UObject* FAssetData::FastGetAsset(bool bLoad) const
{
	if (!IsValid()) { return nullptr; }
	UObject* Found = StaticFindObject(nullptr, nullptr, *GetObjectPathString());
	if (!Found && bLoad) { Found = GetAsset(); }
	// The global IsValid turns away an object already marked for destruction; without the leading
	// colons the name would mean this class's own member.
	return ::IsValid(Found) ? Found : nullptr;
}

bool FAssetData::IsAssetLoaded() const
{
	return FastGetAsset(false) != nullptr;
}

UClass* FAssetData::GetClass() const
{
	return AssetClassPath.IsNull() ? nullptr : UE::CoreUObject::Private::FindClass(*AssetClassPath.ToString());
}

bool FAssetData::IsInstanceOf(const UClass* Class) const
{
	const UClass* Own = GetClass();
	return Own && Class && Own->IsChildOf(Class);
}

// Compares paths exactly, so the asset's class need not be found in memory.
bool FAssetData::IsRedirector() const
{
	return AssetClassPath == FTopLevelAssetPath(UObjectRedirector::StaticClass());
}

// OutValue keeps its old content when the tag is absent.
bool FAssetData::GetTagValue(FName Tag, FString& OutValue) const
{
	const FAssetDataTagMapFindResult Found = TagsAndValues.FindTag(Tag);
	if (!Found.IsSet()) { return false; }
	OutValue = Found.GetValue();
	return true;
}
