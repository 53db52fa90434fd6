#include "Import/TeskuImportPipeline.h"

#include "AssetRegistry/IAssetRegistry.h"
#include "Engine/StaticMesh.h"
#include "Templates/Casts.h"
#include "Import/TeskuImportOptions.h"
#include "Search/TeskuSearchIndex.h"
#include "Settings/TeskuProjectSettings.h"
#include "TeskuAssetUserData.h"

namespace Tesku::Private::TeskuImportFind
{
	bool IsStaticMeshAsset(const FAssetData& Asset)
	{
		// Exactly a Static Mesh: subclasses are not imported meshes.
		static const FTopLevelAssetPath StaticMeshPath(UStaticMesh::StaticClass());
		return Asset.AssetClassPath == StaticMeshPath;
	}

	TArray<FAssetData> AssetsUnderImportRoot()
	{
		TArray<FAssetData> Assets;
		const FString Root = FTeskuImportPipeline::ImportRoot(FTeskuImportOptions());
		if (!Root.IsEmpty()) { IAssetRegistry::GetChecked().GetAssetsByPath(FName(*Root), Assets, true); }
		return Assets;
	}

	FString RecordedId(const UObject* Object)
	{
		UStaticMesh* Mesh = Cast<UStaticMesh>(const_cast<UObject*>(Object));
		const UTeskuAssetUserData* Record = Mesh ? Mesh->GetAssetUserData<UTeskuAssetUserData>() : nullptr;
		return Record ? Record->AssetId : FString();
	}
}

FString FTeskuImportPipeline::ImportRoot(const FTeskuImportOptions& Options)
{
	FString Root = Options.ContentRoot;
	if (Root.IsEmpty()) { Root = UTeskuProjectSettings::Get().ContentRoot; }
	if (Root.IsEmpty()) { Root = TEXT("/Game/Tesku"); }
	while (Root.EndsWith(TEXT("/"), ESearchCase::CaseSensitive)) { Root.LeftChopInline(1); }
	return Root;
}

FString FTeskuImportPipeline::FindImportedAsset(const FString& AssetId)
{
	using namespace Tesku::Private::TeskuImportFind;
	if (AssetId.IsEmpty()) { return FString(); }
	FTeskuSearchIndex::RegisterTags();

	TMultiMap<FName, FString> Wanted;
	Wanted.Add(FName(TEXT("TeskuAssetId")), AssetId);
	TArray<FAssetData> Tagged;
	IAssetRegistry::GetChecked().GetAssetsByTagValues(Wanted, Tagged);
	for (const FAssetData& Asset : Tagged)
	{
		if (IsStaticMeshAsset(Asset)) { return Asset.GetObjectPathString(); }
	}

	// Meshes whose tag is missing or stale still carry the id in their record.
	for (const FAssetData& Asset : AssetsUnderImportRoot())
	{
		if (!IsStaticMeshAsset(Asset)) { continue; }
		if (Asset.GetTagValueRef(TEXT("TeskuAssetId")).Equals(AssetId, ESearchCase::IgnoreCase)) { return Asset.GetObjectPathString(); }
		if (RecordedId(Asset.GetAsset()).Equals(AssetId, ESearchCase::IgnoreCase)) { return Asset.GetObjectPathString(); }
	}
	return FString();
}

TMap<FString, FString> FTeskuImportPipeline::FindImportedAssets()
{
	using namespace Tesku::Private::TeskuImportFind;
	FTeskuSearchIndex::RegisterTags();
	TMap<FString, FString> Found;
	for (const FAssetData& Asset : AssetsUnderImportRoot())
	{
		if (!IsStaticMeshAsset(Asset)) { continue; }
		// A mesh in memory may be newer than its tags; nothing is loaded for the others.
		FString Id = RecordedId(Asset.FastGetAsset(false));
		if (Id.IsEmpty()) { Id = Asset.GetTagValueRef(TEXT("TeskuAssetId")); }
		if (Id.IsEmpty() || Found.Contains(Id)) { continue; }
		Found.Add(Id, Asset.GetObjectPathString());
	}
	return Found;
}
