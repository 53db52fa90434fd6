#include "TeskuImportMetadata.h"

#include "EditorAssetSubsystem.h"
#include "EditorFramework/AssetImportData.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshDescriptionShare.h"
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
#include "UObject/WorkWhileLoopRuns.h"

namespace Tesku::Private::ImportMetadata
{
	/** Triangles of a key gathered in one step: a step reads each description about this much. */
	constexpr int32 TrianglesPerStep = 96 * 1024;
	/** Bytes of a head's part hashed in one step: a part of a large mesh's attributes is hundreds of megabytes. */
	constexpr uint64 HeadBytesPerStep = uint64(24) << 20;
	/** Set by tests to cut small meshes' parts into windows too; 0 keeps the default. */
	uint64 GHeadBytesPerStep = 0;
	/** A key's bytes this large are made room for on a worker. */
	constexpr int32 RoomOnWorkerBytes = 4 << 20;
	constexpr int32 DefaultDigestsOnWorkersMinTriangles = 50000;
	int32 GDigestsOnWorkersMinTriangles = DefaultDigestsOnWorkersMinTriangles;
}

int32 FTeskuImportMetadata::DigestsOnWorkersMinTriangles()
{
	return Tesku::Private::ImportMetadata::GDigestsOnWorkersMinTriangles;
}

void FTeskuImportMetadata::SetDigestsOnWorkersMinTrianglesForTesting(int32 Triangles)
{
	using namespace Tesku::Private::ImportMetadata;
	GDigestsOnWorkersMinTriangles = Triangles < 0 ? DefaultDigestsOnWorkersMinTriangles : Triangles;
}

void FTeskuImportMetadata::StartDigestsOnWorkers(const UStaticMesh* Mesh, FPendingKeys& Into)
{
	using namespace Tesku::Private::ImportMetadata;
	check(IsInGameThread());
	if (!Mesh || !Mesh->IsMeshDescriptionValid(0)) { return; }
	FTeskuMeshDerivedCache& Cache = FTeskuMeshDerivedCache::Get();
	const bool bKey = !Cache.Contains(*Mesh, FTeskuGeometryKey::CacheKind());
	const bool bHead = !Cache.Contains(*Mesh, TeskuTexture::MaterialFingerprintHeadKind());
	if (!bKey && !bHead) { return; }
	// A snapshot never changes, whatever the mesh does next: nothing needs checking between two reads.
	TSharedPtr<const FMeshDescription> Snapshot = UE::Engine::StaticMeshes::ShareMeshDescription(*Mesh, 0);
	if (!Snapshot || Snapshot->Triangles().Num() < GDigestsOnWorkersMinTriangles) { return; }
	const uint64 Revision = Mesh->GetMeshRevision();
	struct FPromises
	{
		TPromise<FTeskuGeometryKey> Key;
		TPromise<FString> Head;
	};
	const TSharedRef<FPromises> Promises = MakeShared<FPromises>();
	if (bKey)
	{
		FPendingKeys::FPending& Key = Into.Keys.AddDefaulted_GetRef();
		Key.Mesh = Mesh;
		Key.Revision = Revision;
		Key.Key = Promises->Key.GetFuture();
	}
	if (bHead)
	{
		FPendingKeys::FPendingHead& Head = Into.Heads.AddDefaulted_GetRef();
		Head.Mesh = Mesh;
		Head.Revision = Revision;
		Head.Head = Promises->Head.GetFuture();
	}
	// Both in one task: beside the build and the hulls, a thread more would slow the hulls, which end last.
	// The share is let go of before either answer is given, so the mesh's next edit after the finish copies nothing.
	(void)Async(EAsyncExecution::ThreadPool, [Shared = MoveTemp(Snapshot), Promises, bKey, bHead]() mutable {
		FTeskuGeometryKey Key = bKey ? FTeskuGeometryKey::Of(*Shared) : FTeskuGeometryKey();
		FString Head = bHead ? FTeskuMeshContentHash::Of(*Shared) : FString();
		Shared.Reset();
		if (bKey) { Promises->Key.EmplaceValue(MoveTemp(Key)); }
		if (bHead) { Promises->Head.EmplaceValue(MoveTemp(Head)); }
	});
}

void FTeskuImportMetadata::SetHeadBytesPerStepForTesting(uint64 Bytes)
{
	Tesku::Private::ImportMetadata::GHeadBytesPerStep = Bytes;
}

/**
 * The geometry key and the fingerprint's description hash each walk a whole description: every one
 * not kept yet is read a step at a time, the steps of all of them on their own threads together. The
 * loop runs only before a step, when asked: a mesh that changed meanwhile, or is gone, has its
 * digests dropped (they are worked out again when asked for). A long part of a head is hashed a
 * window of its bytes a step, the same bytes in the same order. The keys' digests then read only
 * bytes of their own, on a worker.
 */
TSharedRef<FTeskuImportMetadata::FPendingKeys> FTeskuImportMetadata::StartDigests(const TArray<FTeskuImportedMesh>& Entries, bool bRunLoop)
{
	using namespace Tesku::Private::ImportMetadata;
	struct FDigest
	{
		TWeakObjectPtr<const UStaticMesh> Mesh;
		const FMeshDescription* Description = nullptr;
		uint64 Revision = 0;
		bool bKey = false;
		bool bDone = false;
		bool bDropped = false;
		FTeskuGeometryKey::FUndigested Key;
		FTeskuMeshContentHash Head;
		int32 NextPart = 0;
		/** Where in the next part's bytes its hash goes on. */
		uint64 PartOffset = 0;
		/** The key's bytes, made with the loop running before the first step. */
		TArray<uint8> Room;
	};
	const TSharedRef<FPendingKeys> Pending = MakeShared<FPendingKeys>();
	FTeskuMeshDerivedCache& Cache = FTeskuMeshDerivedCache::Get();
	TArray<FDigest> Digests;
	auto Make = [](const UStaticMesh* Mesh, bool bKey) {
		FDigest Digest;
		Digest.Mesh = Mesh;
		Digest.Description = Mesh->GetMeshDescription(0);
		Digest.Revision = Mesh->GetMeshRevision();
		Digest.bKey = bKey;
		return Digest;
	};
	for (const FTeskuImportedMesh& Entry : Entries)
	{
		const UStaticMesh* Mesh = Entry.Mesh;
		if (!Mesh || !Mesh->IsMeshDescriptionValid(0) || Digests.ContainsByPredicate([Mesh](const FDigest& Digest) { return Digest.Mesh.Get() == Mesh; })) { continue; }
		if (!Cache.Contains(*Mesh, FTeskuGeometryKey::CacheKind())) { Digests.Add(Make(Mesh, true)); }
		if (!Cache.Contains(*Mesh, TeskuTexture::MaterialFingerprintHeadKind())) { Digests.Add(Make(Mesh, false)); }
	}
	if (Digests.Num() < 2) { return Pending; }
	// Room for a large key's bytes is made on a worker: clearing it would hold the game thread.
	if (bRunLoop && UE::CoreUObject::CanRunLoopWhileWorking())
	{
		for (FDigest& Digest : Digests)
		{
			const int32 Size = Digest.bKey ? FTeskuGeometryKey::GatheredBytes(*Digest.Description) : 0;
			if (Size < RoomOnWorkerBytes) { continue; }
			UE::CoreUObject::RunWorkWhileLoopRuns([&Room = Digest.Room, Size]() { Room.SetNumUninitialized(Size); });
		}
	}
	// The caller has held the game thread up to here (the hulls' points are read just before): the
	// loop runs before the first step too.
	for (;;)
	{
		if (bRunLoop)
		{
			FTeskuJobWait::Pass();
			for (FDigest& Digest : Digests)
			{
				const UStaticMesh* Mesh = Digest.Mesh.Get();
				if (Digest.bDropped) { continue; }
				if (!Mesh || Mesh->GetMeshRevision() != Digest.Revision || !Mesh->IsMeshDescriptionValid(0) || Mesh->GetMeshDescription(0) != Digest.Description)
				{
					Digest.bDone = Digest.bDropped = true;
				}
			}
		}
		ParallelFor(Digests.Num(), [&Digests](int32 Index) {
			FDigest& Digest = Digests[Index];
			if (Digest.bDone) { return; }
			if (Digest.bKey)
			{
				// Finding the box and making room for the bytes is a step of its own.
				if (Digest.Key.Bytes.IsEmpty()) { Digest.Key = FTeskuGeometryKey::StartGather(*Digest.Description, MoveTemp(Digest.Room)); return; }
				Digest.bDone = FTeskuGeometryKey::GatherMore(*Digest.Description, Digest.Key, TrianglesPerStep);
				return;
			}
			// The part is walked again for each window; only the window's bytes are hashed.
			const uint64 Begin = Digest.PartOffset;
			const uint64 End = Begin + (GHeadBytesPerStep > 0 ? GHeadBytesPerStep : HeadBytesPerStep);
			uint64 Seen = 0;
			Digest.Description->HashPartInto(Digest.NextPart, [&Digest, &Seen, Begin, End](const uint8* Data, uint64 Length) {
				const uint64 From = FMath::Max(Seen, Begin);
				const uint64 To = FMath::Min(Seen + Length, End);
				if (From < To) { Digest.Head.Update(Data + (From - Seen), To - From); }
				Seen += Length;
			}, false);
			if (Seen > End) { Digest.PartOffset = End; }
			else
			{
				++Digest.NextPart;
				Digest.PartOffset = 0;
			}
			Digest.bDone = Digest.NextPart == FMeshDescription::NumHashParts;
		});
		if (!Digests.ContainsByPredicate([](const FDigest& Digest) { return !Digest.bDone; })) { break; }
	}
	for (FDigest& Digest : Digests)
	{
		const UStaticMesh* Mesh = Digest.Mesh.Get();
		if (Digest.bDropped || !Mesh) { continue; }
		if (!Digest.bKey)
		{
			Cache.Keep(*Mesh, TeskuTexture::MaterialFingerprintHeadKind(), Digest.Head.ToString());
			continue;
		}
		FPendingKeys::FPending& Key = Pending->Keys.AddDefaulted_GetRef();
		Key.Mesh = Mesh;
		Key.Revision = Digest.Revision;
		Key.Key = Async(EAsyncExecution::ThreadPool, [Gathered = MoveTemp(Digest.Key)]() mutable { return FTeskuGeometryKey::Digest(MoveTemp(Gathered)); });
	}
	return Pending;
}

void FTeskuImportMetadata::FinishDigests(FPendingKeys& Pending, bool bRunLoop)
{
	check(IsInGameThread());
	FTeskuMeshDerivedCache& Cache = FTeskuMeshDerivedCache::Get();
	// With the loop running, its passes go on while a digest is still being worked out.
	auto AwaitWithLoop = [bRunLoop](const auto& Digest) {
		while (bRunLoop && !Digest.IsReady())
		{
			FTeskuJobWait::Pass();
			if (!Digest.IsReady()) { FEngineLoop::WaitForWork(0.01); }
		}
	};
	for (FPendingKeys::FPending& Key : Pending.Keys)
	{
		AwaitWithLoop(Key.Key);
		FTeskuGeometryKey Worked = Key.Key.Get();
		// A mesh changed meanwhile has another key, worked out when it is asked for.
		const UStaticMesh* Mesh = Key.Mesh.Get();
		if (Mesh && Mesh->GetMeshRevision() == Key.Revision) { Cache.Keep(*Mesh, FTeskuGeometryKey::CacheKind(), MoveTemp(Worked)); }
	}
	Pending.Keys.Reset();
	for (FPendingKeys::FPendingHead& Head : Pending.Heads)
	{
		AwaitWithLoop(Head.Head);
		FString Worked = Head.Head.Get();
		const UStaticMesh* Mesh = Head.Mesh.Get();
		if (Mesh && Mesh->GetMeshRevision() == Head.Revision) { Cache.Keep(*Mesh, TeskuTexture::MaterialFingerprintHeadKind(), MoveTemp(Worked)); }
	}
	Pending.Heads.Reset();
}

void FTeskuImportMetadata::ComputeDigests(const TArray<FTeskuImportedMesh>& Entries)
{
	FinishDigests(*StartDigests(Entries, false), false);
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
