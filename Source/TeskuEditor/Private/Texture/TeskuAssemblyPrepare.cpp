// Preparing an agent-built asset: the combined unwrap, the atlas channel on each distinct mesh, the
// bake, the atlas texture and instance on every part, the record; and the atlas parent material.
#include "Texture/TeskuAssemblyPreparation.h"

#include "Components/StaticMeshComponent.h"
#include "CoreGlobals.h"
#include "Dom/JsonValue.h"
#include "Jobs/TeskuJob.h"
#include "EditorAssetSubsystem.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshDescriptionShare.h"
#include "Engine/Texture2D.h"
#include "Engine/TextureSource.h"
#include "Export/TeskuGlbExporter.h"
#include "GameFramework/Actor.h"
#include "Import/TeskuAssetPackages.h"
#include "Import/TeskuMaterialBuilder.h"
#include "Import/TeskuTextureBuilder.h"
#include "Jobs/TeskuJobContext.h"
#include "MaterialEditingLibrary.h"
#include "Materials/Material.h"
#include "Materials/MaterialExpressionTextureCoordinate.h"
#include "Materials/MaterialExpressionTextureSample.h"
#include "Materials/MaterialInstanceConstant.h"
#include "MeshDescription.h"
#include "Misc/ScopeExit.h"
#include "ScopedTransaction.h"
#include "StaticMeshAttributes.h"
#include "StaticMeshOperations.h"
#include "Templates/Casts.h"
#include "TeskuJson.h"
#include "Texture/TeskuAssemblies.h"
#include "Texture/TeskuBaselineMaterials.h"
#include "Texture/TeskuLookNames.h"
#include "Texture/TeskuSavedJson.h"
#include "Texture/TeskuTextureState.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

#include <atomic>
#include <cstring>

namespace Tesku::Private::AssemblyPrepare
{
	TFunction<void(FTeskuJobContext&)>& BeforeWorkHook()
	{
		static TFunction<void(FTeskuJobContext&)> Hook;
		return Hook;
	}

	FTeskuError NotAnAssembly() { return FTeskuError::Service(TeskuAssembly::NotAnAssemblyAdvice(), TEXT("not_an_assembly")); }

	FTeskuError UnwrapFailed()
	{
		return FTeskuError::Service(FTeskuGlbExporter::CanAutoUnwrap()
			? TEXT("Unreal could not unwrap the asset's parts into one atlas.")
			: TEXT("Preparing an asset needs the Geometry Script (geometry processing) plugins for its atlas. Enable them and try again."),
			TEXT("auto_uv_failed"));
	}

	int32 UvChannelCount(const FMeshDescription& Description)
	{
		return FStaticMeshConstAttributes(Description).GetVertexInstanceUVs().GetNumChannels();
	}

	/** One distinct mesh of the preparation, as it was taken on the game thread. */
	struct FTakenMesh
	{
		UStaticMesh* Mesh = nullptr;
		TWeakObjectPtr<UStaticMesh> WeakMesh;
		/** The first part's component showing it: its materials colour every copy. */
		TWeakObjectPtr<UStaticMeshComponent> Component;
		/** The description when it was taken, shared read-only with the mesh until the unwrap and the bake are done. */
		TSharedPtr<const FMeshDescription> Shared;
		/** The unwrap's compacted copy, made only when the shared description has free slots. */
		FMeshDescription Compacted;
		bool bCompacted = false;
		int32 Faces = 0;
		uint64 Revision = 0;
		FTransform Transform;
		/** The slot of each material slot name of the description (INDEX_NONE when the mesh has none of that name). */
		TMap<FName, int32> SlotOfName;
		int32 Slots = 0;
		/** What each slot shows (at least one entry), and the sample of each when baking. */
		TArray<const UMaterialInterface*> SlotMaterials;
		TArray<int32> SlotSamples;
		int32 Start = 0;
		int32 Count = 0;

		/** What the unwrap appended and the bake reads. */
		const FMeshDescription& Description() const { return bCompacted ? Compacted : *Shared; }
	};

	/** A sample whose texels are still to be copied from its texture's source, as it was when taken. */
	struct FTexelCopy
	{
		int32 Sample = 0;
		TWeakObjectPtr<const UTexture> Texture;
		FGuid SourceId;
	};

	/** What the preparation reads of the editor's objects, taken on the game thread; the rest of its work reads only this. */
	struct FTaken
	{
		TArray<FTakenMesh> Meshes;
		TArray<FTeskuColourSample> Samples;
		/** Large textures' texels, copied a step at a time after the take (the job's only). */
		TArray<FTexelCopy> TexelCopies;
		bool bCanUnwrap = false;
	};

	/** Texels copied at the take itself; a larger texture's are left to steps of TexelsPerStep. */
	constexpr int64 TexelsCopiedAtTake = 1 << 20;
	/** About 8 MiB a step. */
	constexpr int32 TexelsPerStep = 1 << 21;

	/** What the unwrap and the bake worked out: no editor object is read or written to make it. */
	struct FWorked
	{
		TArray<FVector2f> Generated;
		/** The atlas as the texture's source, made off the game thread, which only hands it over. */
		FTextureSource Source;
		int32 Baked = 0;
	};

	/** The meshes of the assembly and what shows on them, each distinct mesh once in the parts' order; descriptions kept only when asked. */
	TArray<FTakenMesh> TakeMeshes(const FTeskuAssembly& Assembly, bool bKeep)
	{
		const FTransform RootTransform = TeskuAssembly::RootTransformOf(Assembly);
		TArray<FTakenMesh> Taken;
		for (const FTeskuAssemblyPart& Part : Assembly.Parts)
		{
			UStaticMesh* Mesh = Part.Mesh.Get();
			// Shared, not copied: a worker reads it while the mesh takes a copy of its own before it next changes.
			const TSharedPtr<const FMeshDescription> Own = Mesh ? UE::Engine::StaticMeshes::ShareMeshDescription(*Mesh, 0) : nullptr;
			if (!Own || Taken.ContainsByPredicate([Mesh](const FTakenMesh& Other) { return Other.Mesh == Mesh; })) { continue; }
			FTakenMesh& Entry = Taken.AddDefaulted_GetRef();
			Entry.Mesh = Mesh;
			Entry.WeakMesh = Mesh;
			UStaticMeshComponent* Component = Part.AsTarget().LiveComponent();
			Entry.Component = Component;
			Entry.Revision = Mesh->GetMeshRevision();
			Entry.Transform = Component ? Component->GetComponentTransform().GetRelativeTransform(RootTransform) : FTransform::Identity;
			if (bKeep) { Entry.Shared = Own; }
			Entry.Faces = Own->Polygons().Num();
			const TPolygonGroupAttributesConstRef<FName> SlotNames = FStaticMeshConstAttributes(*Own).GetPolygonGroupMaterialSlotNames();
			if (SlotNames.IsValid())
			{
				for (const FPolygonGroupID Group : Own->PolygonGroups().GetElementIDs())
				{
					if (!Entry.SlotOfName.Contains(SlotNames[Group])) { Entry.SlotOfName.Add(SlotNames[Group], Mesh->GetMaterialIndexFromImportedMaterialSlotName(SlotNames[Group])); }
				}
			}
			Entry.Slots = Mesh->GetStaticMaterials().Num();
			const AActor* Owner = Component ? Component->GetOwner() : nullptr;
			for (int32 Slot = 0; Slot < FMath::Max(Entry.Slots, 1); ++Slot)
			{
				Entry.SlotMaterials.Add(Component && (!Owner || IsValid(Owner)) ? Component->GetMaterial(Slot) : Mesh->GetMaterial(Slot));
			}
		}
		return Taken;
	}

	/** True when the assembly shows the same meshes, unchanged, placed and coloured as when they were taken. */
	bool IsAsTaken(const FTaken& Taken, const FTeskuAssembly& Assembly)
	{
		const TArray<FTakenMesh> Now = TakeMeshes(Assembly, false);
		if (Now.Num() != Taken.Meshes.Num()) { return false; }
		for (int32 Index = 0; Index < Now.Num(); ++Index)
		{
			const FTakenMesh& Was = Taken.Meshes[Index];
			const FTakenMesh& Is = Now[Index];
			if (Was.WeakMesh.Get() != Is.Mesh || Was.Component != Is.Component || Was.Revision != Is.Revision || Was.Slots != Is.Slots
				|| Was.SlotMaterials != Is.SlotMaterials || !Was.Transform.Equals(Is.Transform, 0.0) || Was.SlotOfName.Num() != Is.SlotOfName.Num())
			{
				return false;
			}
			for (const TPair<FName, int32>& Named : Was.SlotOfName)
			{
				const int32* Slot = Is.SlotOfName.Find(Named.Key);
				if (!Slot || *Slot != Named.Value) { return false; }
			}
		}
		return true;
	}

	/** The colour sample of every material the taken meshes show, each once; a large texture's texels are left for later steps when asked. Game thread. */
	void TakeSamples(FTaken& Taken, bool bLeaveLargeTexels)
	{
		TMap<const UMaterialInterface*, int32> Known;
		for (FTakenMesh& Mesh : Taken.Meshes)
		{
			for (const UMaterialInterface* Material : Mesh.SlotMaterials)
			{
				const int32* Found = Known.Find(Material);
				if (!Found)
				{
					Found = &Known.Add(Material, Taken.Samples.Num());
					const UTexture* Direct = nullptr;
					FTeskuColourSample& Sample = Taken.Samples.Add_GetRef(TeskuAssembly::ColourSampleLeavingTexels(Material, Direct));
					if (Direct && bLeaveLargeTexels && int64(Sample.Width) * Sample.Height > TexelsCopiedAtTake)
					{
						Taken.TexelCopies.Add({*Found, Direct, Direct->Source.GetId()});
					}
					else if (Direct)
					{
						TeskuAssembly::CopyTexels(*Direct, 0, Sample.Width * Sample.Height, Sample);
					}
				}
				Mesh.SlotSamples.Add(*Found);
			}
		}
	}

	/** The sample a triangle's polygon group shows, as the slot its name (else its index) picks. */
	const FTeskuColourSample& SampleOfGroup(const FTaken& Taken, const FTakenMesh& Mesh, FPolygonGroupID Group)
	{
		const TPolygonGroupAttributesConstRef<FName> SlotNames = FStaticMeshConstAttributes(Mesh.Description()).GetPolygonGroupMaterialSlotNames();
		const int32* Named = SlotNames.IsValid() ? Mesh.SlotOfName.Find(SlotNames[Group]) : nullptr;
		int32 Slot = Named ? *Named : INDEX_NONE;
		if (Slot == INDEX_NONE) { Slot = Mesh.Slots > 0 ? FMath::Clamp(Group.GetValue(), 0, Mesh.Slots - 1) : 0; }
		return Taken.Samples[Mesh.SlotSamples[FMath::Clamp(Slot, 0, Mesh.SlotSamples.Num() - 1)]];
	}

	/** Bakes every triangle of every taken mesh; answers how many were baked. Any thread. */
	int32 BakeColours(const FTaken& Taken, const TArray<FVector2f>& Generated, TArray<FColor>& Pixels, TArray<uint8>& Coverage, int32 Size)
	{
		int32 Baked = 0;
		for (const FTakenMesh& Mesh : Taken.Meshes)
		{
			const FMeshDescription& Description = Mesh.Description();
			const TVertexInstanceAttributesConstRef<FVector2f> Uvs = FStaticMeshConstAttributes(Description).GetVertexInstanceUVs();
			const bool bHasUvs = Uvs.IsValid() && Uvs.GetNumChannels() > 0;
			for (const FTriangleID Triangle : Description.Triangles().GetElementIDs())
			{
				const FTeskuColourSample& Sample = SampleOfGroup(Taken, Mesh, Description.GetTrianglePolygonGroup(Triangle));
				const TArrayView<const FVertexInstanceID> Corners = Description.GetTriangleVertexInstances(Triangle);
				FVector2f Atlas[3];
				FVector2f Source[3];
				for (int32 Corner = 0; Corner < 3; ++Corner)
				{
					Atlas[Corner] = Generated[Mesh.Start + Corners[Corner].GetValue()];
					Source[Corner] = bHasUvs ? Uvs.Get(Corners[Corner], 0) : FVector2f::ZeroVector;
				}
				TeskuAssembly::BakeTriangle(Pixels, Coverage, Size, Atlas, Source, Sample);
				++Baked;
			}
		}
		return Baked;
	}

	/** The one atlas over every taken mesh and, when asked, the colours baked into it; the cancel is seen between the stages. Any thread. */
	TValueOrError<FWorked, FTeskuError> Work(FTaken& Taken, int32 Size, bool bBakeColours, const std::atomic<bool>* Cancel)
	{
		auto Cancelled = [Cancel] { return Cancel && Cancel->load(); };
		// Let go here, whatever the outcome: a mesh whose description is still shared copies it before its next change.
		ON_SCOPE_EXIT
		{
			for (FTakenMesh& Entry : Taken.Meshes)
			{
				Entry.Shared.Reset();
				Entry.Compacted = FMeshDescription();
				Entry.bCompacted = false;
			}
			Taken.Samples.Empty();
		};
		FMeshDescription Combined;
		FStaticMeshAttributes(Combined).Register();
		for (FTakenMesh& Entry : Taken.Meshes)
		{
			if (Cancelled()) { return MakeError(FTeskuError::Cancelled()); }
			// The atlas indexes each mesh's vertex instances from 0 without gaps; only a description with free slots needs a copy to renumber.
			if (Entry.Shared->NeedsCompact())
			{
				Entry.Compacted = *Entry.Shared;
				FElementIDRemappings Remappings;
				Entry.Compacted.Compact(Remappings);
				Entry.bCompacted = true;
			}
			Entry.Start = Combined.VertexInstances().Num();
			Entry.Count = Entry.Description().VertexInstances().Num();
			FAppendSettings Settings;
			Settings.MeshTransform = Entry.Transform;
			FStaticMeshOperations::AppendMeshDescription(Entry.Description(), Combined, Settings);
		}
		if (Taken.Meshes.IsEmpty() || Combined.Triangles().Num() == 0)
		{
			return MakeError(FTeskuError::Service(TEXT("The asset's parts have no editable geometry."), TEXT("no_geometry")));
		}

		// The generator comes with the geometry processing plug-in: without it there is no atlas.
		TMap<FVertexInstanceID, FVector2D> Layout;
		FGenerateUVOptions Options;
		Options.UVMethod = EUVMethod::XAtlas;
		Options.TextureResolution = float(Size);
		Options.bMergeTrianglesWithIdenticalAttributes = false;
		const int32 Instances = Combined.VertexInstances().Num();
		if (!Taken.bCanUnwrap || !FStaticMeshOperations::GenerateUV(Combined, Options, Layout) || Layout.Num() != Instances) { return MakeError(UnwrapFailed()); }
		FWorked Worked;
		Worked.Generated.Init(FVector2f::ZeroVector, Instances);
		for (const TPair<FVertexInstanceID, FVector2D>& Entry : Layout)
		{
			if (Entry.Key.GetValue() < 0 || Entry.Key.GetValue() >= Instances) { return MakeError(UnwrapFailed()); }
			Worked.Generated[Entry.Key.GetValue()] = FVector2f(float(Entry.Value.X), float(1.0 - Entry.Value.Y));
		}
		Layout.Empty();
		Combined = FMeshDescription();

		TArray<FColor> Pixels;
		Pixels.Init(FColor(TeskuAssembly::AtlasGrey, TeskuAssembly::AtlasGrey, TeskuAssembly::AtlasGrey, 255), Size * Size);
		if (bBakeColours)
		{
			if (Cancelled()) { return MakeError(FTeskuError::Cancelled()); }
			TArray<uint8> Coverage;
			Coverage.SetNumZeroed(Size * Size);
			Worked.Baked = BakeColours(Taken, Worked.Generated, Pixels, Coverage, Size);
			if (Cancelled()) { return MakeError(FTeskuError::Cancelled()); }
			TeskuAssembly::DilateAtlas(Pixels, Coverage, Size, TeskuAssembly::AtlasDilationPasses);
		}
		if (Cancelled()) { return MakeError(FTeskuError::Cancelled()); }
		// FColor is laid out as B, G, R, A: the atlas is already the BGRA bytes the texture takes.
		Worked.Source.Init(Size, Size, 1, 1, TSF_BGRA8, reinterpret_cast<const uint8*>(Pixels.GetData()));
		return MakeValue(MoveTemp(Worked));
	}

	/** Writes the atlas share of one mesh into UV channel 2 of its own description, adding channels up to three. Game thread. */
	/** False when the mesh has no description to write into. */
	bool WriteAtlasChannel(const FTakenMesh& Taken, const TArray<FVector2f>& Generated)
	{
		FMeshDescription* Description = Taken.Mesh->GetMeshDescription(0);
		if (!Description) { return false; }
		Taken.Mesh->Modify();
		while (UvChannelCount(*Description) <= TeskuAssembly::AtlasUvChannel)
		{
			if (!FStaticMeshOperations::AddUVChannel(*Description)) { break; }
		}
		const TArrayView<FVector2f> Uvs = FStaticMeshAttributes(*Description).GetVertexInstanceUVs().GetRawArray(TeskuAssembly::AtlasUvChannel);
		const FVector2f* Share = Generated.GetData() + Taken.Start;
		FVector2f* Into = Uvs.GetData();
		const int32 Instances = FMath::Min(Taken.Count, Description->VertexInstances().Num());
		if (!Description->NeedsCompact() && Uvs.Num() >= Instances)
		{
			// Instances numbered from 0 without gaps are the atlas's own order: its share goes in as one block.
			std::memcpy(Into, Share, sizeof(FVector2f) * size_t(Instances));
		}
		else
		{
			int32 Index = 0;
			for (const FVertexInstanceID Instance : Description->VertexInstances().GetElementIDs())
			{
				if (Index >= Taken.Count) { break; }
				Into[Instance.GetValue()] = Share[Index];
				++Index;
			}
		}
		Taken.Mesh->CommitMeshDescription(0);
		(void)Taken.Mesh->MarkPackageDirty();
		return true;
	}

	/**
	 * Builds the meshes whose atlas channel was written, as one batch on workers, and tells the editor
	 * they changed. A mesh's own change notice would build it again in place, one after another on
	 * the game thread, so it is given without that build.
	 */
	void BuildWrittenMeshes(const TArray<UStaticMesh*>& Written)
	{
		UStaticMesh::BatchBuild(Written, true);
		for (UStaticMesh* Mesh : Written)
		{
			FPropertyChangedEvent Event(nullptr);
			FCoreUObjectDelegates::OnObjectPropertyChanged.Broadcast(Mesh, Event);
		}
	}

	FString CouldNotSaveRecord() { return FString::Printf(TEXT("Could not save %s."), TeskuAssembly::RecordFileName); }

	/** The record's writes left for a worker to make while the loop runs, and the warnings of the step that asked for them. */
	struct FRecordWrites
	{
		TArray<TeskuAssembly::FRecordWrite> Writes;
		/** For each write, how many warnings there were when it was asked for: where its failure's warning goes. */
		TArray<int32> WarningAt;
		TArray<FString> Warnings;

		/** Makes the writes in order; a failure's warning goes where a write made at once would have put it. Any thread. */
		void Make(TArray<FString>& Into)
		{
			const FString Warning = CouldNotSaveRecord();
			int32 Inserted = 0;
			for (int32 Index = 0; Index < Writes.Num(); ++Index)
			{
				if (!TeskuAssembly::WriteRecordFile(Writes[Index]) && !Into.Contains(Warning))
				{
					Into.Insert(Warning, FMath::Min(WarningAt[Index] + Inserted, Into.Num()));
					++Inserted;
				}
			}
			Writes.Empty();
			WarningAt.Empty();
		}
	};

	/** Writes the record now, or queues its write when Later is given (readers see it at once either way). Game thread. */
	void SaveRecord(const TWeakObjectPtr<AActor>& Root, const TSharedPtr<FJsonObject>& Record, TArray<FString>& Warnings, FRecordWrites* Later)
	{
		if (Later)
		{
			Later->Writes.Add(TeskuAssembly::QueueSave(Root, Record));
			Later->WarningAt.Add(Warnings.Num());
			return;
		}
		const FString Warning = CouldNotSaveRecord();
		if (!TeskuAssembly::Save(Root, Record) && !Warnings.Contains(Warning)) { Warnings.Add(Warning); }
	}

	/** The plug-in's atlas master when it exists (loaded or on disk) as a material; kept used with Nanite. */
	UMaterial* ExistingAtlasMaster(const FString& ObjectPath, TArray<FString>& Warnings)
	{
		UMaterial* Master = Cast<UMaterial>(StaticFindObject(UMaterial::StaticClass(), nullptr, *ObjectPath));
		UEditorAssetSubsystem* Assets = FTeskuMaterialBuilder::FindAssetSubsystem();
		if (!Master && Assets && Assets->DoesAssetExist(ObjectPath)) { Master = Cast<UMaterial>(Assets->LoadAsset(ObjectPath)); }
		if (!Master || !IsValid(Master)) { return nullptr; }
		if (!Master->bUsedWithNanite)
		{
			Master->Modify();
			Master->bUsedWithNanite = true;
			UMaterialEditingLibrary::RecompileMaterial(Master);
			Master->PostEditChange();
			(void)Master->MarkPackageDirty();
			if (!Assets || !Assets->SaveLoadedAsset(Master, false))
			{
				Warnings.Add(FString::Printf(TEXT("%s now works with Nanite but could not be saved to the plugin content."), TeskuAssembly::AtlasMasterName));
			}
		}
		return Master;
	}

	/** A copy of the base master whose every texture sample reads UV channel 2. */
	UMaterial* MakeAtlasMaster(TArray<FString>& Warnings)
	{
		UMaterial* Base = FTeskuMaterialBuilder::EnsureBaseMasterMaterial(Warnings);
		if (!Base) { return nullptr; }
		const FString CouldNotCreate = FString::Printf(TEXT("Could not create %s."), TeskuAssembly::AtlasMasterName);
		TValueOrError<UPackage*, FTeskuError> Package =
			FTeskuAssetPackages::PrepareAssetPackage(FTeskuMaterialBuilder::MastersFolder, TeskuAssembly::AtlasMasterName, UMaterial::StaticClass());
		UMaterial* Copy = Package.HasValue() ? DuplicateObject<UMaterial>(Base, Package.GetValue(), FName(TeskuAssembly::AtlasMasterName)) : nullptr;
		if (!Copy)
		{
			Warnings.Add(CouldNotCreate);
			return nullptr;
		}
		Copy->SetFlags(RF_Public | RF_Standalone);
		auto* Coordinate = Cast<UMaterialExpressionTextureCoordinate>(
			UMaterialEditingLibrary::CreateMaterialExpression(Copy, UMaterialExpressionTextureCoordinate::StaticClass(), -1700, 0));
		if (!Coordinate)
		{
			// A copy whose samples read channel 0 would bake the atlas onto the wrong UVs: no parent rather than a wrong one.
			FTeskuAssetPackages::MoveAside(Copy);
			Warnings.Add(CouldNotCreate);
			return nullptr;
		}
		Coordinate->CoordinateIndex = TeskuAssembly::AtlasUvChannel;
		for (UMaterialExpression* Expression : Copy->GetExpressions())
		{
			if (auto* Sample = Cast<UMaterialExpressionTextureSample>(Expression)) { Sample->Coordinates.Connect(0, Coordinate); }
		}
		UMaterialEditingLibrary::RecompileMaterial(Copy);
		FTeskuAssetPackages::FinishAssetEdit(Copy, true);
		UEditorAssetSubsystem* Assets = FTeskuMaterialBuilder::FindAssetSubsystem();
		if (!Assets || !Assets->SaveLoadedAsset(Copy, false))
		{
			Warnings.Add(FString::Printf(TEXT("%s was created but could not be saved to the plugin content."), TeskuAssembly::AtlasMasterName));
		}
		return Copy;
	}

	TSharedPtr<FJsonObject> StatsOf(int32 Parts, int32 UniqueMeshes, int32 Faces, int32 Size, bool bBake, int32 Baked)
	{
		TSharedPtr<FJsonObject> Stats = MakeShared<FJsonObject>();
		Stats->SetNumberField(TEXT("parts"), Parts);
		Stats->SetNumberField(TEXT("unique_meshes"), UniqueMeshes);
		Stats->SetNumberField(TEXT("faces"), Faces);
		Stats->SetNumberField(TEXT("size"), Size);
		Stats->SetBoolField(TEXT("bake_colours"), bBake);
		Stats->SetNumberField(TEXT("baked_triangles"), Baked);
		Stats->SetNumberField(TEXT("uv_channel"), TeskuAssembly::AtlasUvChannel);
		Stats->SetNumberField(TEXT("hidden_faces"), 0);
		return Stats;
	}
}

UMaterialInterface* TeskuAssembly::AtlasParentMaterial(TArray<FString>& Warnings)
{
	using namespace Tesku::Private::AssemblyPrepare;
	FString Configured;
	if (UMaterialInterface* Parent = FTeskuMaterialBuilder::LoadConfiguredParent(ETeskuParentKind::Atlas, &Configured)) { return Parent; }
	if (!Configured.IsEmpty())
	{
		Warnings.Add(FString::Printf(TEXT("The atlas parent material in Project Settings > Tesku > Materials (%s) does not load: Tesku's own is used."), *Configured));
	}
	if (UMaterial* Existing = ExistingAtlasMaster(FTeskuAssetPackages::MakeObjectPath(FTeskuMaterialBuilder::MastersFolder, AtlasMasterName), Warnings)) { return Existing; }
	return MakeAtlasMaster(Warnings);
}

namespace Tesku::Private::AssemblyPrepare
{
	/**
	 * Writes what was worked out: the record, the atlas channel of each mesh, the texture, the material on every part; the
	 * texture takes the atlas bytes as its own. With Later, a successful result's record file writes are left to it, with the
	 * result's warnings to complete. Game thread.
	 */
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Apply(const FTeskuAssembly& Assembly, const FTaken& Taken, FWorked& Worked, int32 Size,
		bool bBakeColours, FRecordWrites* Later = nullptr)
	{
		using namespace TeskuAssembly;
		// The channel counts are recorded before any mesh changes, so a reset can always take the atlas channel away again.
		TArray<FString> Warnings;
		TSharedPtr<FJsonObject> Record = Load(Assembly.Root);
		if (!Record) { Record = MakeShared<FJsonObject>(); }
		const TSharedPtr<FJsonObject>* KeptBefore = nullptr;
		TSharedPtr<FJsonObject> UvBefore = Record->TryGetObjectField(TEXT("uv_before"), KeptBefore) && KeptBefore && KeptBefore->IsValid()
			? *KeptBefore : MakeShared<FJsonObject>();
		for (const FTakenMesh& Entry : Taken.Meshes)
		{
			const FString Key = Entry.Mesh->GetPathName();
			if (!UvBefore->HasField(Key)) { UvBefore->SetNumberField(Key, UvChannelCount(*Entry.Mesh->GetMeshDescription(0))); }
		}
		Record->SetObjectField(TEXT("uv_before"), UvBefore);
		SaveRecord(Assembly.Root, Record, Warnings, Later);

		TArray<UStaticMesh*> Written;
		for (const FTakenMesh& Entry : Taken.Meshes)
		{
			if (WriteAtlasChannel(Entry, Worked.Generated)) { Written.Add(Entry.Mesh); }
		}
		// Built once everything else is written, whatever follows: the parts' material changes would wait for builds started before them.
		ON_SCOPE_EXIT { BuildWrittenMeshes(Written); };

		const FString Folder = ContentFolder(Assembly);
		const FString NamePart = TeskuTexture::CleanLookName(DisplayName(Assembly));
		UTexture2D* Texture = FTeskuTextureBuilder::CreateTextureFromSource(MoveTemp(Worked.Source), Folder, FString::Printf(TEXT("T_%s_Atlas"), *NamePart),
			ETeskuTextureRole::Color, 0, Warnings);
		UMaterialInterface* Parent = AtlasParentMaterial(Warnings);
		UMaterialInstanceConstant* Instance = Texture
			? FTeskuMaterialBuilder::BuildSlotMaterialInstance(Folder, FString::Printf(TEXT("MI_%s_Atlas"), *NamePart), Parent, Texture, nullptr, nullptr, nullptr,
				nullptr, 0.5f, FLinearColor::White, Warnings, 1.0f, 1.0f, false)
			: nullptr;
		if (!Texture || !Instance)
		{
			// The message names every warning, the record's too: its write is made here.
			if (Later) { Later->Make(Warnings); }
			return MakeError(FTeskuError::Service(FString::Printf(TEXT("Could not create the asset's shared material: %s"), *FString::Join(Warnings, TEXT(" "))),
				TEXT("prepare_failed")));
		}

		int32 Replaced = 0;
		for (const FTeskuAssemblyPart& Part : Assembly.Parts)
		{
			UStaticMeshComponent* Component = Part.AsTarget().LiveComponent();
			if (!Component) { continue; }
			TeskuTexture::RememberOriginalMaterials(Component);
			Component->Modify();
			for (int32 Slot = 0; Slot < Component->GetNumMaterials(); ++Slot)
			{
				Component->SetMaterial(Slot, Instance);
				++Replaced;
			}
		}

		int32 Faces = 0;
		for (const FTakenMesh& Entry : Taken.Meshes) { Faces += Entry.Faces; }
		const TSharedPtr<FJsonObject> Stats = StatsOf(Assembly.Parts.Num(), Taken.Meshes.Num(), Faces, Size, bBakeColours, Worked.Baked);
		Record->SetStringField(TEXT("material"), Instance->GetPathName());
		Record->SetStringField(TEXT("atlas_texture"), Texture->GetPathName());
		Record->SetObjectField(TEXT("stats"), Stats);
		SaveRecord(Assembly.Root, Record, Warnings, Later);

		TSharedPtr<FJsonObject> Result = FTeskuJson::DeepCopy(Stats);
		Result->SetStringField(TEXT("object"), DisplayName(Assembly));
		Result->SetStringField(TEXT("material"), Instance->GetPathName());
		Result->SetStringField(TEXT("atlas_image"), Texture->GetPathName());
		Result->SetNumberField(TEXT("materials_replaced"), Replaced);
		Result->SetArrayField(TEXT("warnings"), TeskuTexture::JsonStringArray(Warnings));
		if (Later) { Later->Warnings = Warnings; }
		return MakeValue(Result);
	}

	/** The editor's objects read for the preparation, the meshes' descriptions shared with it. Game thread. */
	TValueOrError<FTaken, FTeskuError> Take(const FTeskuAssembly& Assembly, bool bBakeColours, bool bLeaveLargeTexels = false)
	{
		if (!Assembly.Root.IsValid() || Assembly.Parts.IsEmpty()) { return MakeError(NotAnAssembly()); }
		FTaken Taken;
		Taken.Meshes = TakeMeshes(Assembly, true);
		Taken.bCanUnwrap = FTeskuGlbExporter::CanAutoUnwrap();
		if (bBakeColours) { TakeSamples(Taken, bLeaveLargeTexels); }
		return MakeValue(MoveTemp(Taken));
	}

	int32 AtlasSizeOf(int32 Size) { return Size == 2048 ? 2048 : 4096; }

	/**
	 * Waits until the game thread has ended the frame it was in at Frame; false when the job was cancelled. The game thread
	 * takes every task queued while it runs tasks in the same frame, so steps posted back to back would hold it as one.
	 */
	bool WaitForFrameAfter(uint64 Frame, FTeskuJobContext& Context)
	{
		while (!IsInGameThread() && GFrameCounter.load() == Frame)
		{
			if (Context.Sleep(0.001).HasError()) { return false; }
		}
		return true;
	}

	/** True while a mesh of the assembly builds on a worker or waits for its build to be applied. Game thread. */
	bool AnyMeshBuilding(const FTeskuAssembly& Assembly)
	{
		return Assembly.Parts.ContainsByPredicate([](const FTeskuAssemblyPart& Part) { const UStaticMesh* Mesh = Part.Mesh.Get(); return Mesh && Mesh->IsCompiling(); });
	}

	/** What a job worked out ahead of the game thread's part, and from what. */
	struct FAhead
	{
		TSharedPtr<FTaken> Taken;
		TValueOrError<FWorked, FTeskuError> Worked = MakeError(FTeskuError::Internal(TEXT("Nothing was worked out.")));
	};

	/** With Later, what was worked out ahead leaves its record file writes to it. */
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> PrepareInTransaction(AActor* Root, int32 Size, bool bBakeColours, FAhead* Ahead, bool bAnnounce,
		FRecordWrites* Later = nullptr)
	{
		const TOptional<FTeskuAssembly> Assembly = Root && IsValid(Root) ? TeskuAssembly::CollectParts(Root) : TOptional<FTeskuAssembly>();
		if (!Assembly) { return MakeError(FTeskuError::Service(TEXT("The asset no longer exists."), TEXT("not_found"))); }
		TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Result = MakeError(FTeskuError::Internal(TEXT("The preparation did not run.")));
		{
			const FScopedTransaction Transaction(FText::FromString(FString::Printf(TEXT("Tesku: Prepare %s"), *TeskuAssembly::DisplayName(*Assembly))));
			// What was worked out ahead serves only an asset still as it was taken; else all is done here, as it always can be.
			if (Ahead && Ahead->Taken && IsAsTaken(*Ahead->Taken, *Assembly))
			{
				if (Ahead->Worked.HasError()) { Result = MakeError(Ahead->Worked.GetError()); }
				else { Result = Apply(*Assembly, *Ahead->Taken, Ahead->Worked.GetValue(), AtlasSizeOf(Size), bBakeColours, Later); }
			}
			else
			{
				Result = TeskuAssembly::Prepare(*Assembly, Size, bBakeColours);
			}
		}
		if (bAnnounce) { FTeskuTextureState::Get().OnChanged.Broadcast(); }
		return Result;
	}
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> TeskuAssembly::Prepare(const FTeskuAssembly& Assembly, int32 Size, bool bBakeColours)
{
	using namespace Tesku::Private::AssemblyPrepare;
	Size = AtlasSizeOf(Size);
	TValueOrError<FTaken, FTeskuError> Taken = Take(Assembly, bBakeColours);
	if (Taken.HasError()) { return MakeError(Taken.StealError()); }
	TValueOrError<FWorked, FTeskuError> Worked = Work(Taken.GetValue(), Size, bBakeColours, nullptr);
	if (Worked.HasError()) { return MakeError(Worked.StealError()); }
	return Apply(Assembly, Taken.GetValue(), Worked.GetValue(), Size, bBakeColours);
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> TeskuTexture::PrepareAssemblyInTransaction(AActor* Root, int32 Size, bool bBakeColours)
{
	return Tesku::Private::AssemblyPrepare::PrepareInTransaction(Root, Size, bBakeColours, nullptr, true);
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> TeskuTexture::RunPrepareAssemblyJob(const TWeakObjectPtr<AActor>& Root, int32 Size, bool bBakeColours,
	FTeskuJobContext& Context)
{
	Context.Progress(TEXT("Unwrapping one atlas and baking colours..."), 0.1f);
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Result = PrepareAssemblyFromWorker(Root, Size, bBakeColours, Context, true);
	if (Result.HasValue())
	{
		FString Object;
		Result.GetValue()->TryGetStringField(TEXT("object"), Object);
		Context.Progress(FString::Printf(TEXT("Prepared %s."), *Object), 1.0f);
	}
	return Result;
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> TeskuTexture::PrepareAssemblyFromWorker(const TWeakObjectPtr<AActor>& Root, int32 Size, bool bBakeColours,
	FTeskuJobContext& Context, bool bAnnounce)
{
	using namespace Tesku::Private::AssemblyPrepare;
	// The game thread takes what the preparation reads, each mesh's description shared rather than copied, and later writes the
	// outcome; the unwrap and the bake run here. A mesh still building would hold the game thread until its build ends, so the
	// take waits for the loop to finish those builds first.
	const TSharedRef<bool> bBuilding = MakeShared<bool>(false);
	uint64 Frame = GFrameCounter.load();
	TValueOrError<TSharedPtr<FTaken>, FTeskuError> Taken = MakeValue(TSharedPtr<FTaken>());
	do
	{
		if (*bBuilding && (!WaitForFrameAfter(Frame, Context) || Context.IsCancelled())) { return MakeError(FTeskuError::Cancelled()); }
		Taken = Context.OnMain<TSharedPtr<FTaken>>(
			[Root, bBakeColours, bBuilding, &Frame]() -> TValueOrError<TSharedPtr<FTaken>, FTeskuError>
			{
				Frame = GFrameCounter.load();
				AActor* Actor = Root.Get();
				const TOptional<FTeskuAssembly> Assembly = Actor && IsValid(Actor) ? TeskuAssembly::CollectParts(Actor) : TOptional<FTeskuAssembly>();
				*bBuilding = Assembly && AnyMeshBuilding(*Assembly);
				if (*bBuilding) { return MakeValue(TSharedPtr<FTaken>()); }
				TValueOrError<FTaken, FTeskuError> Made = Assembly ? Take(*Assembly, bBakeColours, true) : MakeError(NotAnAssembly());
				// The game thread's last step says what is wrong, as it always did.
				return MakeValue(Made.HasValue() ? MakeShared<FTaken>(Made.StealValue()) : TSharedPtr<FTaken>());
			}, 600.0);
		if (Taken.HasError()) { return MakeError(Taken.StealError()); }
	} while (*bBuilding);
	// A large texture's texels a step at a time, each in a frame of its own: the editor draws and answers between them.
	for (int32 Index = 0; Taken.GetValue() && Index < Taken.GetValue()->TexelCopies.Num(); ++Index)
	{
		const TSharedPtr<FTaken> Into = Taken.GetValue();
		const FTeskuColourSample& Sample = Into->Samples[Into->TexelCopies[Index].Sample];
		const int32 Texels = Sample.Width * Sample.Height;
		for (int32 First = 0; First < Texels; First += TexelsPerStep)
		{
			if (!WaitForFrameAfter(Frame, Context) || Context.IsCancelled()) { return MakeError(FTeskuError::Cancelled()); }
			TValueOrError<bool, FTeskuError> Copied = Context.OnMain<bool>([Into, Index, First, Texels, &Frame]() -> TValueOrError<bool, FTeskuError>
				{
					Frame = GFrameCounter.load();
					const FTexelCopy& Copy = Into->TexelCopies[Index];
					FTeskuColourSample& Filled = Into->Samples[Copy.Sample];
					const UTexture* Texture = Copy.Texture.Get();
					const bool bAsTaken = Texture && Texture->Source.GetId() == Copy.SourceId && TeskuAssembly::HoldsColourTexels(Texture->Source)
						&& Texture->Source.GetSizeX() == Filled.Width && Texture->Source.GetSizeY() == Filled.Height;
					if (bAsTaken) { TeskuAssembly::CopyTexels(*Texture, First, FMath::Min(TexelsPerStep, Texels - First), Filled); }
					return MakeValue(bAsTaken);
				}, 600.0);
			if (Copied.HasError()) { return MakeError(Copied.StealError()); }
			// A texture that changed meanwhile: the game thread's last step prepares the asset as it is then.
			if (!Copied.GetValue())
			{
				Taken.GetValue().Reset();
				break;
			}
		}
	}
	const TSharedRef<FAhead> Ahead = MakeShared<FAhead>();
	Ahead->Taken = Taken.GetValue();
	if (Ahead->Taken)
	{
		if (BeforeWorkHook()) { BeforeWorkHook()(Context); }
		Ahead->Worked = Work(*Ahead->Taken, AtlasSizeOf(Size), bBakeColours, Context.CancelFlag());
		if (Context.IsCancelled()) { return MakeError(FTeskuError::Cancelled()); }
	}
	if (!WaitForFrameAfter(Frame, Context)) { return MakeError(FTeskuError::Cancelled()); }
	const TSharedRef<FRecordWrites> Later = MakeShared<FRecordWrites>();
	const TSharedRef<bool> bApplied = MakeShared<bool>(false);
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Result = Context.OnMain<TSharedPtr<FJsonObject>>(
		[Root, Size, bBakeColours, Ahead, Later, bApplied]()
		{
			*bApplied = true;
			return PrepareInTransaction(Root.Get(), Size, bBakeColours, &*Ahead, false, &*Later);
		}, 600.0);
	// The record's bytes are written and synced here while the loop runs; Load sees the record meanwhile. Once applied, the
	// writes are made whatever happens to the job.
	if (!Later->Writes.IsEmpty())
	{
		Later->Make(Later->Warnings);
		if (Result.HasValue() && Result.GetValue()) { Result.GetValue()->SetArrayField(TEXT("warnings"), TeskuTexture::JsonStringArray(Later->Warnings)); }
	}
	// Told once the record is on disk, as it was when the file was written in the step itself.
	if (bAnnounce && *bApplied)
	{
		(void)Context.OnMainVoid([]() -> TValueOrError<void, FTeskuError>
			{
				FTeskuTextureState::Get().OnChanged.Broadcast();
				return MakeValue();
			}, 600.0);
	}
	return Result;
}

void TeskuTexture::SetBeforePrepareWorkForTesting(TFunction<void(FTeskuJobContext&)> Hook)
{
	Tesku::Private::AssemblyPrepare::BeforeWorkHook() = MoveTemp(Hook);
}
