/*
 * Import checks for the editor and its world, then ImportInWorld does the work: it opens or takes
 * over the stage, picks a root, edits kinds in the session layer, measures the prims, runs the
 * importer and fits the meshes to the measured boxes. The kind edits and the collapse flag have to
 * be settled before RunImporter, because they can change how many meshes come back. The result
 * then branches into entity meshes, one baked mesh, kept parts or one merged mesh. A bounds
 * mismatch or an unusual kind only adds a warning, while a missing file, stage, root or mesh, or a
 * cancelled job, ends in an error.
 */
#include "TeskuStageImportBackend.h"

#include "CoreGlobals.h"
#include "Engine/StaticMesh.h"
#include "Templates/Casts.h"
#include "UObject/UObjectGlobals.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "HAL/IConsoleManager.h"
#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "Dom/JsonObject.h"
#include "Jobs/TeskuJobContext.h"
#include "Jobs/TeskuJobWait.h"
#include "Misc/ITransaction.h"
#include "Misc/Paths.h"
#include "TeskuImportSteps.h"
#include "TeskuLog.h"
#include "TeskuStageGeometry.h"
#include "UObject/Package.h"
#include "UnrealUSDWrapper.h"
#include "USDStageImportContext.h"
#include "USDStageImportOptions.h"
#include "USDStageImporter.h"
#include "USDTypesConversion.h"
#include "UsdMemory.h"
#include "pxr/usd/usd/modelAPI.h"
#include "pxr/usd/usdGeom/xformable.h"

namespace Tesku::Private::StageImportBackend
{
	// These are the same two kinds that RunImporter passes in KindsToCollapse. A root kind that is
	// neither one of them, nor empty, nor an assembly or group gets a warning in ImportInWorld.
	bool IsComponentKind(const FString& Kind)
	{
		return Kind.Equals(TEXT("component"), ESearchCase::IgnoreCase) || Kind.Equals(TEXT("subcomponent"), ESearchCase::IgnoreCase);
	}

	// Null entries are skipped and a single slot on a single mesh is enough. Only when no mesh has
	// a slot does ImportInWorld run the importer again with materials.
	bool AnyMeshHasSlots(const TArray<UStaticMesh*>& Meshes)
	{
		for (const UStaticMesh* Mesh : Meshes)
		{
			if (Mesh && Mesh->GetStaticMaterials().Num() > 0)
			{
				return true;
			}
		}
		return false;
	}

	// The floor of 1 cm keeps the result positive for an empty or tiny box, because the 5%
	// tolerance is taken from it: sides of 200, 50 and 0 give 200 and so allow 10 cm, while sides
	// of 0.2 give 1 and allow 0.05 cm.
	double LargestSide(const FBox& Box)
	{
		const FVector Size = Box.GetSize();
		return FMath::Max(FMath::Max(Size.X, Size.Y), FMath::Max(Size.Z, 1.0));
	}

	FString BoundsWarning(double Error)
	{
		return FString::Printf(TEXT("Imported bounds differ from the USD world bounds by %.1f cm; check the asset's orientation."), Error);
	}

	/** The root's own transform in engine space; the identity when it has none or it is not a number. */
	FTransform RootLocalTransform(const pxr::UsdStageRefPtr& Stage, const pxr::UsdPrim& Root, TArray<FString>& Warnings)
	{
		const pxr::UsdGeomXformable Xformable(Root);
		pxr::GfMatrix4d Local(1.0);
		bool bResets = false;
		// The type test comes first, so a root that cannot carry a transform never reaches the
		// matrix query.
		if (!Root.IsA<pxr::UsdGeomXformable>() || !Xformable.GetLocalTransformation(&Local, &bResets))
		{
			return FTransform::Identity;
		}
		// The stage info carries the stage's up axis and unit scale, so the matrix comes out in
		// the engine's axes and centimetres.
		const FTransform Transform = UsdToUnreal::ConvertMatrix(FUsdStageInfo(Stage), Local);
		// A NaN here would be baked into every vertex of the single mesh, so it is stopped before
		// it leaves this function.
		if (Transform.ContainsNaN())
		{
			const FString Warning = FString::Printf(TEXT("%s has a transform that is not a number; it is taken as the identity."),
				*UsdToUnreal::ConvertPath(Root.GetPath()));
			UE_LOG(LogTesku, Warning, TEXT("%s"), *Warning);
			Warnings.Add(Warning);
			return FTransform::Identity;
		}
		return Transform;
	}

	// The static is made on first use and returned by reference, so the test setter and the
	// geometry step work on the same function object. An empty one is skipped.
	TFunction<void()>& BeforeGeometryHook()
	{
		static TFunction<void()> Hook;
		return Hook;
	}

	/**
	 * Reads the stage's meshes and makes their descriptions on a job worker while the game thread
	 * keeps the loop running; the importer then only makes the assets. Inside an open undo step the
	 * loop's passes would let other edits into it: then the work is done here. Fails only when cancelled.
	 */
	TValueOrError<void, FTeskuError> TranslateGeometry(FUsdStageImportContext& Context)
	{
		const TSharedPtr<FUsdStageImportGeometry> Geometry = UUsdStageImporter::PrepareGeometry(Context);
		// Without a stage or geometry to read, the importer answers for itself, as before.
		if (!Geometry) { return MakeValue(); }
		// Job is null when the work runs inline, and the cancel test then always answers false.
		// The lambda holds the geometry by shared pointer, so it stays alive while the worker uses
		// it.
		auto Translate = [Geometry](const FTeskuJobContext* Job)
		{
			if (const TFunction<void()>& Hook = BeforeGeometryHook()) { Hook(); }
			return UUsdStageImporter::TranslateGeometry(*Geometry, [Job] { return Job && Job->IsCancelled(); });
		};
		// GUndo is set while a transaction is open. The inline result is not looked at because
		// without a job nothing can cancel the work.
		if (GUndo || !IsInGameThread())
		{
			Translate(nullptr);
		}
		else
		{
			const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Worked = FTeskuJobWait::RunAndWait(FTeskuStageImportBackend::GeometryJobKind(),
				TEXT("Reading the package's meshes"), [Translate](FTeskuJobContext& Job) -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>
				{
					// A false result is reported as a cancel. The empty JSON object below is only
					// the success value the job's signature asks for.
					if (!Translate(&Job)) { return MakeError(FTeskuError::Cancelled()); }
					return MakeValue(MakeShared<FJsonObject>());
				});
			if (Worked.HasError()) { return MakeError(Worked.GetError()); }
		}
		// Handed over only after the work succeeded; on a cancel the context stays without it and
		// RunImporter returns before it imports.
		Context.Geometry = Geometry;
		return MakeValue();
	}
}

bool FTeskuStageImportBackend::IsAssemblyOrGroupKind(const FString& Kind)
{
	return Kind.Equals(TEXT("assembly"), ESearchCase::IgnoreCase) || Kind.Equals(TEXT("group"), ESearchCase::IgnoreCase);
}

pxr::UsdPrim FTeskuStageImportBackend::FindRootPrim(const pxr::UsdStageRefPtr& Stage, const FString& DefaultPrimPath)
{
	// USD objects made and released in this scope have to go through USD's own allocator, not the
	// engine's; mixing the two corrupts the heap.
	FScopedUsdAllocs Allocs;
	if (!Stage)
	{
		return pxr::UsdPrim();
	}
	if (const pxr::UsdPrim Default = Stage->GetDefaultPrim())
	{
		return Default;
	}
	if (!DefaultPrimPath.IsEmpty())
	{
		// A path that names no prim is not an error: the search falls through to the first root
		// prim.
		if (const pxr::UsdPrim AtPath = Stage->GetPrimAtPath(pxr::SdfPath(DefaultPrimPath.ToUtf8())))
		{
			return AtPath;
		}
	}
	// GetChildren passes over inactive, undefined and abstract prims, so a class prim at the top
	// is not taken as the root. With no child left the prim is invalid, and ImportInWorld answers
	// usd_empty.
	const pxr::UsdPrimSiblingRange Children = Stage->GetPseudoRoot().GetChildren();
	return Children.empty() ? pxr::UsdPrim() : Children.front();
}

TValueOrError<TArray<UStaticMesh*>, FTeskuError> FTeskuStageImportBackend::RunImporter(const pxr::UsdStageRefPtr& Stage, UWorld* World, const FString& FullPath,
	const FString& StagingFolder, const FString& MeshName, bool bImportMaterials, bool bCollapse)
{
	using namespace Tesku::Private::StageImportBackend;
	UUsdStageImportOptions* Options = NewObject<UUsdStageImportOptions>(GetTransientPackage());
	Options->bImportActors = false;
	Options->bImportGeometry = true;
	Options->bImportSkeletalAnimations = false;
	Options->bImportLevelSequences = false;
	Options->bImportMaterials = bImportMaterials;
	// The pseudo-root selects the whole stage, so the root found by FindRootPrim does not narrow
	// what is imported.
	Options->PrimsToImport = {TEXT("/")};
	Options->KindsToCollapse = static_cast<int32>(EUsdDefaultKind::Component | EUsdDefaultKind::Subcomponent);
	// With collapsing by kind off, meshes under a component root stay separate, which is what
	// keep-parts mode needs.
	Options->bUsePrimKindsForCollapsing = bCollapse;
	// Only what the reader counts: meshes of the default and render purposes, each prim its own asset.
	Options->PurposesToLoad = static_cast<int32>(EUsdPurpose::Default | EUsdPurpose::Render);
	Options->bShareAssetsForIdenticalPrims = false;
	Options->bPrimPathFolderStructure = false;

	FUsdStageImportContext Context;
	Context.World = World;
	Context.Stage = UE::FUsdStage(Stage);
	Context.FilePath = FullPath;
	Context.PackagePath = StagingFolder.EndsWith(TEXT("/")) ? StagingFolder : StagingFolder + TEXT("/");
	Context.ObjectName = MeshName;
	Context.ImportOptions = Options;
	Context.bIsAutomated = true;
	Context.ImportObjectFlags = RF_Public | RF_Standalone | RF_Transactional;
	{
		// This stands before the console variable is touched, so the early return on a cancel
		// leaves no setting to restore.
		TValueOrError<void, FTeskuError> Translated = TranslateGeometry(Context);
		if (Translated.HasError()) { return MakeError(Translated.StealError()); }
	}
	// Collision on for this run only; the user's setting comes back afterwards.
	IConsoleVariable* Collision = IConsoleManager::Get().FindConsoleVariable(TEXT("USD.EnableCollision"));
	// Read before the value is overwritten. When the variable is not registered, both the change
	// and the restore are skipped.
	const bool bCollisionBefore = Collision && Collision->GetBool();
	if (Collision)
	{
		Collision->Set(TEXT("1"), ECVF_SetByCode);
	}
	NewObject<UUsdStageImporter>(GetTransientPackage())->ImportFromFile(Context);
	if (Collision)
	{
		Collision->Set(bCollisionBefore ? TEXT("1") : TEXT("0"), ECVF_SetByCode);
	}
	// Only the assets are wanted, so an actor the importer left in the world is destroyed and the
	// context's pointer to it cleared.
	if (Context.SceneActor)
	{
		if (UWorld* ActorWorld = Context.SceneActor->GetWorld())
		{
			ActorWorld->DestroyActor(Context.SceneActor, false, true);
		}
		Context.SceneActor = nullptr;
	}
	TArray<UStaticMesh*> Meshes;
	// The list can hold other asset classes; the cast drops those and keeps the order of the
	// meshes.
	for (UObject* Asset : Context.ImportedAssets)
	{
		if (UStaticMesh* Mesh = Cast<UStaticMesh>(Asset))
		{
			Meshes.Add(Mesh);
		}
	}
	return MakeValue(MoveTemp(Meshes));
}

// The hook stays set for every later import in the process until it is replaced; an empty function
// turns it off.
void FTeskuStageImportBackend::SetBeforeGeometryForTesting(TFunction<void()> Hook)
{
	Tesku::Private::StageImportBackend::BeforeGeometryHook() = MoveTemp(Hook);
}

TValueOrError<TArray<FTeskuStagedMesh>, FTeskuError> FTeskuStageImportBackend::Import(const FString& PackageFile, const FTeskuUsdAssetInfo& Info,
	const FString& StagingFolder, const FString& MeshName, TArray<FString>& Warnings, bool bKeepParts, const pxr::UsdStageRefPtr& ReadStage)
{
	check(IsInGameThread());
	if (!GEditor)
	{
		return MakeError(FTeskuError::Internal(TEXT("The USD import needs the editor.")));
	}
	UWorld* World = GEditor->GetEditorWorldContext().World();
	if (!World)
	{
		return MakeError(FTeskuError::Internal(TEXT("No editor world to import into.")));
	}
	return ImportInWorld(World, PackageFile, Info.DefaultPrimPath, Info.RootKind, StagingFolder, MeshName, Warnings, bKeepParts, ReadStage);
}

TValueOrError<TArray<FTeskuStagedMesh>, FTeskuError> FTeskuStageImportBackend::ImportInWorld(UWorld* World, const FString& PackageFile,
	const FString& DefaultPrimPath, const FString& RootKind, const FString& StagingFolder, const FString& MeshName, TArray<FString>& Warnings,
	bool bKeepParts, const pxr::UsdStageRefPtr& ReadStage)
{
	using namespace Tesku::Private::StageImportBackend;
	check(IsInGameThread());
	if (PackageFile.IsEmpty() || !FPaths::FileExists(PackageFile))
	{
		return MakeError(FTeskuError::InvalidParams(FString::Printf(TEXT("USD package not found: %s"), *PackageFile)));
	}
	// The absolute, normalized path is for USD and the importer; the error messages keep the
	// caller's spelling.
	FString Full = FPaths::ConvertRelativePathToFull(PackageFile);
	FPaths::NormalizeFilename(Full);
	const FString FileName = FPaths::GetCleanFilename(PackageFile);

	FScopedUsdAllocs Allocs;
	// The reader's stage is the same file opened the same way: it is not read a second time.
	const UE::FUsdStage Stage = ReadStage ? UE::FUsdStage(ReadStage) : UnrealUSDWrapper::OpenStage(*Full, EUsdInitialLoadSet::LoadAll, false, false);
	if (!Stage)
	{
		return MakeError(FTeskuError::Service(FString::Printf(TEXT("Could not open the USD stage: %s"), *PackageFile), TEXT("usd_open_failed")));
	}
	const pxr::UsdStageRefPtr& UsdStage = Stage.GetUsdStage();
	const bool bAssemblyOrGroup = IsAssemblyOrGroupKind(RootKind);
	const pxr::UsdPrim Root = FindRootPrim(UsdStage, DefaultPrimPath);
	if (!Root)
	{
		return MakeError(FTeskuError::Service(TEXT("The USD package has no root prim."), TEXT("usd_empty")));
	}
	// The kind has to be in the session layer before the importer runs, or a root without a kind
	// would not collapse into one mesh. In keep-parts mode it has no such effect, because
	// collapsing is off.
	if (RootKind.IsEmpty())
	{
		FTeskuStageGeometry::SetComponentKind(UsdStage, Root);
	}
	else if (!bAssemblyOrGroup && !IsComponentKind(RootKind))
	{
		Warnings.Add(FString::Printf(TEXT("Root prim kind is '%s'; the package will not collapse into a single Static Mesh."), *RootKind));
	}
	// Collected before the import because, for an assembly or group, this also makes the children
	// components, and the importer must see that to collapse each one separately.
	const TArray<FTeskuStagePart> Parts = FTeskuStageGeometry::CollectParts(UsdStage, Root, bAssemblyOrGroup, &Warnings);

	FTransform RootLocal = FTransform::Identity;
	FTransform RootToMeshParent = FTransform::Identity;
	bool bHasMeshParent = false;
	FBox RootBounds(ForceInit);
	// Only the single, kept and merged results use these values; entity meshes are placed from
	// Parts instead.
	if (!bAssemblyOrGroup)
	{
		RootLocal = RootLocalTransform(UsdStage, Root, Warnings);
		bHasMeshParent = FTeskuStageGeometry::RootToMeshParent(UsdStage, Root, RootToMeshParent, &Warnings);
		RootBounds = FTeskuStageGeometry::WorldBounds(UsdStage, Root, &Warnings);
	}

	// An assembly or group collapses even when parts are to be kept, since each entity has to come
	// back as a mesh: "group" with bKeepParts gives true, "component" with bKeepParts gives false.
	const bool bCollapse = !bKeepParts || bAssemblyOrGroup;
	TValueOrError<TArray<UStaticMesh*>, FTeskuError> Ran = RunImporter(UsdStage, World, Full, StagingFolder, MeshName, false, bCollapse);
	if (Ran.HasError()) { return MakeError(Ran.StealError()); }
	TArray<UStaticMesh*> Meshes = Ran.StealValue();
	if (Meshes.Num() > 0 && !AnyMeshHasSlots(Meshes))
	{
		Warnings.Add(TEXT("No material slots without material import; re-ran with materials (the generated USD material instances are discarded)."));
		// The second run's list replaces the first, so the later steps never touch the first run's
		// meshes.
		TValueOrError<TArray<UStaticMesh*>, FTeskuError> Again = RunImporter(UsdStage, World, Full, StagingFolder, MeshName, true, bCollapse);
		if (Again.HasError()) { return MakeError(Again.StealError()); }
		Meshes = Again.StealValue();
	}
	if (Meshes.IsEmpty())
	{
		return MakeError(FTeskuError::Service(TEXT("The USD importer produced no Static Mesh."), TEXT("usd_no_mesh")));
	}
	// The single mesh's bake reads its bounds from its description, and leaves its stale build unfinished;
	// the parts read the built bounds, a large mesh's build waited for with the loop running.
	if (bAssemblyOrGroup || Meshes.Num() > 1)
	{
		for (const UStaticMesh* Mesh : Meshes) { Tesku::Import::WaitForMeshBuild(Mesh); }
	}

	if (bAssemblyOrGroup)
	{
		return MakeValue(FTeskuStageGeometry::AssignEntities(Meshes, Parts, Warnings, FileName));
	}
	if (Meshes.Num() == 1)
	{
		UStaticMesh* Mesh = Meshes[0];
		// The root's own transform is the default, and it stands when there is no mesh under the
		// root or no valid box to compare with.
		FTransform Bake = RootLocal;
		if (bHasMeshParent && RootBounds.IsValid)
		{
			// Measured from the points that triangles use, so loose points in the description do
			// not sway the choice of transform.
			const FBox Box = FTeskuStageGeometry::FaceBounds(Mesh);
			const double RootError = FTeskuStageGeometry::BoundsError(Box, RootLocal, RootBounds);
			const double MeshParentError = FTeskuStageGeometry::BoundsError(Box, RootToMeshParent, RootBounds);
			// The margin of 0.01 cm lets near ties go to the root-only transform: errors of 3.20
			// (root) and 3.195 (mesh parent) keep it, since 3.205 is not below 3.20, while 3.20
			// and 0.50 switch.
			if (MeshParentError + 0.01 < RootError)
			{
				Bake = RootToMeshParent;
			}
			const double Limit = 0.05 * LargestSide(RootBounds);
			// The better of the two errors is judged. With a largest side of 200 cm the limit is
			// 10 cm, so errors of 40 and 12 warn with 12.0 cm, and the bake still goes ahead.
			if (FMath::Min(RootError, MeshParentError) > Limit)
			{
				Warnings.Add(BoundsWarning(FMath::Min(RootError, MeshParentError)));
			}
			UE_LOG(LogTesku, Log, TEXT("Transform bake: root-only error %.2f cm, root-to-mesh-parent error %.2f cm -> %s"), RootError, MeshParentError,
				Bake.Equals(RootLocal, 1e-4) ? TEXT("root-only") : TEXT("root-to-mesh-parent"));
		}
		Tesku::Import::PassBetweenSteps();
		FTeskuStageGeometry::BakeTransform(Mesh, Bake);
		Tesku::Import::PassBetweenSteps();
		UE_LOG(LogTesku, Log, TEXT("Stage import: %s -> %s (%d triangles, %d slots)"), *FileName, *Mesh->GetPathName(),
			FTeskuStageGeometry::DescriptionTriangles(Mesh), Mesh->GetStaticMaterials().Num());
		TArray<FTeskuStagedMesh> Entries;
		// The placement is now in the vertices, so the entry carries the identity; any other
		// transform would apply it twice.
		Entries.Add(FTeskuStagedMesh{Mesh, FString(), FString(), FTransform::Identity, false});
		return MakeValue(MoveTemp(Entries));
	}

	const TArray<FTeskuStagedMesh> Records = FTeskuStageGeometry::SplitIntoParts(UsdStage, Root, Meshes, Warnings);
	if (bKeepParts)
	{
		return MakeValue(FTeskuStageGeometry::KeepParts(Records, FileName));
	}
	UStaticMesh* Merged = FTeskuStageGeometry::MergeParts(Records);
	if (!Merged)
	{
		return MakeError(FTeskuError::Service(TEXT("None of the package's parts has geometry."), TEXT("usd_no_mesh")));
	}
	// The merged geometry already sits relative to the root's parent, so it is compared under the
	// identity. Without a description there is no box to compare and the check is skipped.
	if (RootBounds.IsValid && Merged->GetMeshDescription(0))
	{
		const double Error = FTeskuStageGeometry::BoundsError(FTeskuStageGeometry::DescriptionBounds(Merged), FTransform::Identity, RootBounds);
		if (Error > 0.05 * LargestSide(RootBounds))
		{
			Warnings.Add(BoundsWarning(Error));
		}
	}
	UE_LOG(LogTesku, Log, TEXT("Stage import: %s -> %s (%d parts merged, %d triangles, %d slots)"), *FileName, *Merged->GetPathName(), Records.Num(),
		FTeskuStageGeometry::DescriptionTriangles(Merged), Merged->GetStaticMaterials().Num());
	TArray<FTeskuStagedMesh> Entries;
	Entries.Add(FTeskuStagedMesh{Merged, FString(), FString(), FTransform::Identity, false});
	return MakeValue(MoveTemp(Entries));
}
