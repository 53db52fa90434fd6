// FTopLevelAssetPath: the path of an object directly inside a package, kept as the package name
// and the asset name ("/Script/Engine.StaticMesh", "/Game/Props/SM_Chair.SM_Chair").
#pragma once

#include "CoreMinimal.h"
#include "UObject/ObjectMacros.h"

class UClass;
class UObject;

struct COREUOBJECT_API FTopLevelAssetPath
{
	DECLARE_STRUCT(FTopLevelAssetPath)

	FTopLevelAssetPath() = default;
	FTopLevelAssetPath(FName InPackageName, FName InAssetName) : PackageName(InPackageName), AssetName(InAssetName) {}
	/** From "/Package/Path.AssetName"; empty when the text is no such path. */
	explicit FTopLevelAssetPath(const FString& Path) { TrySetPath(Path); }
	explicit FTopLevelAssetPath(const TCHAR* Path) { TrySetPath(FString(Path)); }
	/** The path of a registered class. */
	FTopLevelAssetPath(const UClass* Class);

	bool TrySetPath(const FString& Path);
	FName GetPackageName() const { return PackageName; }
	FName GetAssetName() const { return AssetName; }
	bool IsNull() const { return PackageName.IsNone(); }
	bool IsValid() const { return !IsNull(); }
	FString ToString() const;
	void Reset() { PackageName = FName(); AssetName = FName(); }

	bool operator==(const FTopLevelAssetPath& Other) const { return PackageName == Other.PackageName && AssetName == Other.AssetName; }
	bool operator!=(const FTopLevelAssetPath& Other) const { return !(*this == Other); }
	friend uint32 GetTypeHash(const FTopLevelAssetPath& Path) { return HashCombineFast(GetTypeHash(Path.PackageName), GetTypeHash(Path.AssetName)); }

private:
	FName PackageName;
	FName AssetName;
};
