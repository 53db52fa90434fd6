#include "TeskuImportMetadata.h"

#include "EditorAssetSubsystem.h"
#include "EditorFramework/AssetImportData.h"
#include "Engine/StaticMesh.h"
#include "Templates/Casts.h"
#include "Async/Async.h"
#include "Async/ParallelFor.h"
#include "Jobs/TeskuJobWait.h"
#include "Misc/EngineLoop.h"
#include "MeshDescription.h"
#include "Mesh/TeskuGeometryKey.h"
#include "Mesh/TeskuMeshContentHash.h"
#include "Mesh/TeskuMeshDerivedCache.h"
#include "Misc/Paths.h"
#include "Search/TeskuSearchIndex.h"
#include "Settings/TeskuProjectSettings.h"
#include "TeskuAssetRecordWriter.h"
#include "TeskuAssetUserData.h"
#include "TeskuImportContext.h"
#include "TeskuPhysicalMaterial.h"
#include "TeskuPhysicsBuilder.h"
#include "TeskuSlotMaterialRecords.h"
#include "Texture/TeskuMaterialFingerprint.h"

/**
 * The geometry key and the fingerprint's description hash each walk a whole description: every one
 * not kept yet is read at once, each on its own thread, with no loop pass, so no edit reaches a
 * description while it is read. The keys' digests then read only bytes of their own, on a worker.
 */
TSharedRef<FTeskuImportMetadata::FPendingKeys> FTeskuImportMetadata::StartDigests(const TArray<FTeskuImportedMesh>& Entries)
{
	struct FDigest
	{
		const UStaticMesh* Mesh = nullptr;
		const FMeshDescription* Description = nullptr;
		bool bKey = false;
		FTeskuGeometryKey::FUndigested Key;
		FString Head;
	};
	const TSharedRef<FPendingKeys> Pending = MakeShared<FPendingKeys>();
	FTeskuMeshDerivedCache& Cache = FTeskuMeshDerivedCache::Get();
	TArray<FDigest> Digests;
	for (const FTeskuImportedMesh& Entry : Entries)
	{
		const UStaticMesh* Mesh = Entry.Mesh;
		if (!Mesh || !Mesh->IsMeshDescriptionValid(0) || Digests.ContainsByPredicate([Mesh](const FDigest& Digest) { return Digest.Mesh == Mesh; })) { continue; }
		const FMeshDescription* Description = Mesh->GetMeshDescription(0);
		if (!Cache.Contains(*Mesh, FTeskuGeometryKey::CacheKind())) { Digests.Add(FDigest{Mesh, Description, true}); }
		if (!Cache.Contains(*Mesh, TeskuTexture::MaterialFingerprintHeadKind())) { Digests.Add(FDigest{Mesh, Description, false}); }
	}
	if (Digests.Num() < 2) { return Pending; }
	ParallelFor(Digests.Num(), [&Digests](int32 Index) {
		FDigest& Digest = Digests[Index];
		if (Digest.bKey) { Digest.Key = FTeskuGeometryKey::Gather(*Digest.Description); }
		else { Digest.Head = FTeskuMeshContentHash::Of(*Digest.Description); }
	});
	for (FDigest& Digest : Digests)
	{
		if (!Digest.bKey)
		{
			Cache.Keep(*Digest.Mesh, TeskuTexture::MaterialFingerprintHeadKind(), MoveTemp(Digest.Head));
			continue;
		}
		FPendingKeys::FPending& Key = Pending->Keys.AddDefaulted_GetRef();
		Key.Mesh = Digest.Mesh;
		Key.Revision = Digest.Mesh->GetMeshRevision();
		Key.Key = Async(EAsyncExecution::ThreadPool, [Gathered = MoveTemp(Digest.Key)]() mutable { return FTeskuGeometryKey::Digest(MoveTemp(Gathered)); });
	}
	return Pending;
}

void FTeskuImportMetadata::FinishDigests(FPendingKeys& Pending, bool bRunLoop)
{
	check(IsInGameThread());
	FTeskuMeshDerivedCache& Cache = FTeskuMeshDerivedCache::Get();
	for (FPendingKeys::FPending& Key : Pending.Keys)
	{
		while (bRunLoop && !Key.Key.IsReady())
		{
			FTeskuJobWait::Pass();
			if (!Key.Key.IsReady()) { FEngineLoop::WaitForWork(0.01); }
		}
		FTeskuGeometryKey Worked = Key.Key.Get();
		// A mesh changed meanwhile has another key, worked out when it is asked for.
		const UStaticMesh* Mesh = Key.Mesh.Get();
		if (Mesh && Mesh->GetMeshRevision() == Key.Revision) { Cache.Keep(*Mesh, FTeskuGeometryKey::CacheKind(), MoveTemp(Worked)); }
	}
	Pending.Keys.Reset();
}

void FTeskuImportMetadata::ComputeDigests(const TArray<FTeskuImportedMesh>& Entries)
{
	FinishDigests(*StartDigests(Entries), false);
}

void FTeskuImportMetadata::WriteMetadata(FTeskuImportContext& Context)
{
	const TArray<FTeskuImportedMesh> Entries = Context.Imported;
	ComputeDigests(Entries);
	for (const FTeskuImportedMesh& Entry : Entries) { WriteMeshMetadata(Context, Entry); }
}

void FTeskuImportMetadata::WriteMeshMetadata(FTeskuImportContext& Context, const FTeskuImportedMesh& Entry)
{
	UStaticMesh* Mesh = Entry.Mesh;
	if (!Mesh) { return; }
	const UTeskuProjectSettings& Settings = UTeskuProjectSettings::Get();
	TArray<FString>& Warnings = Context.Result.Warnings;

	FTeskuImportOptions EntryOpts = Context.Opts;
	EntryOpts.ProjectName = Context.ProjectFolder;
	EntryOpts.DisplayName = Context.bEntityMode ? Entry.Name : Context.DisplayNameText;
	const float MassKg = FTeskuPhysicsBuilder::MeshMassKg(Mesh);
	UTeskuAssetUserData* Record = FTeskuAssetRecordWriter::WriteAssetRecord(Mesh, Context.Info, EntryOpts, Context.PackagePath, MassKg,
		Settings.bAddGameplayTags, Warnings);

	// Only the plug-in's own class carries tags; a project class of another kind is left alone.
	if (UTeskuPhysicalMaterial* TeskuPM = Cast<UTeskuPhysicalMaterial>(Context.PM))
	{
		TeskuPM->Modify();
		TeskuPM->Tags.Reset();
		for (const FGameplayTag& Tag : Record->GameplayTags)
		{
			const FString Text = Tag.ToString();
			if (Text.StartsWith(TEXT("Tesku.Material."), ESearchCase::IgnoreCase) || Text.StartsWith(TEXT("Tesku.Condition."), ESearchCase::IgnoreCase))
			{
				TeskuPM->Tags.AddTag(Tag);
			}
		}
		(void)TeskuPM->MarkPackageDirty();
	}

	TArray<UMaterialInterface*> Materials;
	TArray<FName> SlotNames;
	for (const FStaticMaterial& Slot : Mesh->GetStaticMaterials())
	{
		Materials.Add(Slot.MaterialInterface);
		SlotNames.Add(Slot.MaterialSlotName);
	}
	Record->Modify();
	Record->Lineage.Fingerprint = TeskuTexture::MaterialFingerprintOf(Mesh, Materials);
	Record->SlotMaterials = FTeskuSlotMaterialRecords::BuildSlotMaterialRecords(Context.Info, SlotNames);
	TArray<UPhysicalMaterial*> SlotPhysicalMaterials;
	FTeskuPhysicsBuilder::BuildSlotPhysicalMaterials(Mesh, Record->SlotMaterials, Context.Info, Context.PM, Context.Folder, Context.Name,
		Settings.HollowDensityFactor, SlotPhysicalMaterials, Warnings);
	for (UPhysicalMaterial* Made : SlotPhysicalMaterials) { Context.SaveList.AddUnique(Made); }

	const FTeskuGeometryKey Key = FTeskuGeometryKey::Compute(Mesh);
	Record->Lineage.GeometryKey = Context.bEntityMode ? FString() : Key.Hash;
	Record->Lineage.GeometryAspect = Key.Proportions;

	UEditorAssetSubsystem* Assets = UEditorAssetSubsystem::Get();
	if (Context.bEntityMode && Assets)
	{
		// Set before the search tags, so the key is never filled in again for an entity.
		Assets->SetMetadataTag(Mesh, TEXT("TeskuEntity"), Entry.Name);
		Assets->SetMetadataTag(Mesh, TEXT("TeskuEntityTransform"), Entry.Transform.ToString());
		if (Context.bKeptPartsMode) { Assets->SetMetadataTag(Mesh, TEXT("TeskuPart"), TEXT("1")); }
	}
	FTeskuSearchIndex::WriteTags(Mesh);

	if (!Mesh->AssetImportData)
	{
		Mesh->AssetImportData = NewObject<UAssetImportData>(Mesh, FName(TEXT("AssetImportData")));
	}
	Mesh->AssetImportData->Update(FPaths::ConvertRelativePathToFull(Context.PackagePath));
	(void)Mesh->MarkPackageDirty();

	Context.Result.AssetPaths.Add(Mesh->GetPathName());
	if (Context.bEntityMode)
	{
		FTeskuImportEntity Row;
		Row.Name = Entry.Name;
		Row.AssetPath = Mesh->GetPathName();
		Row.LocationM = Entry.Transform.GetTranslation() * 0.01;
		Context.Result.Entities.Add(Row);
	}
}
