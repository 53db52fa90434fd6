// Preparing an agent-built asset: the combined unwrap, the atlas channel on each distinct mesh, the
// bake, the atlas texture and instance on every part, the record; and the atlas parent material.
#include "Texture/TeskuAssemblyPreparation.h"

#include "Components/StaticMeshComponent.h"
#include "Dom/JsonValue.h"
#include "EditorAssetSubsystem.h"
#include "Engine/StaticMesh.h"
#include "Engine/Texture2D.h"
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

namespace Tesku::Private::AssemblyPrepare
{
	/** One distinct mesh of the preparation. */
	struct FTakenMesh
	{
		UStaticMesh* Mesh = nullptr;
		/** The first part's component showing it: its materials colour every copy. */
		TWeakObjectPtr<UStaticMeshComponent> Component;
		FMeshDescription Copy;
		int32 Start = 0;
		int32 Count = 0;
	};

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

	/** The material a triangle's polygon group shows on the noted component (the mesh's own when the component is gone). */
	UMaterialInterface* MaterialOfGroup(const FTakenMesh& Taken, FPolygonGroupID Group)
	{
		const TPolygonGroupAttributesConstRef<FName> SlotNames = FStaticMeshConstAttributes(Taken.Copy).GetPolygonGroupMaterialSlotNames();
		int32 Slot = SlotNames.IsValid() ? Taken.Mesh->GetMaterialIndexFromImportedMaterialSlotName(SlotNames[Group]) : INDEX_NONE;
		const int32 Slots = Taken.Mesh->GetStaticMaterials().Num();
		if (Slot == INDEX_NONE) { Slot = Slots > 0 ? FMath::Clamp(Group.GetValue(), 0, Slots - 1) : 0; }
		const UStaticMeshComponent* Component = Taken.Component.Get();
		const AActor* Owner = Component ? Component->GetOwner() : nullptr;
		return Component && (!Owner || IsValid(Owner)) ? Component->GetMaterial(Slot) : Taken.Mesh->GetMaterial(Slot);
	}

	/** Bakes every triangle of every taken mesh; answers how many were baked. */
	int32 BakeColours(const TArray<FTakenMesh>& Taken, const TArray<FVector2f>& Generated, TArray<FColor>& Pixels, TArray<uint8>& Coverage, int32 Size)
	{
		TMap<const UMaterialInterface*, FTeskuColourSample> Samples;
		int32 Baked = 0;
		for (const FTakenMesh& Mesh : Taken)
		{
			const TVertexInstanceAttributesConstRef<FVector2f> Uvs = FStaticMeshConstAttributes(Mesh.Copy).GetVertexInstanceUVs();
			const bool bHasUvs = Uvs.IsValid() && Uvs.GetNumChannels() > 0;
			for (const FTriangleID Triangle : Mesh.Copy.Triangles().GetElementIDs())
			{
				const UMaterialInterface* Material = MaterialOfGroup(Mesh, Mesh.Copy.GetTrianglePolygonGroup(Triangle));
				const FTeskuColourSample* Sample = Samples.Find(Material);
				if (!Sample) { Sample = &Samples.Add(Material, TeskuAssembly::ColourSampleOf(Material)); }
				const TArrayView<const FVertexInstanceID> Corners = Mesh.Copy.GetTriangleVertexInstances(Triangle);
				FVector2f Atlas[3];
				FVector2f Source[3];
				for (int32 Corner = 0; Corner < 3; ++Corner)
				{
					Atlas[Corner] = Generated[Mesh.Start + Corners[Corner].GetValue()];
					Source[Corner] = bHasUvs ? Uvs.Get(Corners[Corner], 0) : FVector2f::ZeroVector;
				}
				TeskuAssembly::BakeTriangle(Pixels, Coverage, Size, Atlas, Source, *Sample);
				++Baked;
			}
		}
		return Baked;
	}

	/** Writes the atlas share of one mesh into UV channel 2 of its own description, adding channels up to three. */
	void WriteAtlasChannel(const FTakenMesh& Taken, const TArray<FVector2f>& Generated)
	{
		FMeshDescription* Description = Taken.Mesh->GetMeshDescription(0);
		if (!Description) { return; }
		Taken.Mesh->Modify();
		while (UvChannelCount(*Description) <= TeskuAssembly::AtlasUvChannel)
		{
			if (!FStaticMeshOperations::AddUVChannel(*Description)) { break; }
		}
		TVertexInstanceAttributesRef<FVector2f> Uvs = FStaticMeshAttributes(*Description).GetVertexInstanceUVs();
		int32 Index = 0;
		for (const FVertexInstanceID Instance : Description->VertexInstances().GetElementIDs())
		{
			if (Index >= Taken.Count) { break; }
			Uvs.Set(Instance, TeskuAssembly::AtlasUvChannel, Generated[Taken.Start + Index]);
			++Index;
		}
		Taken.Mesh->CommitMeshDescription(0);
		Taken.Mesh->Build(true);
		Taken.Mesh->PostEditChange();
		(void)Taken.Mesh->MarkPackageDirty();
	}

	void SaveRecord(const TWeakObjectPtr<AActor>& Root, const TSharedPtr<FJsonObject>& Record, TArray<FString>& Warnings)
	{
		const FString Warning = FString::Printf(TEXT("Could not save %s."), TeskuAssembly::RecordFileName);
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

TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> TeskuAssembly::Prepare(const FTeskuAssembly& Assembly, int32 Size, bool bBakeColours)
{
	using namespace Tesku::Private::AssemblyPrepare;
	if (!Assembly.Root.IsValid() || Assembly.Parts.IsEmpty()) { return MakeError(NotAnAssembly()); }
	Size = Size == 2048 ? 2048 : 4096;
	const FTransform RootTransform = RootTransformOf(Assembly);

	FMeshDescription Combined;
	FStaticMeshAttributes(Combined).Register();
	TArray<FTakenMesh> Taken;
	for (const FTeskuAssemblyPart& Part : Assembly.Parts)
	{
		UStaticMesh* Mesh = Part.Mesh.Get();
		const FMeshDescription* Own = Mesh ? Mesh->GetMeshDescription(0) : nullptr;
		if (!Own || Taken.ContainsByPredicate([Mesh](const FTakenMesh& Other) { return Other.Mesh == Mesh; })) { continue; }
		FTakenMesh& Entry = Taken.AddDefaulted_GetRef();
		Entry.Mesh = Mesh;
		UStaticMeshComponent* Component = Part.AsTarget().LiveComponent();
		Entry.Component = Component;
		Entry.Copy = *Own;
		FElementIDRemappings Remappings;
		Entry.Copy.Compact(Remappings);
		Entry.Start = Combined.VertexInstances().Num();
		Entry.Count = Entry.Copy.VertexInstances().Num();
		FAppendSettings Settings;
		Settings.MeshTransform = Component ? Component->GetComponentTransform().GetRelativeTransform(RootTransform) : FTransform::Identity;
		FStaticMeshOperations::AppendMeshDescription(Entry.Copy, Combined, Settings);
	}
	if (Taken.IsEmpty() || Combined.Triangles().Num() == 0)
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
	if (!FTeskuGlbExporter::CanAutoUnwrap() || !FStaticMeshOperations::GenerateUV(Combined, Options, Layout) || Layout.Num() != Instances)
	{
		return MakeError(UnwrapFailed());
	}
	TArray<FVector2f> Generated;
	Generated.Init(FVector2f::ZeroVector, Instances);
	for (const TPair<FVertexInstanceID, FVector2D>& Entry : Layout)
	{
		if (Entry.Key.GetValue() < 0 || Entry.Key.GetValue() >= Instances) { return MakeError(UnwrapFailed()); }
		Generated[Entry.Key.GetValue()] = FVector2f(float(Entry.Value.X), float(1.0 - Entry.Value.Y));
	}

	// The channel counts are recorded before any mesh changes, so a reset can always take the atlas channel away again.
	TArray<FString> Warnings;
	TSharedPtr<FJsonObject> Record = Load(Assembly.Root);
	if (!Record) { Record = MakeShared<FJsonObject>(); }
	const TSharedPtr<FJsonObject>* KeptBefore = nullptr;
	TSharedPtr<FJsonObject> UvBefore = Record->TryGetObjectField(TEXT("uv_before"), KeptBefore) && KeptBefore && KeptBefore->IsValid()
		? *KeptBefore : MakeShared<FJsonObject>();
	for (const FTakenMesh& Entry : Taken)
	{
		const FString Key = Entry.Mesh->GetPathName();
		if (!UvBefore->HasField(Key)) { UvBefore->SetNumberField(Key, UvChannelCount(*Entry.Mesh->GetMeshDescription(0))); }
	}
	Record->SetObjectField(TEXT("uv_before"), UvBefore);
	SaveRecord(Assembly.Root, Record, Warnings);

	for (const FTakenMesh& Entry : Taken) { WriteAtlasChannel(Entry, Generated); }

	TArray<FColor> Pixels;
	Pixels.Init(FColor(AtlasGrey, AtlasGrey, AtlasGrey, 255), Size * Size);
	TArray<uint8> Coverage;
	Coverage.SetNumZeroed(Size * Size);
	int32 Baked = 0;
	if (bBakeColours)
	{
		Baked = BakeColours(Taken, Generated, Pixels, Coverage, Size);
		DilateAtlas(Pixels, Coverage, Size, AtlasDilationPasses);
	}

	const FString Folder = ContentFolder(Assembly);
	const FString NamePart = TeskuTexture::CleanLookName(DisplayName(Assembly));
	// FColor is laid out as B, G, R, A: the atlas is already the BGRA bytes the texture takes.
	TArray<uint8> Bytes;
	Bytes.Append(reinterpret_cast<const uint8*>(Pixels.GetData()), Pixels.Num() * int32(sizeof(FColor)));
	UTexture2D* Texture = FTeskuTextureBuilder::CreateTextureFromPixels(Bytes, Size, Size, Folder, FString::Printf(TEXT("T_%s_Atlas"), *NamePart),
		ETeskuTextureRole::Color, 0, Warnings);
	UMaterialInterface* Parent = AtlasParentMaterial(Warnings);
	UMaterialInstanceConstant* Instance = Texture
		? FTeskuMaterialBuilder::BuildSlotMaterialInstance(Folder, FString::Printf(TEXT("MI_%s_Atlas"), *NamePart), Parent, Texture, nullptr, nullptr, nullptr,
			nullptr, 0.5f, FLinearColor::White, Warnings, 1.0f, 1.0f, false)
		: nullptr;
	if (!Texture || !Instance)
	{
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
	for (const FTakenMesh& Entry : Taken) { Faces += Entry.Copy.Polygons().Num(); }
	const TSharedPtr<FJsonObject> Stats = StatsOf(Assembly.Parts.Num(), Taken.Num(), Faces, Size, bBakeColours, Baked);
	Record->SetStringField(TEXT("material"), Instance->GetPathName());
	Record->SetStringField(TEXT("atlas_texture"), Texture->GetPathName());
	Record->SetObjectField(TEXT("stats"), Stats);
	SaveRecord(Assembly.Root, Record, Warnings);

	TSharedPtr<FJsonObject> Result = FTeskuJson::DeepCopy(Stats);
	Result->SetStringField(TEXT("object"), DisplayName(Assembly));
	Result->SetStringField(TEXT("material"), Instance->GetPathName());
	Result->SetStringField(TEXT("atlas_image"), Texture->GetPathName());
	Result->SetNumberField(TEXT("materials_replaced"), Replaced);
	Result->SetArrayField(TEXT("warnings"), TeskuTexture::JsonStringArray(Warnings));
	return MakeValue(Result);
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> TeskuTexture::PrepareAssemblyInTransaction(AActor* Root, int32 Size, bool bBakeColours)
{
	const TOptional<FTeskuAssembly> Assembly = Root && IsValid(Root) ? TeskuAssembly::CollectParts(Root) : TOptional<FTeskuAssembly>();
	if (!Assembly) { return MakeError(FTeskuError::Service(TEXT("The asset no longer exists."), TEXT("not_found"))); }
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Result = MakeError(FTeskuError::Internal(TEXT("The preparation did not run.")));
	{
		const FScopedTransaction Transaction(FText::FromString(FString::Printf(TEXT("Tesku: Prepare %s"), *TeskuAssembly::DisplayName(*Assembly))));
		Result = TeskuAssembly::Prepare(*Assembly, Size, bBakeColours);
	}
	FTeskuTextureState::Get().OnChanged.Broadcast();
	return Result;
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> TeskuTexture::RunPrepareAssemblyJob(const TWeakObjectPtr<AActor>& Root, int32 Size, bool bBakeColours,
	FTeskuJobContext& Context)
{
	Context.Progress(TEXT("Unwrapping one atlas and baking colours..."), 0.1f);
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Result = Context.OnMain<TSharedPtr<FJsonObject>>(
		[Root, Size, bBakeColours]() { return PrepareAssemblyInTransaction(Root.Get(), Size, bBakeColours); }, 600.0);
	if (Result.HasValue())
	{
		FString Object;
		Result.GetValue()->TryGetStringField(TEXT("object"), Object);
		Context.Progress(FString::Printf(TEXT("Prepared %s."), *Object), 1.0f);
	}
	return Result;
}
