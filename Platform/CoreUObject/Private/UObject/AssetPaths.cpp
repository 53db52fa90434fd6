// Small path and tag types: FTopLevelAssetPath and the tags context.
#include "UObject/AssetRegistryTagsContext.h"
#include "UObject/Class.h"
#include "UObject/PropertyTable.h"
#include "UObject/TopLevelAssetPath.h"

IMPLEMENT_STRUCT(FTopLevelAssetPath, TEXT("/Script/CoreUObject"))

FTopLevelAssetPath::FTopLevelAssetPath(const UClass* Class)
{
	if (Class) { TrySetPath(Class->GetPathName()); }
}

// Splits "/Script/Engine.Actor" into "/Script/Engine" and "Actor". The path is reset first, so a
// refused text leaves it null and not at its former value.
bool FTopLevelAssetPath::TrySetPath(const FString& Path)
{
	Reset();
	int32 Dot = INDEX_NONE;
	// Dot must be at least 2 so that a character stands between the slash and the dot: "/.A" has
	// Dot 1 and fails, as does a text ending in its first dot.
	if (!Path.StartsWith(TEXT("/")) || !Path.FindChar(TEXT('.'), Dot) || Dot < 2 || Dot == Path.Len() - 1) { return false; }
	const FString Asset = Path.Mid(Dot + 1);
	if (Asset.Contains(TEXT(".")) || Asset.Contains(TEXT(":"))) { return false; }
	PackageName = FName(*Path.Left(Dot));
	AssetName = FName(*Asset);
	return true;
}

FString FTopLevelAssetPath::ToString() const
{
	if (IsNull()) { return FString(); }
	return PackageName.ToString() + TEXT(".") + AssetName.ToString();
}

void FAssetRegistryTagsContext::AddTag(const UObject::FAssetRegistryTag& Tag)
{
	for (UObject::FAssetRegistryTag& Existing : *Tags)
	{
		if (Existing.Name == Tag.Name)
		{
			// Replaced in place: the tag keeps its position and the later value wins.
			Existing = Tag;
			return;
		}
	}
	Tags->Add(Tag);
}

// The pointer leads into the tag array, so a later AddTag may invalidate it.
const UObject::FAssetRegistryTag* FAssetRegistryTagsContext::FindTag(FName Name) const
{
	for (const UObject::FAssetRegistryTag& Existing : *Tags)
	{
		if (Existing.Name == Name) { return &Existing; }
	}
	return nullptr;
}
