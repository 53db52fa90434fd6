#include "Import/TeskuImportPipeline.h"

#include "Engine/StaticMesh.h"
#include "Templates/Casts.h"
#include "Import/TeskuImportOptions.h"
#include "Misc/PackageName.h"
#include "Search/TeskuRegistryTagIndex.h"
#include "Search/TeskuSearchIndex.h"
#include "UObject/Package.h"
#include "UObject/UObjectHash.h"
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

	/** A Static Mesh under the import root as the registry lists it, with the object when it is in memory. */
	struct FListedMesh
	{
		FAssetData Asset;
		const UObject* Live = nullptr;
	};

	/**
	 * Every Static Mesh under the import root, in the registry's object-path order, read from the
	 * tag index; a mesh in memory is described as it is there, unannounced ones included.
	 */
	TArray<FListedMesh> MeshesUnderImportRoot()
	{
		const FString Root = FTeskuImportPipeline::ImportRoot(FTeskuImportOptions());
		if (Root.IsEmpty()) { return TArray<FListedMesh>(); }
		TMap<FString, const UObject*> InMemory;
		TArray<UObject*> Loaded;
		GetObjectsOfClass(UStaticMesh::StaticClass(), Loaded, false);
		for (const UObject* Object : Loaded)
		{
			if (IsValid(Object) && Object->IsAsset() && FTeskuRegistryTagIndex::IsInFolder(FPackageName::GetLongPackagePath(Object->GetPackage()->GetName()), Root))
			{
				InMemory.Add(Object->GetPathName(), Object);
			}
		}
		TArray<TPair<FString, FListedMesh>> Listed;
		for (FAssetData& Asset : FTeskuRegistryTagIndex::Get().UnderFolder(Root))
		{
			FString Path = Asset.GetObjectPathString();
			const UObject* Live = nullptr;
			if (InMemory.RemoveAndCopyValue(Path, Live)) { Listed.Emplace(MoveTemp(Path), FListedMesh{FAssetData(Live), Live}); }
			else if (IsStaticMeshAsset(Asset)) { Listed.Emplace(MoveTemp(Path), FListedMesh{MoveTemp(Asset), nullptr}); }
		}
		if (!InMemory.IsEmpty())
		{
			for (const TPair<FString, const UObject*>& Live : InMemory) { Listed.Emplace(Live.Key, FListedMesh{FAssetData(Live.Value), Live.Value}); }
			Listed.Sort([](const TPair<FString, FListedMesh>& A, const TPair<FString, FListedMesh>& B) { return A.Key < B.Key; });
		}
		TArray<FListedMesh> Meshes;
		Meshes.Reserve(Listed.Num());
		for (TPair<FString, FListedMesh>& Entry : Listed) { Meshes.Add(MoveTemp(Entry.Value)); }
		return Meshes;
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
	if (Options.ContentRoot.IsEmpty()) { return UTeskuProjectSettings::Get().ImportContentRoot(); }
	FString Root = Options.ContentRoot;
	while (Root.EndsWith(TEXT("/"), ESearchCase::CaseSensitive)) { Root.LeftChopInline(1); }
	return Root;
}

FString FTeskuImportPipeline::FindImportedAsset(const FString& AssetId)
{
	using namespace Tesku::Private::TeskuImportFind;
	if (AssetId.IsEmpty()) { return FString(); }
	FTeskuSearchIndex::RegisterTags();

	const FName IdTag(TEXT("TeskuAssetId"));
	for (const FAssetData& Asset : FTeskuRegistryTagIndex::Get().Find({{IdTag, AssetId}}))
	{
		// The index also answers for one item of a list; the id is the whole value.
		if (IsStaticMeshAsset(Asset) && Asset.GetTagValueRef(IdTag).Equals(AssetId, ESearchCase::IgnoreCase)) { return Asset.GetObjectPathString(); }
	}

	// Meshes whose tag is missing or stale still carry the id in their record. Only a mesh in memory
	// can tell it without a load; on disk a mesh's tags are all there is to go by.
	for (const FListedMesh& Mesh : MeshesUnderImportRoot())
	{
		if (Mesh.Asset.GetTagValueRef(IdTag).Equals(AssetId, ESearchCase::IgnoreCase) || RecordedId(Mesh.Live).Equals(AssetId, ESearchCase::IgnoreCase))
		{
			return Mesh.Asset.GetObjectPathString();
		}
	}
	return FString();
}

TMap<FString, FString> FTeskuImportPipeline::FindImportedAssets()
{
	using namespace Tesku::Private::TeskuImportFind;
	FTeskuSearchIndex::RegisterTags();
	TMap<FString, FString> Found;
	for (const FListedMesh& Mesh : MeshesUnderImportRoot())
	{
		// A mesh in memory may be newer than its tags; nothing is loaded for the others.
		FString Id = RecordedId(Mesh.Live);
		if (Id.IsEmpty()) { Id = Mesh.Asset.GetTagValueRef(TEXT("TeskuAssetId")); }
		if (Id.IsEmpty() || Found.Contains(Id)) { continue; }
		Found.Add(Id, Mesh.Asset.GetObjectPathString());
	}
	return Found;
}
