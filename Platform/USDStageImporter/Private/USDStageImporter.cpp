/*
 * Imports the geometry of a USD stage as static mesh assets. PlanAssets walks the chosen prims and
 * decides which become assets, TranslatePlans turns each plan into a mesh description, and
 * MakeAssets creates packages and meshes from them. A caller can split the work by calling
 * PrepareGeometry, then TranslateGeometry, and passing the result in the context to
 * ImportFromFile, which otherwise does every step itself. BuildWholeStage is the shorter path that
 * merges a whole stage into one description. Code that holds prims or a stage runs inside an
 * FScopedUsdAllocs scope.
 */
#include "USDStageImporter.h"

#include "EditorFramework/AssetImportData.h"
#include "Engine/StaticMesh.h"
#include "Templates/Casts.h"
#include "UObject/UObjectGlobals.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "UObject/Package.h"
#include "UnrealUSDWrapper.h"
#include "UsdAssetUserData.h"
#include "UsdMemory.h"
#include "UsdMeshConversion.h"
#include "UsdStageImporterState.h"
#include "USDStageImportContext.h"
#include "USDStageImportOptions.h"
#include "USDTypesConversion.h"
#include "pxr/usd/usd/modelAPI.h"
#include "pxr/usd/usd/primRange.h"
#include "pxr/usd/usdGeom/imageable.h"
#include "pxr/usd/usdGeom/mesh.h"
#include "pxr/usd/usdGeom/tokens.h"
#include "pxr/usd/usdGeom/xformCache.h"

namespace UsdStageImporterPrivate
{
	/** One asset to make: the prim it stands for and the mesh prims it is made of. */
	struct FAssetPlan
	{
		// A plan holds a live prim, so it has to be released inside a USD scope;
		// FUsdStageImportGeometry's destructor sees to that.
		pxr::UsdPrim Prim;
		TArray<FUsdMeshPart> Parts;
	};

	// Maps the prim's authored kind to its flag by exact name. A custom kind derived from
	// component gives None, not Component, and so does a prim without a kind.
	EUsdDefaultKind KindFlag(const pxr::UsdPrim& Prim)
	{
		pxr::TfToken Kind;
		if (!pxr::UsdModelAPI(Prim).GetKind(&Kind))
		{
			return EUsdDefaultKind::None;
		}
		const FString Text = UsdToUnreal::ConvertToken(Kind);
		if (Text == TEXT("component")) { return EUsdDefaultKind::Component; }
		if (Text == TEXT("subcomponent")) { return EUsdDefaultKind::Subcomponent; }
		if (Text == TEXT("assembly")) { return EUsdDefaultKind::Assembly; }
		if (Text == TEXT("group")) { return EUsdDefaultKind::Group; }
		if (Text == TEXT("model")) { return EUsdDefaultKind::Model; }
		return EUsdDefaultKind::None;
	}

	bool IsPurposeTaken(const pxr::UsdPrim& Prim, int32 Purposes)
	{
		const pxr::TfToken Purpose = pxr::UsdGeomImageable(Prim).ComputePurpose();
		if (Purpose == UsdGeomTokens->render) { return (Purposes & static_cast<int32>(EUsdPurpose::Render)) != 0; }
		if (Purpose == UsdGeomTokens->proxy) { return (Purposes & static_cast<int32>(EUsdPurpose::Proxy)) != 0; }
		if (Purpose == UsdGeomTokens->guide) { return (Purposes & static_cast<int32>(EUsdPurpose::Guide)) != 0; }
		// Default purpose is taken whatever the mask holds. With a mask of Default and Render, a
		// render prim passes, a proxy or guide prim fails, and a prim without a purpose passes
		// here.
		return true;
	}

	/** Visible and of a purpose the import takes; what fails is skipped with everything below it. */
	bool IsTaken(const pxr::UsdPrim& Prim, int32 Purposes)
	{
		if (!Prim.IsA<pxr::UsdGeomImageable>())
		{
			// Prims that are not imageable have neither visibility nor purpose, so they pass and
			// the walk goes on to their children.
			return true;
		}
		return pxr::UsdGeomImageable(Prim).ComputeVisibility() != UsdGeomTokens->invisible && IsPurposeTaken(Prim, Purposes);
	}

	pxr::Usd_PrimFlagsPredicate ImportPredicate()
	{
		// Without instance proxies the walk would stop at each instance and miss the meshes inside
		// it.
		return pxr::UsdTraverseInstanceProxies(pxr::UsdPrimDefaultPredicate);
	}

	/** Every taken mesh at or below Root, placed in Root's own space. */
	TArray<FUsdMeshPart> CollapsedParts(const pxr::UsdPrim& Root, int32 Purposes, pxr::UsdGeomXformCache& Xforms)
	{
		TArray<FUsdMeshPart> Parts;
		// Matrices apply to row vectors, so a mesh's local-to-world matrix times this one goes to
		// the world first and then into Root's space. A mesh at x = 5 under a root at x = 2 ends
		// up at x = 3.
		const pxr::GfMatrix4d WorldToRoot = Xforms.GetLocalToWorldTransform(Root).GetInverse();
		pxr::UsdPrimRange Range(Root, ImportPredicate());
		for (auto It = Range.begin(); It != Range.end(); ++It)
		{
			if (!IsTaken(*It, Purposes))
			{
				It.PruneChildren();
				continue;
			}
			if (It->IsA<pxr::UsdGeomMesh>())
			{
				// Root itself gets an exact identity rather than its matrix times the inverse,
				// which would bring rounding errors.
				const pxr::GfMatrix4d ToRoot = *It == Root ? pxr::GfMatrix4d(1.0) : Xforms.GetLocalToWorldTransform(*It) * WorldToRoot;
				Parts.Add(FUsdMeshPart{*It, ToRoot});
			}
		}
		return Parts;
	}

	/** What the geometry step reads of the options, copied on the game thread. */
	struct FPlanOptions
	{
		TArray<FString> PrimsToImport;
		int32 PurposesToLoad = 0;
		int32 KindsToCollapse = 0;
		bool bUsePrimKindsForCollapsing = false;
	};

	TArray<FAssetPlan> PlanAssets(const pxr::UsdStageRefPtr& Stage, const FPlanOptions& Options)
	{
		TArray<FAssetPlan> Plans;
		// One cache serves all plans, so the transforms of shared ancestors are worked out once.
		pxr::UsdGeomXformCache Xforms;
		const bool bCollapse = Options.bUsePrimKindsForCollapsing;
		for (const FString& Path : Options.PrimsToImport)
		{
			// The pseudo-root is asked for by its own call, and starting there walks the whole
			// stage.
			const pxr::UsdPrim Start = Path == TEXT("/") ? Stage->GetPseudoRoot() : Stage->GetPrimAtPath(pxr::SdfPath(Path.ToUtf8()));
			if (!Start)
			{
				UE_LOG(LogUsd, Warning, TEXT("There is no prim %s to import."), *Path);
				// A missing path loses only its own assets; the other paths are still imported.
				continue;
			}
			pxr::UsdPrimRange Range(Start, ImportPredicate());
			for (auto It = Range.begin(); It != Range.end(); ++It)
			{
				const pxr::UsdPrim Prim = *It;
				if (Prim.IsPseudoRoot())
				{
					// The pseudo-root stands for no asset, but its children must still be visited,
					// so they are not pruned.
					continue;
				}
				if (!IsTaken(Prim, Options.PurposesToLoad))
				{
					It.PruneChildren();
					continue;
				}
				// Tested before the mesh check, so a mesh prim of a collapsed kind also takes in
				// the meshes below it.
				if (bCollapse && (static_cast<int32>(KindFlag(Prim)) & Options.KindsToCollapse) != 0)
				{
					Plans.Add(FAssetPlan{Prim, CollapsedParts(Prim, Options.PurposesToLoad, Xforms)});
					// The meshes below are already part of this asset; going on down would import
					// them a second time.
					It.PruneChildren();
					continue;
				}
				if (Prim.IsA<pxr::UsdGeomMesh>())
				{
					// A mesh on its own keeps its local space: the identity leaves its transform
					// out of the vertices.
					Plans.Add(FAssetPlan{Prim, {FUsdMeshPart{Prim, pxr::GfMatrix4d(1.0)}}});
				}
			}
		}
		return Plans;
	}

	/** The name, made unique among the folder's packages and the names this import took. */
	FString UniqueAssetName(const FString& Folder, const FString& Base, TSet<FString>& Taken)
	{
		FString Name = Base;
		// Tries the plain name, then numbered ones: Chair, Chair_1, Chair_2. The suffix is always
		// added to Base, so numbers do not pile up as Chair_1_2.
		for (int32 Suffix = 1;; ++Suffix)
		{
			const FString PackageName = Folder + Name;
			// A name must be free in three places: this import's own names, packages in memory,
			// and packages on disk.
			if (!Taken.Contains(Name) && !FindPackage(nullptr, *PackageName) && !FPackageName::DoesPackageExist(PackageName))
			{
				Taken.Add(Name);
				return Name;
			}
			Name = FString::Printf(TEXT("%s_%d"), *Base, Suffix);
		}
	}

	UStaticMesh* MakeStaticMesh(const FUsdStageImportContext& Context, const FString& Name, FAssetPlan& Plan, FUsdMeshBuild&& Build,
		bool bSlots)
	{
		UPackage* Package = CreatePackage(*(Context.PackagePath + Name));
		UStaticMesh* Mesh = NewObject<UStaticMesh>(Package, FName(*Name), Context.ImportObjectFlags);
		*Mesh->CreateMeshDescription(0) = MoveTemp(Build.Description);
		if (bSlots)
		{
			// Only the description was moved out of Build, so the slot names are still here. Each
			// slot takes the name its polygon group carries, and no material.
			for (const FName& Slot : Build.SlotNames)
			{
				Mesh->GetStaticMaterials().Add(FStaticMaterial(nullptr, Slot, Slot));
			}
		}
		// The description is committed before the build, which works from the committed data.
		Mesh->CommitMeshDescription(0);
		Mesh->Build(true);
		if (IsCollisionEnabled())
		{
			Mesh->CreateBodySetup();
		}
		UUsdAssetUserData* UserData = NewObject<UUsdAssetUserData>(Mesh, NAME_None, RF_Transactional);
		UserData->PrimPaths.Add(UsdToUnreal::ConvertPath(Plan.Prim.GetPath()));
		Mesh->AddAssetUserData(UserData);
		if (Mesh->AssetImportData)
		{
			Mesh->AssetImportData->Update(Context.FilePath);
		}
		Mesh->MarkPackageDirty();
		return Mesh;
	}

	// Merges every taken mesh, placed in the pseudo-root's space, into one description. On false,
	// OutBuild has not been through FinishUsdMeshBuild and should be dropped.
	bool BuildWholeStage(const pxr::UsdStageRefPtr& Stage, int32 Purposes, FUsdMeshBuild& OutBuild)
	{
		pxr::UsdGeomXformCache Xforms;
		const FUsdStageInfo StageInfo(Stage);
		const TArray<FUsdMeshPart> Parts = CollapsedParts(Stage->GetPseudoRoot(), Purposes, Xforms);
		ReserveUsdMeshes(Parts, OutBuild);
		for (const FUsdMeshPart& Part : Parts)
		{
			AppendUsdMesh(StageInfo, Part, OutBuild);
		}
		if (OutBuild.TriangleCount == 0) { return false; }
		FinishUsdMeshBuild(OutBuild);
		return true;
	}

	/** Every asset's description, in plan order; assets without a triangle are left out. False when cancelled. */
	bool TranslatePlans(const pxr::UsdStageRefPtr& Stage, const FPlanOptions& Options, const TFunction<bool()>& IsCancelled, TArray<FAssetPlan>& OutPlans,
		TArray<TPair<int32, FUsdMeshBuild>>& OutBuilds)
	{
		// An empty function counts as not cancelled, which is how ImportFromFile runs without a
		// way to cancel.
		auto Cancelled = [&IsCancelled] { return IsCancelled && IsCancelled(); };
		const FUsdStageInfo StageInfo(Stage);
		OutPlans = PlanAssets(Stage, Options);
		for (int32 PlanIndex = 0; PlanIndex < OutPlans.Num(); ++PlanIndex)
		{
			FUsdMeshBuild Build;
			ReserveUsdMeshes(OutPlans[PlanIndex].Parts, Build);
			for (const FUsdMeshPart& Part : OutPlans[PlanIndex].Parts)
			{
				// Asked before each part, so a cancel waits for one mesh at most. The outputs may
				// then be partly filled, and TranslateGeometry clears them.
				if (Cancelled()) { return false; }
				AppendUsdMesh(StageInfo, Part, Build);
			}
			if (Build.TriangleCount == 0)
			{
				continue;
			}
			// Asked again because computing tangents for a large mesh takes long.
			if (Cancelled()) { return false; }
			FinishUsdMeshBuild(Build);
			// The key ties a build to its plan, since empty plans leave gaps: if plan 1 of 0, 1
			// and 2 has no triangles, the keys are 0 and 2.
			OutBuilds.Emplace(PlanIndex, MoveTemp(Build));
		}
		return !Cancelled();
	}

	void MakeAssets(FUsdStageImportContext& Context, TArray<FAssetPlan>& Plans, TArray<TPair<int32, FUsdMeshBuild>>& Builds, const UUsdStageImportOptions& Options)
	{
		// Slots are left out only when materials are not imported and the switch is on. The switch
		// is off by default, so slots are normally made.
		const bool bSlots = Options.bImportMaterials || !GSlotsOnlyWithMaterials.load();
		TSet<FString> Taken;
		for (TPair<int32, FUsdMeshBuild>& Entry : Builds)
		{
			FAssetPlan& Plan = Plans[Entry.Key];
			// The context's name is used only when a single asset results; with several, each is
			// named after its prim.
			const FString Base = Builds.Num() == 1 && !Context.ObjectName.IsEmpty() ? Context.ObjectName : UsdToUnreal::ConvertToken(Plan.Prim.GetName());
			const FString Name = UniqueAssetName(Context.PackagePath, Base, Taken);
			Context.ImportedAssets.Add(MakeStaticMesh(Context, Name, Plan, MoveTemp(Entry.Value), bSlots));
		}
	}

	FPlanOptions PlanOptionsOf(const UUsdStageImportOptions& Options)
	{
		// Filled by position, so the order must follow FPlanOptions' fields. The two masks are
		// both int32, and swapping them would still compile.
		return FPlanOptions{Options.PrimsToImport, Options.PurposesToLoad, Options.KindsToCollapse, Options.bUsePrimKindsForCollapsing};
	}

	const UUsdStageImportOptions& OptionsOf(const FUsdStageImportContext& Context)
	{
		// Falls back to the class defaults. The result is a reference and not a copy, so the
		// options object must outlive its use.
		return Context.ImportOptions ? *Context.ImportOptions : *GetDefault<UUsdStageImportOptions>();
	}

	UE::FUsdStage StageOf(const FUsdStageImportContext& Context)
	{
		return Context.Stage ? Context.Stage : UnrealUSDWrapper::OpenStage(*Context.FilePath, EUsdInitialLoadSet::LoadAll, Context.bReadFromStageCache);
	}
}

/** The stage and options an import's geometry is read with, and the descriptions made of them. */
struct FUsdStageImportGeometry
{
	UE::FUsdStage Stage;
	UsdStageImporterPrivate::FPlanOptions Options;
	TArray<UsdStageImporterPrivate::FAssetPlan> Plans;
	TArray<TPair<int32, UsdStageImporterPrivate::FUsdMeshBuild>> Builds;
	// Set only when a translation ran to its end. ImportFromFile ignores Builds while it is false.
	bool bTranslated = false;

	~FUsdStageImportGeometry()
	{
		// The prims and the stage are let go inside a USD scope, wherever the last holder is.
		FScopedUsdAllocs Allocs;
		// Emptied by hand because members are destroyed after the destructor's body, when Allocs
		// is already gone.
		Plans.Empty();
		Stage = UE::FUsdStage();
	}
};

// Opens the stage and copies the options the translation needs, so TranslateGeometry does not read
// the context. Null when geometry is switched off or the stage does not open.
TSharedPtr<FUsdStageImportGeometry> UUsdStageImporter::PrepareGeometry(const FUsdStageImportContext& ImportContext)
{
	using namespace UsdStageImporterPrivate;
	FScopedUsdAllocs Allocs;
	const UUsdStageImportOptions& Options = OptionsOf(ImportContext);
	if (!Options.bImportGeometry) { return nullptr; }
	UE::FUsdStage Stage = StageOf(ImportContext);
	if (!Stage) { return nullptr; }
	TSharedPtr<FUsdStageImportGeometry> Geometry = MakeShared<FUsdStageImportGeometry>();
	Geometry->Stage = MoveTemp(Stage);
	Geometry->Options = PlanOptionsOf(Options);
	return Geometry;
}

bool UUsdStageImporter::TranslateGeometry(FUsdStageImportGeometry& Geometry, const TFunction<bool()>& IsCancelled)
{
	using namespace UsdStageImporterPrivate;
	FScopedUsdAllocs Allocs;
	// Cleared first, so the same geometry can be translated again without doubling its assets.
	Geometry.Plans.Reset();
	Geometry.Builds.Reset();
	Geometry.bTranslated = TranslatePlans(Geometry.Stage.GetUsdStage(), Geometry.Options, IsCancelled, Geometry.Plans, Geometry.Builds);
	if (!Geometry.bTranslated)
	{
		// After a cancel the partial results are dropped; the stage and options stay for another
		// try.
		Geometry.Plans.Reset();
		Geometry.Builds.Reset();
	}
	return Geometry.bTranslated;
}

void UUsdStageImporter::ImportFromFile(FUsdStageImportContext& ImportContext)
{
	using namespace UsdStageImporterPrivate;
	// Counted before the stage is opened, so a run that fails to open it counts too.
	++GImportRuns;
	FScopedUsdAllocs Allocs;
	const TSharedPtr<FUsdStageImportGeometry> Given = ImportContext.Geometry;
	// The context gives the geometry up, because MakeAssets moves the descriptions out and they
	// cannot be used twice. Given keeps it alive until the end of this call.
	ImportContext.Geometry.Reset();
	const bool bWorkedOut = Given && Given->bTranslated;
	UE::FUsdStage Stage;
	// With translated geometry at hand the stage is not opened here at all.
	if (!bWorkedOut)
	{
		Stage = StageOf(ImportContext);
		if (!Stage)
		{
			UE_LOG(LogUsd, Error, TEXT("Could not open the USD stage %s."), *ImportContext.FilePath);
			return;
		}
	}
	// Folder and name are simply joined later: without the slash, /Game/Props and Chair would
	// become /Game/PropsChair.
	if (!ImportContext.PackagePath.EndsWith(TEXT("/")))
	{
		ImportContext.PackagePath += TEXT("/");
	}
	const UUsdStageImportOptions& Options = OptionsOf(ImportContext);
	if (Options.bImportGeometry)
	{
		if (bWorkedOut) { MakeAssets(ImportContext, Given->Plans, Given->Builds, Options); }
		else
		{
			TArray<FAssetPlan> Plans;
			TArray<TPair<int32, FUsdMeshBuild>> Builds;
			// The result can be ignored: without a cancel function the translation runs to its
			// end.
			TranslatePlans(Stage.GetUsdStage(), PlanOptionsOf(Options), nullptr, Plans, Builds);
			MakeAssets(ImportContext, Plans, Builds, Options);
		}
	}
	if (ImportContext.World)
	{
		// The actor that stands for the stage in the level; callers that want assets only remove it.
		FActorSpawnParameters Parameters;
		Parameters.NameMode = ESpawnActorNameMode::Requested;
		Parameters.ObjectFlags = RF_Transactional;
		ImportContext.SceneActor = ImportContext.World->SpawnActor<AActor>(Parameters);
		if (ImportContext.SceneActor)
		{
			ImportContext.SceneActor->SetActorLabel(FPaths::GetBaseFilename(ImportContext.FilePath));
		}
	}
	UE_LOG(LogUsd, Log, TEXT("Imported %s: %d assets into %s."), *FPaths::GetCleanFilename(ImportContext.FilePath), ImportContext.ImportedAssets.Num(),
		*ImportContext.PackagePath);
}
