/*
 * Works out where the meshes of a USD stage belong and reshapes the imported static meshes to fit.
 * Transforms are taken relative to the frame of the root prim's parent and converted to engine
 * space. Since a mesh's vertices may already contain some of these transforms, SplitIntoParts and
 * AssignEntities try several and measure each against the bounds USD computes. The staged mesh
 * records made by SplitIntoParts can then go to KeepParts, which leaves separate meshes placed by
 * translation, or to MergeParts, which joins them into one. Both change the source meshes
 * themselves.
 */
#include "TeskuStageGeometry.h"

#include "Engine/StaticMesh.h"
#include "MeshDescription.h"
#include "Misc/Paths.h"
#include "StaticMeshAttributes.h"
#include "StaticMeshOperations.h"
#include "TeskuLog.h"
#include "USDStageInfo.h"
#include "USDTypesConversion.h"
#include "UsdAssetUserData.h"
#include "UObject/WorkWhileLoopRuns.h"
#include "UsdMemory.h"
#include "pxr/base/gf/bbox3d.h"
#include "pxr/usd/usd/editContext.h"
#include "pxr/usd/usd/modelAPI.h"
#include "pxr/usd/usd/primRange.h"
#include "pxr/usd/usdGeom/bboxCache.h"
#include "pxr/usd/usdGeom/mesh.h"
#include "pxr/usd/usdGeom/tokens.h"
#include "pxr/usd/usdGeom/xformCache.h"
#include "pxr/usd/usdShade/materialBindingAPI.h"

#include <cmath>

namespace Tesku::Private::StageGeometry
{
	/** From this many triangles a bake runs on a worker (about 20 ms of moving in place). */
	constexpr int32 WorkerBakeTriangles = 50000;

	bool IsFiniteMatrix(const pxr::GfMatrix4d& Matrix)
	{
		for (int32 Row = 0; Row < 4; ++Row)
		{
			for (int32 Col = 0; Col < 4; ++Col)
			{
				if (!std::isfinite(Matrix[Row][Col])) { return false; }
			}
		}
		return true;
	}

	// The log gets the warning in either case; a null list only means that the caller does not
	// collect them.
	void Warn(TArray<FString>* Warnings, const FString& Warning)
	{
		UE_LOG(LogTesku, Warning, TEXT("%s"), *Warning);
		if (Warnings)
		{
			Warnings->Add(Warning);
		}
	}

	/** The root's parent frame: the parent's local-to-world, or the identity without a parent. */
	pxr::GfMatrix4d ParentFrame(pxr::UsdGeomXformCache& Xforms, const pxr::UsdPrim& Root)
	{
		const pxr::UsdPrim Parent = Root.GetParent();
		// The pseudo-root is the stage's own top and carries no transform, so a root prim directly
		// below it counts as having no parent.
		return Parent && !Parent.IsPseudoRoot() ? Xforms.GetLocalToWorldTransform(Parent) : pxr::GfMatrix4d(1.0);
	}

	/** A USD matrix in engine space; a matrix that is not finite counts as the identity, with a warning. */
	FTransform ToEngine(const FUsdStageInfo& StageInfo, const pxr::GfMatrix4d& Matrix, const pxr::UsdPrim& Prim, TArray<FString>* Warnings)
	{
		if (!IsFiniteMatrix(Matrix))
		{
			Warn(Warnings, FString::Printf(TEXT("%s has a transform that is not a number; it is taken as the identity."),
				*UsdToUnreal::ConvertPath(Prim.GetPath())));
			return FTransform::Identity;
		}
		const FTransform Transform = UsdToUnreal::ConvertMatrix(StageInfo, Matrix);
		// Tested again after the conversion, as finite input alone does not promise a finite
		// result.
		if (Transform.ContainsNaN())
		{
			Warn(Warnings, FString::Printf(TEXT("%s has a transform that is not a number; it is taken as the identity."),
				*UsdToUnreal::ConvertPath(Prim.GetPath())));
			return FTransform::Identity;
		}
		return Transform;
	}

	/** Prim local-to-world x inverse(P), in engine space. */
	FTransform RelativeToFrame(const FUsdStageInfo& StageInfo, pxr::UsdGeomXformCache& Xforms, const pxr::UsdPrim& Prim,
		const pxr::GfMatrix4d& InverseFrame, TArray<FString>* Warnings)
	{
		// Gf matrices act on row vectors, so this product goes from prim to world first and from
		// world into the frame second. With plain translations, a prim at world x 130 under a
		// frame at x 100 comes out at 30.
		return ToEngine(StageInfo, Xforms.GetLocalToWorldTransform(Prim) * InverseFrame, Prim, Warnings);
	}

	bool IsGenericMeshName(const FString& Name)
	{
		return Name.Equals(TEXT("mesh"), ESearchCase::IgnoreCase) || Name.Equals(TEXT("geometry"), ESearchCase::IgnoreCase);
	}

	TArray<FString> PrimPathsOf(UStaticMesh* Mesh)
	{
		// The USD import data on the mesh names the prims it was made from. A null mesh or one
		// without that data gives an empty list, which callers treat as not matched by path.
		const UUsdAssetUserData* UserData = Mesh ? Mesh->GetAssetUserData<UUsdAssetUserData>() : nullptr;
		return UserData ? UserData->PrimPaths : TArray<FString>();
	}

	double LargestSide(const FBox& Box)
	{
		const FVector Size = Box.GetSize();
		// Never less than 1, so a tolerance taken from the size of a tiny part does not shrink to
		// nothing.
		return FMath::Max(FMath::Max(Size.X, Size.Y), FMath::Max(Size.Z, 1.0));
	}

	bool IsIdentity(const FTransform& Transform)
	{
		return Transform.Equals(FTransform::Identity, 1e-4);
	}
}

FBox FTeskuStageGeometry::WorldBounds(const pxr::UsdStageRefPtr& Stage, const pxr::UsdPrim& Prim, TArray<FString>* Warnings)
{
	using namespace Tesku::Private::StageGeometry;
	FScopedUsdAllocs Allocs;
	if (!Stage || !Prim)
	{
		return FBox(ForceInit);
	}
	// Takes the default and render purposes, so proxy and guide geometry does not widen the box.
	// Authored extents hints are not used, and invisible prims are left out.
	pxr::UsdGeomBBoxCache Cache(pxr::UsdTimeCode::Default(), {UsdGeomTokens->default_, UsdGeomTokens->render}, false, false);
	const pxr::GfRange3d Range = Cache.ComputeWorldBound(Prim).ComputeAlignedRange();
	if (Range.IsEmpty())
	{
		return FBox(ForceInit);
	}
	const FUsdStageInfo StageInfo(Stage);
	FBox Box(ForceInit);
	// All eight corners are converted, because a change of axes can swap or flip sides and turn a
	// minimum into a maximum. Each bit of Corner picks one axis: corner 5 (binary 101) takes the
	// maximum X, the minimum Y and the maximum Z.
	for (int32 Corner = 0; Corner < 8; ++Corner)
	{
		const pxr::GfVec3d Point((Corner & 1) ? Range.GetMax()[0] : Range.GetMin()[0], (Corner & 2) ? Range.GetMax()[1] : Range.GetMin()[1],
			(Corner & 4) ? Range.GetMax()[2] : Range.GetMin()[2]);
		const FVector Engine = UsdToUnreal::ConvertVector(StageInfo, Point);
		if (Engine.ContainsNaN() || !FMath::IsFinite(Engine.X) || !FMath::IsFinite(Engine.Y) || !FMath::IsFinite(Engine.Z))
		{
			Warn(Warnings, FString::Printf(TEXT("%s has bounds that are not a number; they are ignored."), *UsdToUnreal::ConvertPath(Prim.GetPath())));
			// One bad corner discards the whole box; callers see an invalid box and skip their
			// bounds comparison.
			return FBox(ForceInit);
		}
		Box += Engine;
	}
	return Box;
}

bool FTeskuStageGeometry::RootToMeshParent(const pxr::UsdStageRefPtr& Stage, const pxr::UsdPrim& Root, FTransform& OutTransform, TArray<FString>* Warnings)
{
	using namespace Tesku::Private::StageGeometry;
	FScopedUsdAllocs Allocs;
	if (!Stage || !Root)
	{
		return false;
	}
	// The range starts with Root itself and goes depth first, so the first mesh met decides the
	// result. If Root is that mesh, its parent is the frame and the two matrices cancel out.
	// OutTransform is left untouched when there is no mesh.
	for (const pxr::UsdPrim& Prim : pxr::UsdPrimRange(Root))
	{
		if (!Prim.IsA<pxr::UsdGeomMesh>())
		{
			continue;
		}
		pxr::UsdGeomXformCache Xforms;
		const pxr::GfMatrix4d InverseFrame = ParentFrame(Xforms, Root).GetInverse();
		const pxr::UsdPrim Parent = Prim.GetParent();
		const pxr::GfMatrix4d ParentToWorld = Parent && !Parent.IsPseudoRoot() ? Xforms.GetLocalToWorldTransform(Parent) : pxr::GfMatrix4d(1.0);
		OutTransform = ToEngine(FUsdStageInfo(Stage), ParentToWorld * InverseFrame, Parent ? Parent : Prim, Warnings);
		return true;
	}
	return false;
}

double FTeskuStageGeometry::BoundsError(const FBox& Box, const FTransform& Transform, const FBox& Expected)
{
	const FBox Placed = Box.TransformBy(Transform);
	// Adds the distance between the minimum corners to that between the maximum corners, so a box
	// of the right size that is 3 cm off scores 6, not 3. Zero means that the boxes coincide.
	return FVector::Dist(Expected.Min, Placed.Min) + FVector::Dist(Expected.Max, Placed.Max);
}

void FTeskuStageGeometry::BakeTransform(UStaticMesh* Mesh, const FTransform& Transform)
{
	// Leaving early for a near-identity transform saves committing, and so rebuilding, a mesh that
	// would not change.
	if (!Mesh || Tesku::Private::StageGeometry::IsIdentity(Transform))
	{
		return;
	}
	if (Transform.ContainsNaN())
	{
		UE_LOG(LogTesku, Warning, TEXT("Not baking a transform that is not a number into %s."), *Mesh->GetPathName());
		return;
	}
	for (int32 Index = 0; Index < Mesh->GetNumSourceModels(); ++Index)
	{
		FMeshDescription* Description = Mesh->GetMeshDescription(Index);
		if (!Description)
		{
			// A source model may have no mesh description of its own; there is nothing to move in
			// it.
			continue;
		}
		// A large mesh's move is plain arithmetic over its arrays: it runs on a worker while the loop
		// keeps going, so the game thread is not held for the whole of it.
		if (Description->Triangles().Num() >= Tesku::Private::StageGeometry::WorkerBakeTriangles && UE::CoreUObject::CanRunLoopWhileWorking())
		{
			// The description is changed in place through the captured pointer, so the commit
			// below relies on the work being finished when this call returns.
			UE::CoreUObject::RunWorkWhileLoopRuns([Description, Transform]() { FStaticMeshOperations::ApplyTransform(*Description, Transform, true); });
		}
		else
		{
			// The last argument asks for normals that stay right under non-uniform scale. The
			// worker branch passes the same value, so the mesh's size does not affect the outcome.
			FStaticMeshOperations::ApplyTransform(*Description, Transform, true);
		}
		UStaticMesh::FCommitMeshDescriptionParams Params;
		Params.bMarkPackageDirty = true;
		Mesh->CommitMeshDescription(Index, Params);
	}
}

bool FTeskuStageGeometry::HasMeshDescendant(const pxr::UsdPrim& Prim)
{
	FScopedUsdAllocs Allocs;
	if (!Prim)
	{
		return false;
	}
	// The range includes Prim itself, so a prim that is a mesh counts too.
	for (const pxr::UsdPrim& Each : pxr::UsdPrimRange(Prim))
	{
		if (Each.IsA<pxr::UsdGeomMesh>())
		{
			return true;
		}
	}
	return false;
}

void FTeskuStageGeometry::SetComponentKind(const pxr::UsdStageRefPtr& Stage, const pxr::UsdPrim& Prim)
{
	FScopedUsdAllocs Allocs;
	if (!Stage || !Prim)
	{
		return;
	}
	// Authored in the session layer, so the package's own layers stay as they are. The edit
	// context puts the former edit target back when it goes out of scope.
	const pxr::UsdEditContext Session(Stage, pxr::UsdEditTarget(Stage->GetSessionLayer()));
	pxr::UsdModelAPI(Prim).SetKind(pxr::TfToken("component"));
}

TArray<FTeskuStagePart> FTeskuStageGeometry::CollectParts(const pxr::UsdStageRefPtr& Stage, const pxr::UsdPrim& Root, bool bAssemblyOrGroup,
	TArray<FString>* Warnings)
{
	using namespace Tesku::Private::StageGeometry;
	FScopedUsdAllocs Allocs;
	TArray<FTeskuStagePart> Parts;
	if (!Stage || !Root)
	{
		return Parts;
	}
	const FUsdStageInfo StageInfo(Stage);
	pxr::UsdGeomXformCache Xforms;
	const pxr::GfMatrix4d InverseFrame = ParentFrame(Xforms, Root).GetInverse();
	TArray<pxr::UsdPrim> Children;
	for (const pxr::UsdPrim& Child : Root.GetChildren())
	{
		// Children with no mesh in them, such as a scope of materials, do not become parts.
		if (!HasMeshDescendant(Child))
		{
			continue;
		}
		FTeskuStagePart Part;
		Part.Name = UsdToUnreal::ConvertToken(Child.GetName());
		Part.PrimPath = UsdToUnreal::ConvertPath(Child.GetPath());
		Part.Transform = RelativeToFrame(StageInfo, Xforms, Child, InverseFrame, Warnings);
		Part.WorldBounds = WorldBounds(Stage, Child, Warnings);
		Parts.Add(MoveTemp(Part));
		Children.Add(Child);
	}
	if (bAssemblyOrGroup)
	{
		// Kinds are written in a second pass, once the children have been walked and measured, so
		// the stage is not edited during that walk.
		for (const pxr::UsdPrim& Child : Children)
		{
			pxr::TfToken Kind;
			pxr::UsdModelAPI(Child).GetKind(&Kind);
			const FString KindText = UsdToUnreal::ConvertToken(Kind);
			// A child with no kind or with another kind, such as group, is made a component; one
			// that is already a component or subcomponent keeps its kind.
			if (!KindText.Equals(TEXT("component"), ESearchCase::IgnoreCase) && !KindText.Equals(TEXT("subcomponent"), ESearchCase::IgnoreCase))
			{
				SetComponentKind(Stage, Child);
			}
		}
	}
	return Parts;
}

FString FTeskuStageGeometry::PartName(const pxr::UsdPrim& Prim)
{
	FScopedUsdAllocs Allocs;
	if (!Prim)
	{
		return FString();
	}
	FString Name = UsdToUnreal::ConvertToken(Prim.GetName());
	const pxr::UsdPrim Parent = Prim.GetParent();
	// A generic name says nothing about the part, so the parent's is taken, and the suffix is cut
	// afterwards so that it also goes from a parent's name: Leg_VIS/Mesh becomes Leg_VIS and then
	// Leg.
	if (Tesku::Private::StageGeometry::IsGenericMeshName(Name) && Parent && !Parent.IsPseudoRoot())
	{
		Name = UsdToUnreal::ConvertToken(Parent.GetName());
	}
	if (Name.EndsWith(TEXT("_VIS"), ESearchCase::IgnoreCase))
	{
		Name.LeftChopInline(4);
	}
	return Name;
}

void FTeskuStageGeometry::BindPartMaterial(UStaticMesh* Mesh, const pxr::UsdPrim& Prim)
{
	FScopedUsdAllocs Allocs;
	// One material bound to the prim can name one slot; a mesh with several slots is left alone,
	// as this binding does not tell them apart.
	if (!Mesh || !Prim || Mesh->GetStaticMaterials().Num() != 1)
	{
		return;
	}
	const pxr::UsdShadeMaterial Material = pxr::UsdShadeMaterialBindingAPI(Prim).ComputeBoundMaterial(UsdShadeTokens->allPurpose, nullptr, true);
	if (!Material)
	{
		return;
	}
	// The material's full prim path serves as the slot name, so materials of the same name in
	// different scopes stay apart.
	const FName SlotName(*UsdToUnreal::ConvertPath(Material.GetPrim().GetPath()));
	TArray<FStaticMaterial> Slots = Mesh->GetStaticMaterials();
	Slots[0].MaterialSlotName = SlotName;
	Slots[0].ImportedMaterialSlotName = SlotName;
	Mesh->SetStaticMaterials(Slots);
	for (int32 Index = 0; Index < Mesh->GetNumSourceModels(); ++Index)
	{
		FMeshDescription* Description = Mesh->GetMeshDescription(Index);
		if (!Description)
		{
			continue;
		}
		// The polygon groups must carry the same name as the slot, because a build ties groups to
		// slots by the imported slot name. MergeParts relies on that link as well.
		TPolygonGroupAttributesRef<FName> Names = FStaticMeshAttributes(*Description).GetPolygonGroupMaterialSlotNames();
		for (const FPolygonGroupID Group : Description->PolygonGroups().GetElementIDs())
		{
			Names[Group] = SlotName;
		}
		Mesh->CommitMeshDescription(Index);
	}
}

TArray<FTeskuStagedMesh> FTeskuStageGeometry::SplitIntoParts(const pxr::UsdStageRefPtr& Stage, const pxr::UsdPrim& Root,
	const TArray<UStaticMesh*>& Meshes, TArray<FString>& Warnings)
{
	using namespace Tesku::Private::StageGeometry;
	FScopedUsdAllocs Allocs;
	TArray<FTeskuStagedMesh> Records;
	if (!Stage || !Root)
	{
		return Records;
	}
	const FUsdStageInfo StageInfo(Stage);
	pxr::UsdGeomXformCache Xforms;
	const pxr::GfMatrix4d InverseFrame = ParentFrame(Xforms, Root).GetInverse();
	TSet<FString> UsedNames;
	for (UStaticMesh* Mesh : Meshes)
	{
		int32 Count = 0;
		// A mesh can stand for several prims; each prim found on the stage gets its own record
		// pointing to the same mesh.
		for (const FString& Path : PrimPathsOf(Mesh))
		{
			const pxr::UsdPrim Prim = Stage->GetPrimAtPath(pxr::SdfPath(Path.ToUtf8()));
			if (!Prim)
			{
				continue;
			}
			const FTransform PrimTransform = RelativeToFrame(StageInfo, Xforms, Prim, InverseFrame, &Warnings);
			const pxr::UsdPrim Parent = Prim.GetParent();
			// Without a parent prim the parent space is the world itself, which leaves just the
			// inverse of the frame.
			const FTransform ParentTransform = Parent && !Parent.IsPseudoRoot() ? RelativeToFrame(StageInfo, Xforms, Parent, InverseFrame, &Warnings)
				: ToEngine(StageInfo, InverseFrame, Prim, &Warnings);
			FTransform Placement = PrimTransform;
			const FBox Bounds = WorldBounds(Stage, Prim, &Warnings);
			const FBox Box = Mesh->GetBoundingBox();
			if (Bounds.IsValid && Box.IsValid)
			{
				double Error = BoundsError(Box, PrimTransform, Bounds);
				// Tries how much of the placement the vertices already hold: none of it (the
				// prim's transform, set above), the prim's own step (the parent's transform) or
				// all of it (the identity). A candidate has to win by more than 0.01, so near ties
				// keep the earlier choice and rounding does not decide.
				for (const FTransform& Candidate : {ParentTransform, FTransform::Identity})
				{
					const double CandidateError = BoundsError(Box, Candidate, Bounds);
					if (CandidateError + 0.01 < Error)
					{
						Placement = Candidate;
						Error = CandidateError;
					}
				}
				// Allows 5 % of the part's largest side plus 0.5 cm. For a 200 cm part the limit
				// is 10.5, and as both corners count, a plain shift of more than 5.25 cm triggers
				// the warning.
				if (Error > LargestSide(Bounds) * 0.05 + 0.5)
				{
					Warnings.Add(FString::Printf(TEXT("Part %s sits %.1f cm from where the package places it; check the asset."), *PartName(Prim), Error));
				}
			}
			// Slots belong to the mesh, not to the record, so the first prim found decides the
			// material for all of the mesh's copies.
			if (Count == 0)
			{
				BindPartMaterial(Mesh, Prim);
				if (Mesh->GetStaticMaterials().Num() > 1)
				{
					Warnings.Add(FString::Printf(TEXT("Part %s has several materials; they are matched to the package's by position."), *PartName(Prim)));
				}
			}
			const FString Base = PartName(Prim);
			FString Name = Base;
			// Each candidate is checked against all the names in use: three parts called Leg
			// become Leg, Leg_2 and Leg_3.
			for (int32 Suffix = 2; UsedNames.Contains(Name); ++Suffix)
			{
				Name = FString::Printf(TEXT("%s_%d"), *Base, Suffix);
			}
			UsedNames.Add(Name);
			Records.Add(FTeskuStagedMesh{Mesh, Name, Path, Placement, false});
			++Count;
		}
		// A mesh with no prim on the stage still gets a record, with an empty path, so it is not
		// lost from the import.
		if (Count == 0)
		{
			const FString ObjectName = Mesh ? Mesh->GetName() : FString();
			Records.Add(FTeskuStagedMesh{Mesh, ObjectName, FString(), FTransform::Identity, false});
			Warnings.Add(FString::Printf(TEXT("Could not tell which part of the package %s is; it is left at the package origin."), *ObjectName));
		}
	}
	return Records;
}

TArray<FTeskuStagedMesh> FTeskuStageGeometry::KeepParts(const TArray<FTeskuStagedMesh>& Records, const FString& PackageFileName)
{
	TArray<FTeskuStagedMesh> Entries;
	TSet<UStaticMesh*> Baked;
	for (const FTeskuStagedMesh& Record : Records)
	{
		FTeskuStagedMesh Entry = Record;
		Entry.bKeptPart = true;
		// Records can share a mesh, and a second bake would put rotation and scale on top of those
		// already in its vertices.
		if (!Baked.Contains(Record.Mesh))
		{
			Baked.Add(Record.Mesh);
			// Translation is left out of the bake and stays in the entry. A part at x 100 turned
			// by 90 degrees gets turned vertices around its own origin and an entry that moves it
			// by 100.
			BakeTransform(Record.Mesh, FTransform(Record.Transform.GetRotation(), FVector::ZeroVector, Record.Transform.GetScale3D()));
		}
		// A mesh standing for several prims holds the first one's rotation and scale; every copy is
		// placed at its own prim's place by translation alone.
		Entry.Transform = FTransform(Record.Transform.GetTranslation());
		Entries.Add(MoveTemp(Entry));
	}
	UE_LOG(LogTesku, Log, TEXT("Stage import: %s -> %d parts kept"), *PackageFileName, Entries.Num());
	return Entries;
}

UStaticMesh* FTeskuStageGeometry::MergeParts(const TArray<FTeskuStagedMesh>& Records)
{
	FMeshDescription Merged;
	// The attributes must exist before anything is appended, since the new description starts
	// without them.
	FStaticMeshAttributes(Merged).Register();
	UStaticMesh* Target = nullptr;
	TArray<FStaticMaterial> DistinctSlots;
	for (const FTeskuStagedMesh& Record : Records)
	{
		const FMeshDescription* Description = Record.Mesh ? Record.Mesh->GetMeshDescription(0) : nullptr;
		if (!Description || Description->Triangles().Num() == 0)
		{
			continue;
		}
		if (!Target)
		{
			// The first mesh with triangles receives the result. Its own geometry is appended like
			// the others', and it is not overwritten until the loop has read every record.
			Target = Record.Mesh;
		}
		FAppendSettings Settings;
		// Moves each part into the common frame as it is appended, so the merged mesh needs no
		// further placement.
		Settings.MeshTransform = Record.Transform;
		FStaticMeshOperations::AppendMeshDescription(*Description, Merged, Settings);
		for (const FStaticMaterial& Slot : Record.Mesh->GetStaticMaterials())
		{
			// Parts that share a material share its slot; the first slot found under an imported
			// name is the one kept.
			if (!DistinctSlots.FindByPredicate([&Slot](const FStaticMaterial& Known) { return Known.ImportedMaterialSlotName == Slot.ImportedMaterialSlotName; }))
			{
				DistinctSlots.Add(Slot);
			}
		}
	}
	if (!Target)
	{
		return nullptr;
	}
	TArray<FStaticMaterial> Slots;
	// Slots are rebuilt in the order of the merged polygon groups, so that a section and its slot
	// have the same index. A group whose name no part's slot has gets an empty slot of that name
	// rather than shifting those after it.
	const TPolygonGroupAttributesRef<FName> GroupNames = FStaticMeshAttributes(Merged).GetPolygonGroupMaterialSlotNames();
	for (const FPolygonGroupID Group : Merged.PolygonGroups().GetElementIDs())
	{
		const FName Name = GroupNames[Group];
		const FStaticMaterial* Known = DistinctSlots.FindByPredicate([Name](const FStaticMaterial& Slot) { return Slot.ImportedMaterialSlotName == Name; });
		Slots.Add(Known ? *Known : FStaticMaterial(nullptr, Name, Name));
	}
	Target->Modify();
	Target->CreateMeshDescription(0, MoveTemp(Merged));
	Target->SetStaticMaterials(Slots);
	// The old section maps describe the target's former sections; left in place, they could send
	// merged sections to the wrong slots.
	Target->GetSectionInfoMap().Clear();
	Target->GetOriginalSectionInfoMap().Clear();
	Target->CommitMeshDescription(0);
	return Target;
}

const FTeskuStagePart* FTeskuStageGeometry::FindPartOfMesh(UStaticMesh* Mesh, const TArray<FTeskuStagePart>& Parts)
{
	for (const FString& Path : Tesku::Private::StageGeometry::PrimPathsOf(Mesh))
	{
		for (const FTeskuStagePart& Part : Parts)
		{
			// The added slash keeps /Chair/Leg from claiming /Chair/Leg2, while /Chair/Leg/Mesh
			// still matches.
			if (Path.Equals(Part.PrimPath, ESearchCase::IgnoreCase) || Path.StartsWith(Part.PrimPath + TEXT("/"), ESearchCase::IgnoreCase))
			{
				return &Part;
			}
		}
	}
	const FString ObjectName = Mesh ? Mesh->GetName() : FString();
	// Fallback for meshes whose prim paths lead nowhere: the first part, in list order, whose name
	// appears in the mesh's object name.
	for (const FTeskuStagePart& Part : Parts)
	{
		if (!Part.Name.IsEmpty() && ObjectName.Contains(Part.Name, ESearchCase::IgnoreCase))
		{
			return &Part;
		}
	}
	return nullptr;
}

TArray<FTeskuStagedMesh> FTeskuStageGeometry::AssignEntities(const TArray<UStaticMesh*>& Meshes, const TArray<FTeskuStagePart>& Parts,
	TArray<FString>& Warnings, const FString& PackageFileName)
{
	TArray<FTeskuStagedMesh> Entries;
	for (UStaticMesh* Mesh : Meshes)
	{
		const FTeskuStagePart* Part = FindPartOfMesh(Mesh, Parts);
		if (!Part)
		{
			const FString ObjectName = Mesh ? Mesh->GetName() : FString();
			Entries.Add(FTeskuStagedMesh{Mesh, ObjectName, FString(), FTransform::Identity, false});
			Warnings.Add(FString::Printf(TEXT("Could not tell which entity %s belongs to; placed at the package origin."), *ObjectName));
			continue;
		}
		Entries.Add(FTeskuStagedMesh{Mesh, Part->Name, Part->PrimPath, Part->Transform, false});
		const FBox Box = Mesh->GetBoundingBox();
		if (Part->WorldBounds.IsValid && Box.IsValid)
		{
			const double LocalError = BoundsError(Box, Part->Transform, Part->WorldBounds);
			const double WorldError = BoundsError(Box, FTransform::Identity, Part->WorldBounds);
			// World error being the smaller means that the vertices are already in world space.
			// For a part at x 100 with vertices from 100 to 110, the local error is 200 and the
			// world error 0. Baking the inverse brings them to 0 to 10, and the entry's transform
			// then puts them back.
			if (LocalError > WorldError + 0.01)
			{
				const FVector Scale = Part->Transform.GetScale3D();
				// A scale of nearly zero on all three axes cannot be inverted; the identity makes
				// BakeTransform leave the mesh alone.
				const bool bDegenerate = FMath::Abs(Scale.X) <= 1e-8 && FMath::Abs(Scale.Y) <= 1e-8 && FMath::Abs(Scale.Z) <= 1e-8;
				BakeTransform(Mesh, bDegenerate ? FTransform::Identity : Part->Transform.Inverse());
			}
			UE_LOG(LogTesku, Log, TEXT("Entity %s: entity-local error %.2f cm, world error %.2f cm"), *Part->Name, LocalError, WorldError);
		}
	}
	UE_LOG(LogTesku, Log, TEXT("Stage import: %s -> %d entity meshes"), *PackageFileName, Entries.Num());
	return Entries;
}

FBox FTeskuStageGeometry::DescriptionBounds(const UStaticMesh* Mesh)
{
	FBox Box(ForceInit);
	const FMeshDescription* Description = Mesh ? Mesh->GetMeshDescription(0) : nullptr;
	if (!Description)
	{
		return Box;
	}
	const TVertexAttributesConstRef<FVector3f> Positions = FStaticMeshConstAttributes(*Description).GetVertexPositions();
	// Takes in every vertex, even one no triangle uses, and ignores the build scale; FaceBounds
	// differs on both points.
	for (const FVertexID Vertex : Description->Vertices().GetElementIDs())
	{
		Box += FVector(Positions[Vertex]);
	}
	return Box;
}

FBox FTeskuStageGeometry::FaceBounds(const UStaticMesh* Mesh)
{
	const FMeshDescription* Description = Mesh ? Mesh->GetMeshDescription(0) : nullptr;
	if (!Description || Description->Triangles().Num() == 0)
	{
		return FBox(ForceInit);
	}
	const TVertexAttributesConstRef<FVector3f> Positions = FStaticMeshConstAttributes(*Description).GetVertexPositions();
	// Vertex ids index the raw array directly, so gaps left by removed vertices do no harm as long
	// as the id's value is used and not a running count.
	const FVector3f* Points = Positions.GetRawArray().GetData();
	const FVector3f Scale(Mesh->GetSourceModel(0).BuildSettings.BuildScale3D);
	// Starts inside out so that the first corner sets both limits. The triangle check above
	// ensures that there is a corner.
	FVector3f Low(MAX_flt);
	FVector3f High(-MAX_flt);
	// Low and High are captured by reference, so whichever way this runs, it must be finished
	// before they are read at the end.
	auto Widen = [Description, Points, Scale, &Low, &High]() {
		for (const FTriangleID Triangle : Description->Triangles().GetElementIDs())
		{
			for (const FVertexID Vertex : Description->GetTriangleVertices(Triangle))
			{
				const FVector3f Point = Points[Vertex.GetValue()] * Scale;
				Low = Low.ComponentMin(Point);
				High = High.ComponentMax(Point);
			}
		}
	};
	// A large mesh's corners are read on a worker while the loop keeps going, as its bake is.
	if (Description->Triangles().Num() >= Tesku::Private::StageGeometry::WorkerBakeTriangles && UE::CoreUObject::CanRunLoopWhileWorking())
	{
		UE::CoreUObject::RunWorkWhileLoopRuns(Widen);
	}
	else
	{
		Widen();
	}
	// Through the sphere bounds a build keeps, so the box is the one read back from a built mesh.
	return FBoxSphereBounds(FBox(FVector(Low), FVector(High))).GetBox();
}

int32 FTeskuStageGeometry::DescriptionTriangles(const UStaticMesh* Mesh)
{
	const FMeshDescription* Description = Mesh ? Mesh->GetMeshDescription(0) : nullptr;
	// Counts the first source model; a null mesh or one without a description gives 0, the same as
	// an empty one.
	return Description ? Description->Triangles().Num() : 0;
}
