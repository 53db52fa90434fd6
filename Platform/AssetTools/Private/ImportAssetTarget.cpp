// The place of each asset an import makes: the same asset again on a re-import, a free name when
// another kind of asset holds the wanted one.
#include "Factories/ImportAssetTarget.h"

#include "AssetToolsHelpers.h"
#include "Misc/PackageName.h"
#include "ObjectTools.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace UE::AssetTools::Private::ImportTarget
{
	/** Enough tries for any real set of names; past it the folder is taken to be full of clashes. */
	constexpr int32 MaxNameTries = 1000;

	/** The asset of the name in the package (loaded from its file when needed), whatever its class. */
	UObject* FindAssetAt(const FString& PackageName, const FString& AssetName)
	{
		const FString ObjectPath = PackageName + TEXT(".") + AssetName;
		if (UObject* Loaded = StaticFindObject(nullptr, nullptr, *ObjectPath)) { return IsValid(Loaded) ? Loaded : nullptr; }
		if (!FPackageName::DoesPackageExist(PackageName)) { return nullptr; }
		return StaticLoadObject(UObject::StaticClass(), nullptr, *ObjectPath, nullptr, LOAD_NoWarn | LOAD_Quiet);
	}
}

UE::AssetTools::FImportAssetTarget UE::AssetTools::FindImportAssetTarget(const FString& Folder, const FString& Name, UClass* Class)
{
	using namespace UE::AssetTools::Private;
	FImportAssetTarget Target;
	FString Path = Folder;
	while (Path.EndsWith(TEXT("/"))) { Path.LeftChopInline(1); }
	const FString Base = ObjectTools::SanitizeObjectName(Name.IsEmpty() ? FString(TEXT("Asset")) : Name);
	if (!Class)
	{
		Target.Error = TEXT("no asset class was given");
		return Target;
	}
	for (int32 Try = 1; Try <= ImportTarget::MaxNameTries; ++Try)
	{
		const FString AssetName = Try == 1 ? Base : FString::Printf(TEXT("%s_%d"), *Base, Try);
		const FString PackageName = Path + TEXT("/") + AssetName;
		FString Error;
		if (CanPlaceAssetAt(PackageName, Error))
		{
			Target.Package = CreatePackage(*PackageName);
			Target.AssetName = AssetName;
			return Target;
		}
		if (FPackageName::IsReadOnlyPath(PackageName) || !FPackageName::IsValidLongPackageName(PackageName))
		{
			Target.Error = Error;
			return Target;
		}
		UObject* Existing = ImportTarget::FindAssetAt(PackageName, AssetName);
		if (Existing && Existing->IsA(Class))
		{
			Target.Package = Existing->GetPackage();
			Target.AssetName = AssetName;
			Target.Existing = Existing;
			return Target;
		}
	}
	Target.Error = FString::Printf(TEXT("every name from %s to %s_%d in %s is taken by another kind of asset"), *Base, *Base, ImportTarget::MaxNameTries, *Path);
	return Target;
}
