/*
 * Imports one USD package into Static Meshes on the game thread. ImportUsdz reads the package,
 * settles the target and the names, and ends early when an existing look or earlier import can be
 * placed again. Otherwise it stages the geometry in a temporary folder, merges it into an existing
 * mesh as a look, or gives it materials, moves it into place, builds it and adds collision,
 * metadata and placement. FTeskuImportContext carries the state from step to step. The loop may
 * run between steps, so a claim on the target folder keeps a second import out until the first
 * returns.
 */
#include "Import/TeskuImportPipeline.h"

#include "AssetToolsModule.h"
#include "CoreGlobals.h"
#include "Components/StaticMeshComponent.h"
#include "Editor.h"
#include "EditorAssetSubsystem.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "IAssetTools.h"
#include "Import/TeskuImportOptions.h"
#include "Import/TeskuImportResult.h"
#include "Import/TeskuTriangleCount.h"
#include "Materials/MaterialInterface.h"
#include "Misc/Guid.h"
#include "Misc/Paths.h"
#include "Misc/ScopedSlowTask.h"
#include "ObjectTools.h"
#include "PhysicalMaterials/PhysicalMaterial.h"
#include "PhysicsEngine/BodySetup.h"
#include "Settings/TeskuProjectSettings.h"
#include "Templates/Casts.h"
#include "TeskuAssetPackages.h"
#include "TeskuAssetUserData.h"
#include "TeskuImportContext.h"
#include "TeskuImportMetadata.h"
#include "TeskuImportPlacing.h"
#include "TeskuImportPostPass.h"
#include "TeskuImportReuse.h"
#include "TeskuImportRules.h"
#include "TeskuHullsAhead.h"
#include "TeskuImportSteps.h"
#include "TeskuLog.h"
#include "TeskuLooks.h"
#include "TeskuMaterialBuilder.h"
#include "TeskuParentKind.h"
#include "TeskuPhysicsBuilder.h"
#include "TeskuPreparedReads.h"
#include "TeskuSlotPixelsAhead.h"
#include "TeskuStageGeometry.h"
#include "TeskuStageImportBackend.h"
#include "TeskuUsdReader.h"
#include "UsdMemory.h"
#include "UObject/UObjectGlobals.h"

namespace Tesku::Private::TeskuImportUsdz
{
	/** The folders of the imports under way. An import waiting on its worker keeps the loop running, so a
	 *  command served meanwhile may import again; into the same folder it would meet the first one's half. */
	TSet<FString>& FoldersUnderWay()
	{
		static TSet<FString> Folders;
		return Folders;
	}

	// Holds the folder for as long as the object lives, so each way out of the import frees it.
	// The set keeps one entry per folder: a second claim on the same folder would be ended by
	// whichever goes first, so the caller checks the set before claiming. Copying is forbidden for
	// the same reason.
	struct FFolderClaim
	{
		explicit FFolderClaim(const FString& InFolder) : Folder(InFolder) { FoldersUnderWay().Add(Folder); }
		~FFolderClaim() { FoldersUnderWay().Remove(Folder); }
		FFolderClaim(const FFolderClaim&) = delete;
		FFolderClaim& operator=(const FFolderClaim&) = delete;
		FString Folder;
	};

	/** The stage the read opened, kept for the geometry step, which would otherwise open the file again. */
	struct FReadStage
	{
		// Stays null when the package was read ahead of the import; the geometry step is then
		// handed no stage.
		pxr::UsdStageRefPtr Stage;
		/** Let go inside a USD allocator scope, as every USD object is. */
		void Release()
		{
			FScopedUsdAllocs Allocs;
			Stage = pxr::UsdStageRefPtr();
		}
		// Covers the returns before the geometry step. After an explicit Release the pointer is
		// already null and this changes nothing.
		~FReadStage() { Release(); }
	};

	// Visits just the actors placed from FirstActor on: if the result held two paths before
	// placing, it starts at the third. Does nothing when the mesh has no record or the record has
	// no look of that name.
	void ApplyLookToPlacedActors(const FTeskuImportResult& Result, int32 FirstActor, UStaticMesh* Mesh, const FString& LookName)
	{
		UTeskuAssetUserData* Record = Mesh ? Mesh->GetAssetUserData<UTeskuAssetUserData>() : nullptr;
		const FTeskuLook* Look = Record ? Record->FindLook(LookName) : nullptr;
		if (!Look) { return; }
		for (int32 Index = FirstActor; Index < Result.ActorPaths.Num(); ++Index)
		{
			AActor* Actor = Cast<AActor>(StaticFindObject(AActor::StaticClass(), nullptr, *Result.ActorPaths[Index]));
			UStaticMeshComponent* Component = Actor ? Actor->FindComponentByClass<UStaticMeshComponent>() : nullptr;
			// Actors that show another mesh are left alone, as the look's record belongs to this
			// one.
			if (!Component || Component->GetStaticMesh() != Mesh) { continue; }
			Component->Modify();
			UTeskuLooksLibrary::ApplyLook(Component, *Record, Look);
		}
	}

	/** Slots still holding a staging material are cleared: the folder is about to go. */
	void ClearStagingMaterials(UStaticMesh* Mesh, const FString& StagingFolder, TArray<FString>& Warnings)
	{
		TArray<FStaticMaterial> Slots = Mesh->GetStaticMaterials();
		TArray<FString> Cleared;
		for (FStaticMaterial& Slot : Slots)
		{
			// The "/" ends the folder name, so a sibling folder whose name merely starts the same
			// does not match.
			if (Slot.MaterialInterface && Slot.MaterialInterface->GetPathName().StartsWith(StagingFolder + TEXT("/"), ESearchCase::IgnoreCase))
			{
				Cleared.Add(Slot.MaterialSlotName.ToString());
				Slot.MaterialInterface = nullptr;
			}
		}
		// Returns without touching the mesh when no slot changed, so it is neither modified nor
		// warned about.
		if (Cleared.IsEmpty()) { return; }
		Mesh->Modify();
		Mesh->SetStaticMaterials(Slots);
		Warnings.Add(FString::Printf(TEXT("Material slot(s) %s of %s had only a temporary material of the import; they were left empty."),
			*FString::Join(Cleared, TEXT(", ")), *Mesh->GetName()));
	}

	void DeleteStagingFolder(UEditorAssetSubsystem& Assets, const FString& StagingFolder, TArray<FString>& Warnings)
	{
		// A folder that is already gone counts as deleted. A failed deletion is a warning, since
		// the import itself is not affected.
		if (Assets.DoesDirectoryExist(StagingFolder) && !Assets.DeleteDirectory(StagingFolder))
		{
			Warnings.Add(FString::Printf(TEXT("Could not delete the staging folder %s."), *StagingFolder));
		}
	}

	void LogWarnings(const FTeskuImportContext& Context)
	{
		for (const FString& Warning : Context.Result.Warnings) { UE_LOG(LogTesku, Warning, TEXT("Import %s: %s"), *Context.Name, *Warning); }
	}

	// Picks a step from the largest side in centimetres: below 100 gives 64, below 400 gives 128,
	// anything from there 256. A box of 60 x 50 x 80 at scale 2 has a largest side of 160 and gets
	// 128. The scale's sign is dropped so that a mirrored mesh keeps a positive size, and an
	// invalid box counts as 0 and gets 64.
	int32 LightmapResolutionFor(const FBox& Box, const FVector& Scale = FVector::OneVector)
	{
		const double Largest = Box.IsValid ? (Box.GetSize() * Scale.GetAbs()).GetMax() : 0.0;
		return Largest < 100.0 ? 64 : Largest < 400.0 ? 128 : 256;
	}

	void SetLightmapResolution(UStaticMesh* Mesh, int32 Resolution, bool bGenerateLightmapUVs)
	{
		for (FStaticMeshSourceModel& Model : Mesh->GetSourceModels()) { Model.BuildSettings.MinLightmapResolution = Resolution; }
		if (bGenerateLightmapUVs)
		{
			// Channel 1 is the one BuildMesh has the lightmap UVs generated into; the two must
			// stay the same. Without generated UVs the mesh keeps its own lightmap channel and
			// resolution.
			Mesh->SetLightMapCoordinateIndex(1);
			Mesh->SetLightMapResolution(Resolution);
		}
	}

	/** BeforeBuild runs once the mesh's geometry is final and read here, just before the mesh is built. */
	void BuildMesh(UStaticMesh* Mesh, bool bKeptParts, const UTeskuProjectSettings& Settings, FTeskuImportResult& Result, TFunctionRef<void()> BeforeBuild)
	{
		const int32 Triangles = CountTriangles(Mesh);
		// Comes before the bounds are read and before BeforeBuild, because it may move the
		// geometry. Kept parts are not recentred.
		if (!bKeptParts) { FTeskuPhysicsBuilder::CentrePivotUnderMesh(Mesh, Result.Warnings); }
		const int32 Threshold = Settings.NaniteTriangleThreshold;
		// A threshold of 0 or less switches Nanite off. With a threshold of 10000, a mesh of 12000
		// triangles and 3 slots gets it, while the same mesh with 65 slots does not.
		Mesh->NaniteSettings.bEnabled = Threshold > 0 && Triangles >= Threshold && Mesh->GetStaticMaterials().Num() <= 64;
		Result.bNanite = Mesh->NaniteSettings.bEnabled;
		for (FStaticMeshSourceModel& Model : Mesh->GetSourceModels())
		{
			// The package's own normals and tangents are kept.
			Model.BuildSettings.bRecomputeNormals = false;
			Model.BuildSettings.bRecomputeTangents = false;
			Model.BuildSettings.bGenerateLightmapUVs = Settings.bGenerateLightmapUVs;
			Model.BuildSettings.SrcLightmapIndex = 0;
			Model.BuildSettings.DstLightmapIndex = 1;
		}
		// The size is the built one: the geometry may have been scaled or moved since the mesh was last built.
		// The built size does not depend on the lightmap settings: they are set from the description's size and
		// the change notice builds the mesh once. Only when the built size falls in another step (a point no face
		// uses) are they set again and the mesh built again.
		Tesku::Import::PassBetweenSteps();
		// The description's bounds are unscaled but the built bounds include the build scale, so
		// it is applied here to make the two sizes comparable.
		const FVector Scale = Mesh->GetNumSourceModels() > 0 ? Mesh->GetSourceModel(0).BuildSettings.BuildScale3D : FVector::OneVector;
		const int32 Expected = LightmapResolutionFor(FTeskuStageGeometry::DescriptionBounds(Mesh), Scale);
		SetLightmapResolution(Mesh, Expected, Settings.bGenerateLightmapUVs);
		BeforeBuild();
		// Starts the build, so the settings above have to be in place by now.
		Mesh->PostEditChange();
		Tesku::Import::WaitForMeshBuild(Mesh);
		// The wait above keeps the loop running until the built bounds exist; reading them earlier
		// would block on the build.
		const int32 Built = LightmapResolutionFor(Mesh->GetBoundingBox());
		// For example, a stray point stretches the description to 120 (step 128) while the built
		// mesh measures 95 (step 64): the settings are written again and the mesh is built a
		// second time.
		if (Built != Expected)
		{
			SetLightmapResolution(Mesh, Built, Settings.bGenerateLightmapUVs);
			Mesh->PostEditChange();
		}
	}
}

TValueOrError<FTeskuImportResult, FTeskuError> FTeskuImportPipeline::ImportUsdz(const FString& PackagePath, const FTeskuImportOptions& Options)
{
	using namespace Tesku::Private::TeskuImportUsdz;
	check(IsInGameThread());
	if (!GEditor) { return MakeError(FTeskuError::Internal(TEXT("Importing needs the editor."))); }
	UEditorAssetSubsystem* Assets = UEditorAssetSubsystem::Get();
	if (!Assets) { return MakeError(FTeskuError::Internal(TEXT("The editor asset subsystem is unavailable."))); }
	// The root may come from an agent's parameters: it must name a writable folder before anything is made.
	{
		TValueOrError<void, FTeskuError> Root = FTeskuImportRules::CheckImportRoot(ImportRoot(Options));
		if (Root.HasError()) { return MakeError(Root.StealError()); }
	}

	const UTeskuProjectSettings& Settings = UTeskuProjectSettings::Get();
	FTeskuImportContext Context;
	Context.Opts = Options;
	Context.PackagePath = PackagePath;
	FTeskuImportResult& Result = Context.Result;
	// The frames of the full route add up to these 11: 1 for reading, 3 for geometry, 2 for
	// materials, 1 each for moving, building, physics and metadata, and 0.5 each for saving and
	// placing. A change to one of them has to be matched here.
	FScopedSlowTask Task(11.0f, FText::Format(NSLOCTEXT("TeskuImport", "Importing", "Importing {0}"), FText::FromString(FPaths::GetCleanFilename(PackagePath))));
	Task.MakeDialogDelayed(1.0f, false, false);

	Task.EnterProgressFrame(1.0f, NSLOCTEXT("TeskuImport", "Reading", "Reading the USD package"));
	FReadStage ReadStage;
	// A read made ahead is taken over instead of reading the file again. It brings no open stage
	// with it, so ReadStage stays empty on this route.
	if (TOptional<FTeskuUsdAssetInfo> Prepared = TeskuPreparedReads::Take(PackagePath)) { Context.Info = MoveTemp(*Prepared); }
	else
	{
		TValueOrError<FTeskuUsdAssetInfo, FTeskuError> Read = FTeskuUsdReader::ReadUsdPackage(PackagePath, true, &ReadStage.Stage);
		if (Read.HasError()) { return MakeError(Read.StealError()); }
		Context.Info = Read.StealValue();
	}
	// A reference into the context and not a copy, so Context.Info must stay as it is until the
	// import ends.
	const FTeskuUsdAssetInfo& Info = Context.Info;

	{
		// Goes before the names are resolved, since the target's record may fill in option fields.
		TValueOrError<void, FTeskuError> Target = FTeskuImportRules::ResolveReimportTarget(Context);
		if (Target.HasError()) { return MakeError(Target.StealError()); }
	}
	FTeskuImportRules::ResolveNames(Context);
	// Checked here because the folder is known only once the names are resolved. No loop pass lies
	// between this check and the claim, so no other import can slip in between.
	if (FoldersUnderWay().Contains(Context.Folder))
	{
		return MakeError(FTeskuError::Busy(FString::Printf(TEXT("%s is being imported into %s; try again when that import ends."),
			*FPaths::GetCleanFilename(PackagePath), *Context.Folder)));
	}
	const FFolderClaim Claim(Context.Folder);
	Result.DisplayName = Context.DisplayNameText;
	Result.PackageFolder = Context.Folder;
	Result.SimReadyLevel = Info.SimReadyLevel;
	Result.bMinted = Info.IsMinted();
	// Copied after the re-import target was resolved, so the placing options include what its
	// record filled in.
	Context.PlaceOpts = Context.Opts;
	if (Context.PlaceOpts.OutlinerFolder.IsEmpty()) { Context.PlaceOpts.OutlinerFolder = TEXT("Tesku/") + Context.ProjectFolder; }

	// The look is already part of an existing mesh, so nothing is built: the mesh is placed and
	// the look put on the new actors. A re-import goes on instead, to refresh the look from the
	// package.
	if (Context.LookHolder && !Context.Opts.bReimportExisting)
	{
		Task.EnterProgressFrame(9.0f, NSLOCTEXT("TeskuImport", "ReusingLook", "Reusing the imported look"));
		FTeskuImportReuse::DescribeMeshInResult(Context.LookHolder, Result);
		Result.DisplayName = Context.DisplayNameText;
		Result.bReusedExisting = true;
		Result.bAddedAsLook = true;
		Result.Look = Context.LookName;
		Result.AssetPaths.Add(Context.LookHolder->GetPathName());
		// Taken before placing, so the look is applied to the actors of this import alone.
		const int32 FirstActor = Result.ActorPaths.Num();
		FTeskuImportPlacing::PlaceSingleMesh(Context.LookHolder, Context);
		ApplyLookToPlacedActors(Result, FirstActor, Context.LookHolder, Result.Look);
		return MakeValue(MoveTemp(Result));
	}

	const TArray<FTeskuImportedMesh> Reused = FTeskuImportRules::FindReusable(Context);
	if (Reused.Num() > 0)
	{
		Task.EnterProgressFrame(9.0f, NSLOCTEXT("TeskuImport", "Reusing", "Reusing the imported asset"));
		FTeskuImportReuse::DescribeMeshInResult(Reused[0].Mesh, Result);
		// A name on the first mesh marks an entity or parts import; a single mesh has none.
		const bool bEntities = !Reused[0].Name.IsEmpty();
		if (Result.DisplayName.IsEmpty() || bEntities) { Result.DisplayName = Context.DisplayNameText; }
		Result.bReusedExisting = true;
		if (!bEntities)
		{
			Result.AssetPaths.Add(Reused[0].Mesh->GetPathName());
			FTeskuImportPlacing::PlaceSingleMesh(Reused[0].Mesh, Context);
			return MakeValue(MoveTemp(Result));
		}
		for (const FTeskuImportedMesh& Entry : Reused)
		{
			FTeskuImportEntity Row;
			Row.Name = Entry.Name;
			Row.AssetPath = Entry.Mesh->GetPathName();
			// Centimetres to metres: an offset of 250 becomes 2.5.
			Row.LocationM = Entry.Transform.GetTranslation() * 0.01;
			Result.Entities.Add(Row);
			Result.AssetPaths.Add(Entry.Mesh->GetPathName());
		}
		// The entities of an assembly are placed as separate things. Kept parts together make up
		// one asset, so their figures are summed in the result before they are placed.
		if (FTeskuImportRules::IsAssemblyPackage(Context)) { FTeskuImportPlacing::PlaceEntities(Reused, Context); }
		else
		{
			FTeskuImportReuse::SumEntityMeshes(Result, Reused);
			FTeskuImportPlacing::PlaceKeptParts(Reused, Context);
		}
		return MakeValue(MoveTemp(Result));
	}

	Task.EnterProgressFrame(3.0f, NSLOCTEXT("TeskuImport", "Geometry", "Importing geometry"));
	// The textures' pixels do not depend on the geometry: a worker makes them while it is read.
	const TUniquePtr<FTeskuSlotPixelsAhead> Ahead = FTeskuSlotPixelsAhead::Start(Info, Settings.bPackOrm);
	// The new GUID gives each import a staging folder of its own, so leftovers of an earlier one
	// cannot clash with its names.
	Context.StagingFolder = FString::Printf(TEXT("%s/_Staging/%s"), *Context.Root, *FGuid::NewGuid().ToString(EGuidFormats::Digits));
	{
		TValueOrError<TArray<FTeskuStagedMesh>, FTeskuError> Staged =
			FTeskuStageImportBackend::Import(PackagePath, Info, Context.StagingFolder, Context.MeshName, Result.Warnings, Context.Opts.bKeepParts, ReadStage.Stage);
		// Released on success and on failure alike, as soon as the geometry step no longer needs
		// the stage, so that it is not held through the long steps that follow.
		ReadStage.Release();
		if (Staged.HasError())
		{
			Assets->DeleteDirectory(Context.StagingFolder);
			return MakeError(Staged.StealError());
		}
		Context.Staged = Staged.StealValue();
	}
	if (Context.Staged.IsEmpty())
	{
		Assets->DeleteDirectory(Context.StagingFolder);
		return MakeError(FTeskuError::Service(TEXT("The package holds no mesh to import."), TEXT("usd_no_mesh")));
	}
	// One unnamed mesh is a plain import. Several meshes, or a single one with a name, are handled
	// as entities, and the first mesh's flag decides for all whether they are kept parts.
	Context.bEntityMode = Context.Staged.Num() > 1 || !Context.Staged[0].Name.IsEmpty();
	Context.bKeptPartsMode = Context.bEntityMode && Context.Staged[0].bKeptPart;

	if (!FTeskuImportRules::IsAssemblyPackage(Context) && Info.MeshCount > 1 && Assets->DoesDirectoryExist(Context.Folder))
	{
		int32 Leftover = 0;
		for (const FString& Path : Assets->ListAssets(Context.Folder, false, false))
		{
			UStaticMesh* Old = Cast<UStaticMesh>(Assets->LoadAsset(Path));
			// Counts meshes that carry an entity tag but no part tag. They are reported and never
			// deleted here, as a level may still use them.
			if (Old && !Assets->GetMetadataTag(Old, TEXT("TeskuEntity")).IsEmpty() && Assets->GetMetadataTag(Old, TEXT("TeskuPart")).IsEmpty()) { ++Leftover; }
		}
		if (Leftover > 0)
		{
			Result.Warnings.Add(FString::Printf(
				TEXT("%d meshes of an earlier import of this asset (made before 0.1.7, its parts left unplaced) remain in %s. They are not used any more and can be deleted."),
				Leftover, *Context.Folder));
		}
	}

	if (!Context.bEntityMode)
	{
		// Set here only for a re-import, because the other case returned above. A new import may
		// instead look for a mesh of the same shape, if both its options and the project settings
		// allow merging.
		UStaticMesh* Target = Context.LookHolder;
		FString Reason;
		if (!Target && !Context.Opts.bReimportExisting && Context.Opts.bMergeAsLook && Settings.bMergeRetexturesIntoLooks)
		{
			Target = FTeskuImportReuse::FindSameShapeMesh(Context.Staged[0].Mesh, Context.Opts.AssetId, Reason);
		}
		if (!Target && !Reason.IsEmpty()) { UE_LOG(LogTesku, Verbose, TEXT("Import %s: not a look of an existing mesh: %s"), *Context.Name, *Reason); }
		if (Target)
		{
			Task.EnterProgressFrame(6.0f, NSLOCTEXT("TeskuImport", "Look", "Adding it as a look"));
			const TOptional<FTeskuError> Error = FTeskuImportPostPass::MergeRetextureAsLook(Target, Context.Staged[0].Mesh, Info, Context.Opts, PackagePath,
				Context.DisplayNameText, Context.ProjectFolder, Settings, Result, Ahead.Get());
			// The staged mesh and its folder are removed before the error is looked at, so a
			// failed merge leaves no staging assets behind either.
			ObjectTools::ForceDeleteObjects({Context.Staged[0].Mesh}, false);
			DeleteStagingFolder(*Assets, Context.StagingFolder, Result.Warnings);
			if (Error.IsSet()) { return MakeError(Error.GetValue()); }
			const int32 FirstActor = Result.ActorPaths.Num();
			FTeskuImportPlacing::PlaceSingleMesh(Target, Context);
			ApplyLookToPlacedActors(Result, FirstActor, Target, Result.Look);
			LogWarnings(Context);
			UE_LOG(LogTesku, Log, TEXT("Imported %s as look \"%s\" of %s"), *FPaths::GetCleanFilename(PackagePath), *Result.Look, *Target->GetPathName());
			return MakeValue(MoveTemp(Result));
		}
	}

	Tesku::Import::PassBetweenSteps();
	Task.EnterProgressFrame(2.0f, NSLOCTEXT("TeskuImport", "Materials", "Building materials"));
	// Without a parent material the next step still names the slots, but builds no materials.
	UMaterialInterface* Parent = FTeskuMaterialBuilder::ResolveParentMaterial(ETeskuParentKind::Base, Result.Warnings);
	{
		TArray<UStaticMesh*> StagedMeshes;
		for (const FTeskuStagedMesh& Staged : Context.Staged) { StagedMeshes.Add(Staged.Mesh); }
		// Materials and textures are made directly in the final folder, so only the meshes have to
		// be moved afterwards. The slots are filled while the meshes are still staged, before one
		// of them is copied over an existing mesh.
		TValueOrError<void, FTeskuError> Assigned = FTeskuImportSlotMaterials::AssignSlotMaterials(StagedMeshes, Info, Context.bEntityMode, Context.Folder,
			Context.Name, Parent, Settings, Context.MaterialCache, Result, Context.SaveList, Ahead.Get());
		if (Assigned.HasError())
		{
			Assets->DeleteDirectory(Context.StagingFolder);
			return MakeError(Assigned.StealError());
		}
	}

	Task.EnterProgressFrame(1.0f, NSLOCTEXT("TeskuImport", "Moving", "Moving into place"));
	IAssetTools& AssetTools = FAssetToolsModule::GetModule();
	// Set when a mesh is stuck in the staging folder. The folder is then kept, since deleting it
	// would delete that mesh as well.
	bool bMoveFailed = false;
	for (const FTeskuStagedMesh& Staged : Context.Staged)
	{
		FString FinalName = Context.MeshName;
		if (Context.bEntityMode)
		{
			const FString Wanted = FString::Printf(TEXT("%s_%s"), *Context.MeshName, *SanitizeAssetName(Staged.Name));
			FinalName = Wanted;
			// Two entities called "Wheel" under the mesh name "Car" become Car_Wheel and
			// Car_Wheel_2, a third Car_Wheel_3. Names used in this import are counted here, not
			// those already in the folder.
			for (int32 Counter = 2; Context.UsedNames.Contains(FinalName); ++Counter) { FinalName = FString::Printf(TEXT("%s_%d"), *Wanted, Counter); }
		}
		Context.UsedNames.Add(FinalName);
		UStaticMesh* Final = Staged.Mesh;
		if (UStaticMesh* Replaced = FTeskuImportRules::ReplacedMeshFor(Context, FinalName))
		{
			// The existing asset takes over the new geometry, so levels that refer to it keep
			// their mesh. The staged copy is then surplus and is noted for deletion.
			FTeskuImportReuse::ReimportInPlace(Replaced, Staged.Mesh, Result.Warnings);
			Context.ReplacedStaged.Add(Staged.Mesh);
			Final = Replaced;
			Result.bUpdatedInPlace = true;
		}
		else
		{
			const FString Expected = FTeskuAssetPackages::MakeObjectPath(Context.Folder, FinalName);
			const bool bRenamed = AssetTools.RenameAssets({FAssetRenameData(Staged.Mesh, Context.Folder, FinalName)});
			// The path is compared as well as the return value, because the rename could end at
			// another name.
			if (!bRenamed || !Staged.Mesh->GetPathName().Equals(Expected, ESearchCase::IgnoreCase))
			{
				Result.Warnings.Add(FString::Printf(TEXT("Could not move the mesh to %s; it stays at %s."), *Expected, *Staged.Mesh->GetPathName()));
				bMoveFailed = bMoveFailed || Staged.Mesh->GetPathName().StartsWith(Context.StagingFolder + TEXT("/"), ESearchCase::IgnoreCase);
			}
		}
		Context.SaveList.AddUnique(Final);
		FTeskuImportedMesh Entry;
		Entry.Mesh = Final;
		Entry.Name = Staged.Name;
		Entry.Transform = Staged.Transform;
		Context.Imported.Add(Entry);
	}
	// The re-import was aimed at one mesh, but none of the entities took its place, so the user is
	// told that it did not change.
	if (Context.Opts.bReimportExisting && Context.ReimportMesh && Context.bEntityMode
		&& !Context.Imported.ContainsByPredicate([&Context](const FTeskuImportedMesh& Entry) { return Entry.Mesh == Context.ReimportMesh; }))
	{
		Result.Warnings.Add(FString::Printf(TEXT("The package now holds %d entities; %s was left as it was and the entity meshes were imported next to it."),
			Context.Imported.Num(), *Context.ReimportMesh->GetName()));
	}
	if (!bMoveFailed)
	{
		// Skipped after a failed move, because the folder and the materials in it then stay.
		for (const FTeskuImportedMesh& Entry : Context.Imported) { ClearStagingMaterials(Entry.Mesh, Context.StagingFolder, Result.Warnings); }
	}
	// Deleted before the folder, after the in-place updates have taken what they need from these
	// meshes.
	if (Context.ReplacedStaged.Num() > 0) { ObjectTools::ForceDeleteObjects(Context.ReplacedStaged, false); }
	if (!bMoveFailed) { DeleteStagingFolder(*Assets, Context.StagingFolder, Result.Warnings); }

	Tesku::Import::PassBetweenSteps();
	Task.EnterProgressFrame(1.0f, NSLOCTEXT("TeskuImport", "Building", "Building the mesh"));
	// A large mesh's hulls and digests need only its final geometry: they are worked out beside its
	// build, which would otherwise have a core to itself. The collision step takes them.
	TArray<TUniquePtr<FTeskuHullsAhead>> HullsAhead;
	// Shared by the meshes of this import and finished in one go after all builds.
	const TSharedRef<FTeskuImportMetadata::FPendingKeys> DigestsAhead = MakeShared<FTeskuImportMetadata::FPendingKeys>();
	for (const FTeskuImportedMesh& Entry : Context.Imported)
	{
		// BuildMesh calls this once per mesh, so HullsAhead gets one entry for each, in the order
		// of Context.Imported. The collision loop relies on that to pair them by index.
		BuildMesh(Entry.Mesh, Context.bKeptPartsMode, Settings, Result, [&]() {
			HullsAhead.Add(FTeskuPhysicsBuilder::StartHullsAhead(Entry.Mesh, Info, Settings.CollisionMode));
			// The description is read in place after this only once the digests have let go of it.
			if (!GUndo) { FTeskuImportMetadata::StartDigestsOnWorkers(Entry.Mesh, *DigestsAhead); }
		});
	}

	Tesku::Import::PassBetweenSteps();
	Task.EnterProgressFrame(1.0f, NSLOCTEXT("TeskuImport", "Physics", "Building collision and physics"));
	// A surface mapping that already names a physical material wins. One is made for the asset
	// only when there is none and the settings allow it.
	UPhysicalMaterial* PM = FTeskuPhysicsBuilder::ResolveSurfaceMapping(Info).PhysicalMaterial;
	// Kept apart from PM so that the mass step can tell a material made by this import from a
	// shared one, which it is not handed.
	UPhysicalMaterial* MadePM = nullptr;
	if (!PM && Settings.bCreatePhysicalMaterials)
	{
		MadePM = FTeskuPhysicsBuilder::BuildAssetPhysicalMaterial(Context.Folder, TEXT("PM_") + Context.Name, Info, Settings.HollowDensityFactor, Result.Warnings);
		PM = MadePM;
		if (MadePM) { Context.SaveList.AddUnique(MadePM); }
	}
	Context.PM = PM;
	// The digests share the descriptions until they end: the collision step reads them in place.
	FTeskuImportMetadata::FinishDigests(*DigestsAhead, !GUndo);
	// The metadata step's digests read only the descriptions, which this step leaves as they are: they
	// are read in steps while the first hulls are worked out, and kept for the meshes' revisions.
	TSharedPtr<FTeskuImportMetadata::FPendingKeys> PendingKeys;
	// Handed to the collision step of each mesh, but the first call starts the digests of all
	// meshes and later calls return at once. If no call comes, PendingKeys stays null and there is
	// nothing to finish after the loop.
	auto MakeDigests = [&Context, &PendingKeys]() {
		if (PendingKeys) { return; }
		PendingKeys = FTeskuImportMetadata::StartDigests(Context.Imported, !GUndo);
	};
	for (int32 Index = 0; Index < Context.Imported.Num(); ++Index)
	{
		const FTeskuImportedMesh& Entry = Context.Imported[Index];
		FTeskuPhysicsBuilder::BuildCollisionFromPackage(Entry.Mesh, Info, Settings.CollisionMode, Result.Warnings, MakeDigests,
			HullsAhead.IsValidIndex(Index) ? HullsAhead[Index].Get() : nullptr);
		// A job not taken is let go of at once.
		if (HullsAhead.IsValidIndex(Index)) { HullsAhead[Index].Reset(); }
		if (UBodySetup* Body = Entry.Mesh->GetBodySetup())
		{
			// With a material, the body gets it and its physics meshes are made again. Without
			// one, an updated mesh loses a material only if that lies in this asset's folder; one
			// assigned from elsewhere in the project is kept.
			if (PM)
			{
				Body->Modify();
				Body->PhysMaterial = PM;
				Body->CreatePhysicsMeshes();
			}
			else if (Result.bUpdatedInPlace && Body->PhysMaterial
				&& Body->PhysMaterial->GetPathName().StartsWith(Context.Folder + TEXT("/"), ESearchCase::IgnoreCase))
			{
				// It belonged to the import this one replaces.
				Body->Modify();
				Body->PhysMaterial = nullptr;
				Body->CreatePhysicsMeshes();
			}
		}
		// Follows the collision and the physical material, since the mass is worked out from the
		// finished body.
		FTeskuPhysicsBuilder::ApplyMassFromCollision(Entry.Mesh, Info, Result.Warnings, MadePM);
	}
	// The digests must have ended before the metadata is written, as that step uses them.
	if (PendingKeys) { FTeskuImportMetadata::FinishDigests(*PendingKeys, !GUndo); }

	Tesku::Import::PassBetweenSteps();
	Task.EnterProgressFrame(1.0f, NSLOCTEXT("TeskuImport", "Metadata", "Writing metadata"));
	FTeskuImportMetadata::WriteMetadata(Context);

	// At least one mesh exists here: an empty package returned after the geometry step, and each
	// staged mesh added one entry.
	UStaticMesh* First = Context.Imported[0].Mesh;
	FTeskuImportReuse::DescribeMeshInResult(First, Result);
	Result.DisplayName = Context.DisplayNameText;
	Result.bNanite = First->IsNaniteEnabled();
	// The description above covers the first mesh alone, so for kept parts the figures are
	// replaced by those of all parts together.
	if (Context.bKeptPartsMode) { FTeskuImportReuse::SumEntityMeshes(Result, Context.Imported); }
	// Left out for an assembly, where the result holds the size of the first entity and not of the
	// whole package.
	if (!Context.bEntityMode || Context.bKeptPartsMode) { FTeskuImportReuse::CheckEnrichmentSize(Result.DimensionsM, Info.Enrichment.DimensionsM, Result.Warnings); }

	if (Context.Opts.bSave)
	{
		Tesku::Import::PassBetweenSteps();
		Task.EnterProgressFrame(0.5f, NSLOCTEXT("TeskuImport", "Saving", "Saving assets"));
		// Saving comes after the metadata so that the files include it, and before placing so that
		// the level refers to saved assets. A failure is a warning: the assets exist and can be
		// saved later.
		if (!Assets->SaveLoadedAssets(Context.SaveList, false)) { Result.Warnings.Add(TEXT("Some imported assets could not be saved; they are left dirty.")); }
	}

	Task.EnterProgressFrame(0.5f, NSLOCTEXT("TeskuImport", "Spawning", "Placing in the level"));
	if (Context.bEntityMode)
	{
		if (Context.bKeptPartsMode) { FTeskuImportPlacing::PlaceKeptParts(Context.Imported, Context); }
		else { FTeskuImportPlacing::PlaceEntities(Context.Imported, Context); }
	}
	else
	{
		FTeskuImportPlacing::PlaceSingleMesh(First, Context);
	}

	LogWarnings(Context);
	UE_LOG(LogTesku, Log, TEXT("Imported %s -> %s (%d mesh(es), %d triangles, nanite %s, %d slots%s)"), *FPaths::GetCleanFilename(PackagePath), *Result.AssetPath,
		Context.Imported.Num(), Result.Triangles, Result.bNanite ? TEXT("on") : TEXT("off"), Result.MaterialPaths.Num(),
		Result.bUpdatedInPlace ? TEXT(", updated in place") : TEXT(""));
	return MakeValue(MoveTemp(Result));
}
