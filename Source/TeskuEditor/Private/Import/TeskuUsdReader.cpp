/*
 * Reads a USD file into one FTeskuUsdAssetInfo. ReadUsdPackage opens the stage, passes it to
 * ReadStageInfo and turns failures into errors that name the file without its folder.
 * ReadStageInfo first reads units and the root prim, then walks the stage once to gather meshes,
 * labels, bodies, material slots, colliders and physics materials. Colliders and slot materials
 * are worked out after the walk, because they need the finished lists; bounds, display name and
 * readiness level come last. The helpers fill the same Info, so the order of their calls matters.
 */
#include "TeskuUsdReader.h"

#include "Dom/JsonObject.h"
#include "HAL/PlatformMemory.h"
#include "Import/TeskuAssetNaming.h"
#include "Import/TeskuEnrichmentParser.h"
#include "Import/TeskuImportPipeline.h"
#include "Import/TeskuUsdAssetInfo.h"
#include "Import/TeskuUsdCollider.h"
#include "Import/TeskuUsdMaterialSlot.h"
#include "Import/TeskuUsdPhysicsMaterial.h"
#include "Import/TeskuUsdTexture.h"
#include "Misc/Paths.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "TeskuLog.h"
#include "TeskuUsdValues.h"
#include "UnrealUSDWrapper.h"
#include "USDConversionUtils.h"
#include "USDTypesConversion.h"
#include "UsdMemory.h"
#include "pxr/base/gf/bbox3d.h"
#include "pxr/base/tf/errorMark.h"
#include "pxr/base/vt/types.h"
#include "pxr/usd/sdf/assetPath.h"
#include "pxr/usd/usd/modelAPI.h"
#include "pxr/usd/usd/primRange.h"
#include "pxr/usd/usdGeom/bboxCache.h"
#include "pxr/usd/usdGeom/mesh.h"
#include "pxr/usd/usdGeom/metrics.h"
#include "pxr/usd/usdGeom/subset.h"
#include "pxr/usd/usdGeom/tokens.h"
#include "pxr/usd/usdGeom/xformable.h"
#include "pxr/usd/usdPhysics/collisionAPI.h"
#include "pxr/usd/usdPhysics/massAPI.h"
#include "pxr/usd/usdPhysics/materialAPI.h"
#include "pxr/usd/usdPhysics/meshCollisionAPI.h"
#include "pxr/usd/usdPhysics/metrics.h"
#include "pxr/usd/usdPhysics/rigidBodyAPI.h"
#include "pxr/usd/usdShade/materialBindingAPI.h"
#include "pxr/usd/usdShade/shader.h"

#include <cmath>

namespace Tesku::Private::UsdReader
{
	/** The channels of a preview surface, in the order their textures are listed. */
	struct FChannel
	{
		const TCHAR* Channel;
		const char* Input;
	};
	constexpr FChannel Channels[] = {
		{TEXT("albedo"), "diffuseColor"}, {TEXT("metallic"), "metallic"}, {TEXT("roughness"), "roughness"}, {TEXT("normal"), "normal"},
		{TEXT("ior"), "ior"}, {TEXT("occlusion"), "occlusion"}, {TEXT("emissive"), "emissiveColor"}, {TEXT("opacity"), "opacity"},
	};

	// Zero, negative, infinite and NaN units become 1, so multiplying by the result cannot
	// collapse or mirror a size.
	double UnitOrOne(double Value)
	{
		return std::isfinite(Value) && Value > 0.0 ? Value : 1.0;
	}

	bool ContainsIgnoringCase(const TArray<FString>& List, const FString& Value)
	{
		return List.ContainsByPredicate([&Value](const FString& Entry) { return Entry.Equals(Value, ESearchCase::IgnoreCase); });
	}

	void AddUnique(TArray<FString>& List, const FString& Value)
	{
		if (!ContainsIgnoringCase(List, Value))
		{
			List.Add(Value);
		}
	}

	// Empty text means None, as for an approximation that was not authored, while text that
	// matches no entry gives Unknown. Case is ignored.
	ETeskuColliderApproximation ApproximationOf(const FString& Text)
	{
		struct FEntry
		{
			const TCHAR* Token;
			ETeskuColliderApproximation Approximation;
		};
		static const FEntry Entries[] = {
			{TEXT("none"), ETeskuColliderApproximation::None}, {TEXT("convexHull"), ETeskuColliderApproximation::ConvexHull},
			{TEXT("convexDecomposition"), ETeskuColliderApproximation::ConvexDecomposition},
			{TEXT("meshSimplification"), ETeskuColliderApproximation::MeshSimplification},
			{TEXT("boundingCube"), ETeskuColliderApproximation::BoundingCube}, {TEXT("boundingSphere"), ETeskuColliderApproximation::BoundingSphere},
			{TEXT("sdf"), ETeskuColliderApproximation::Sdf},
		};
		if (Text.IsEmpty())
		{
			return ETeskuColliderApproximation::None;
		}
		for (const FEntry& Entry : Entries)
		{
			if (Text.Equals(Entry.Token, ESearchCase::IgnoreCase))
			{
				return Entry.Approximation;
			}
		}
		return ETeskuColliderApproximation::Unknown;
	}

	const TCHAR* LevelText(ETeskuSimReadyLevel Level)
	{
		switch (Level)
		{
		case ETeskuSimReadyLevel::SimReady: return TEXT("sim_ready");
		case ETeskuSimReadyLevel::CollidersOnly: return TEXT("colliders_only");
		default: return TEXT("visual_only");
		}
	}

	// An attribute without an authored number gives 0, so callers cannot tell a missing value from
	// a written 0.
	float ReadFloatOrZero(const pxr::UsdAttribute& Attribute)
	{
		double Value = 0.0;
		return FTeskuUsdValues::ReadAuthoredNumber(Attribute, Value) ? static_cast<float>(Value) : 0.0f;
	}

	/** Closes the allocator scope on every way out of the read. */
	struct FReadScope
	{
		// Scopes nest: ReadUsdPackage, ReadStageInfo and ReadSlotMaterial each open one, so each
		// activation needs exactly one matching deactivation.
		FReadScope() { FUsdMemoryManager::ActivateAllocator(EUsdActiveAllocator::System); }
		~FReadScope() { FUsdMemoryManager::DeactivateAllocator(EUsdActiveAllocator::System); }
	};
}

TValueOrError<FTeskuUsdAssetInfo, FTeskuError> FTeskuImportPipeline::ReadInfo(const FString& Path)
{
	return FTeskuUsdReader::ReadUsdPackage(Path, true);
}

TValueOrError<FTeskuUsdAssetInfo, FTeskuError> FTeskuUsdReader::ReadUsdPackage(const FString& Path, bool bReadTextureBytes, pxr::UsdStageRefPtr* OutStage)
{
	using namespace Tesku::Private::UsdReader;
	if (Path.IsEmpty() || !FPaths::FileExists(Path))
	{
		return MakeError(FTeskuError::InvalidParams(FString::Printf(TEXT("USD file not found: %s"), *Path)));
	}
	FTeskuUsdAssetInfo Info;
	// The stage is opened by this full path, so it is also the text to look for when the path is
	// taken out of the reader's messages.
	Info.SourcePath = FPaths::ConvertRelativePathToFull(Path);
	const FString FileName = FPaths::GetCleanFilename(Path);
	FString Error;
	bool bRead = false;
	{
		const FReadScope Scope;
		// What the reader says went wrong (a limit it met, a line it could not read), with this
		// computer's path of the file reduced to its name.
		const pxr::TfErrorMark Mark;
		// The error mark has to be set before this call, since it sees only errors raised after
		// it. LoadAll loads payloads too, so the walk meets their prims. The stage cache is not
		// used, so the stage is not kept alive there after the read.
		UE::FUsdStage Stage = UnrealUSDWrapper::OpenStage(*Info.SourcePath, EUsdInitialLoadSet::LoadAll, false, false);
		if (!Stage)
		{
			FString Reason(Mark.GetFirstCommentary());
			// For /data/chair.usdz, the message "/data/chair.usdz: bad token" becomes "bad token";
			// the next line shortens any later mention of the path to chair.usdz.
			Reason.RemoveFromStart(Info.SourcePath + TEXT(": "), ESearchCase::CaseSensitive);
			Reason.ReplaceInline(*Info.SourcePath, *FileName, ESearchCase::CaseSensitive);
			// The refused layer's memory is free again; the system gets it back, not only the allocator.
			FPlatformMemory::Trim();
			return MakeError(FTeskuError::Service(Reason.IsEmpty() ? FString::Printf(TEXT("Could not open %s as a USD stage."), *FileName)
				: FString::Printf(TEXT("Could not open %s as a USD stage: %s"), *FileName, *Reason), TEXT("usd_open_failed")));
		}
		bRead = ReadStageInfo(Stage.GetUsdStage(), Info, bReadTextureBytes, Error);
		// The caller's reference keeps the stage alive past the Reset below; without OutStage the
		// Reset drops it.
		if (bRead && OutStage) { *OutStage = Stage.GetUsdStage(); }
		// Released inside the scope, so the stage's memory is freed while the same allocator is
		// active as when it was opened.
		Stage.Reset();
	}
	if (!bRead)
	{
		FPlatformMemory::Trim();
		return MakeError(FTeskuError::Service(FString::Printf(TEXT("%s: %s"), *FileName, Error.IsEmpty() ? TEXT("could not read the stage.") : *Error),
			TEXT("usd_read_failed")));
	}
	UE_LOG(LogTesku, Log, TEXT("Read %s: '%s', %s-up, %g m/unit, %d meshes, ~%lld tris, %d slots, %d colliders, %d physics materials, %s, enrichment %s"),
		*FileName, *Info.DisplayName, *Info.UpAxis, Info.MetersPerUnit, Info.MeshCount, static_cast<long long>(Info.TriangleCount),
		Info.MaterialSlots.Num(), Info.Colliders.Num(), Info.PhysicsMaterials.Num(), LevelText(Info.SimReadyLevel),
		Info.IsMinted() ? TEXT("present") : TEXT("absent"));
	return MakeValue(MoveTemp(Info));
}

bool FTeskuUsdReader::ReadStageInfo(const pxr::UsdStageRefPtr& Stage, FTeskuUsdAssetInfo& Info, bool bReadTextureBytes, FString& OutError)
{
	using namespace Tesku::Private::UsdReader;
	const FReadScope Scope;
	Info.UpAxis = UsdToUnreal::ConvertToken(pxr::UsdGeomGetStageUpAxis(Stage));
	// Read before the bounds, which are multiplied by it to give metres.
	Info.MetersPerUnit = UnitOrOne(pxr::UsdGeomGetStageMetersPerUnit(Stage));
	Info.KilogramsPerUnit = UnitOrOne(pxr::UsdPhysicsGetStageKilogramsPerUnit(Stage));

	pxr::UsdPrim Root = Stage->GetDefaultPrim();
	if (!Root)
	{
		// Without a default prim the first top-level prim stands in as root; a stage with no prims
		// at all fails the read.
		const pxr::UsdPrimSiblingRange Children = Stage->GetPseudoRoot().GetChildren();
		if (Children.empty())
		{
			OutError = TEXT("The package has no prims.");
			return false;
		}
		Root = Children.front();
		UE_LOG(LogTesku, Warning, TEXT("%s has no default prim; using %s."), *Info.SourcePath, *UsdToUnreal::ConvertPath(Root.GetPath()));
	}
	Info.DefaultPrimPath = UsdToUnreal::ConvertPath(Root.GetPath());
	Info.DefaultPrimName = UsdToUnreal::ConvertToken(Root.GetName());
	pxr::TfToken Kind;
	if (pxr::UsdModelAPI(Root).GetKind(&Kind) && !Kind.IsEmpty())
	{
		Info.RootKind = UsdToUnreal::ConvertToken(Kind);
	}
	ReadRootXformOps(Root, Info);

	const pxr::VtDictionary AssetInfo = Root.GetAssetInfo();
	if (const auto Name = AssetInfo.find("name"); Name != AssetInfo.end())
	{
		FTeskuUsdValues::UsdValueToString(Name->second, Info.AssetInfoName);
	}
	if (const auto Identifier = AssetInfo.find("identifier"); Identifier != AssetInfo.end())
	{
		FTeskuUsdValues::UsdValueToString(Identifier->second, Info.AssetInfoIdentifier);
	}

	const FString EnrichmentText = ReadEnrichmentText(Root);
	if (!EnrichmentText.IsEmpty())
	{
		FString EnrichmentError;
		// Enrichment that does not parse costs only a warning; the rest of the package is still
		// read.
		if (!ParseEnrichment(EnrichmentText, Info.Enrichment, &EnrichmentError))
		{
			UE_LOG(LogTesku, Warning, TEXT("%s: enrichment could not be read: %s"), *Info.SourcePath, *EnrichmentError);
		}
	}
	ReadSemanticLabels(Root, Info.ClassLabels, Info.MaterialLabels);
	ReadSemanticQCodes(Root, Info);
	// Must run before the walk: it fills AppliedSchemas, from which the next line learns whether
	// the root is a rigid body, and the mass that child bodies must not replace.
	ReadRootPhysics(Root, Info);

	const bool bRootIsBody = ContainsIgnoringCase(Info.AppliedSchemas, TEXT("PhysicsRigidBodyAPI"));
	// The root is counted here and skipped as a body in the walk, so a root body with two child
	// bodies gives 3.
	int32 RigidBodies = bRootIsBody ? 1 : 0;
	TArray<FString> PrimNames;
	bool bLabelsTaken = false;
	TArray<pxr::UsdPrim> Colliders;
	TArray<pxr::UsdPrim> MaterialPrims;
	// Covers the whole stage, not only what lies below Root. Instance proxies are included, so a
	// mesh inside a prototype that is instanced twice is counted twice.
	for (const pxr::UsdPrim& Prim : Stage->Traverse(pxr::UsdTraverseInstanceProxies(pxr::UsdPrimDefaultPredicate)))
	{
		const bool bIsRoot = Prim == Root;
		// Names of shaders and materials are kept out, so they cannot become candidates for the
		// display name.
		if (!Prim.IsA<pxr::UsdShadeShader>() && !Prim.IsA<pxr::UsdShadeMaterial>())
		{
			PrimNames.Add(UsdToUnreal::ConvertToken(Prim.GetName()));
		}
		// Labels on the root win. Otherwise the first prim in walk order with class labels
		// supplies them, and its material labels are used only when the root gave none.
		if (!bIsRoot && !bLabelsTaken && Info.ClassLabels.IsEmpty())
		{
			TArray<FString> ClassLabels;
			TArray<FString> MaterialLabels;
			ReadSemanticLabels(Prim, ClassLabels, MaterialLabels);
			if (!ClassLabels.IsEmpty())
			{
				Info.ClassLabels = MoveTemp(ClassLabels);
				if (Info.MaterialLabels.IsEmpty())
				{
					Info.MaterialLabels = MoveTemp(MaterialLabels);
				}
				bLabelsTaken = true;
			}
		}
		if (!bIsRoot && Prim.HasAPI<pxr::UsdPhysicsRigidBodyAPI>())
		{
			++RigidBodies;
			// Child bodies describe the asset only when the root is not a body itself. One enabled
			// or kinematic child is enough to set the flag, and the first positive mass is kept:
			// masses 0, 2.5 and 4 give 2.5.
			if (!bRootIsBody)
			{
				const pxr::UsdPhysicsRigidBodyAPI Body(Prim);
				Info.bRigidBody = Info.bRigidBody || FTeskuUsdValues::ReadAuthoredBool(Body.GetRigidBodyEnabledAttr(), true);
				Info.bKinematic = Info.bKinematic || FTeskuUsdValues::ReadAuthoredBool(Body.GetKinematicEnabledAttr(), false);
				double Mass = 0.0;
				if (!Info.bHasMass && Prim.HasAPI<pxr::UsdPhysicsMassAPI>() && FTeskuUsdValues::ReadAuthoredNumber(pxr::UsdPhysicsMassAPI(Prim).GetMassAttr(), Mass) && Mass > 0.0)
				{
					Info.bHasMass = true;
					Info.Mass = static_cast<float>(Mass);
				}
			}
		}
		if (Prim.IsA<pxr::UsdGeomMesh>())
		{
			++Info.MeshCount;
			const pxr::TfToken Purpose = pxr::UsdGeomImageable(Prim).ComputePurpose();
			// Guide and proxy meshes add no triangles, yet they count as meshes and their
			// materials still get slots.
			if (Purpose != UsdGeomTokens->guide && Purpose != UsdGeomTokens->proxy)
			{
				pxr::VtIntArray Counts;
				if (pxr::UsdGeomMesh(Prim).GetFaceVertexCountsAttr().Get(&Counts))
				{
					for (const int Count : Counts)
					{
						// A face with n corners splits into n - 2 triangles, so faces of 4, 4 and
						// 3 corners add 2 + 2 + 1 = 5. Faces with fewer than three corners add
						// nothing.
						Info.TriangleCount += Count > 2 ? Count - 2 : 0;
					}
				}
			}
			AddMaterialSlot(Info, MaterialPrims, pxr::UsdShadeMaterialBindingAPI(Prim).ComputeBoundMaterial(UsdShadeTokens->allPurpose, nullptr, true), Prim);
			for (const pxr::UsdGeomSubset& Subset : pxr::UsdGeomSubset::GetAllGeomSubsets(pxr::UsdGeomImageable(Prim)))
			{
				const pxr::UsdPrim SubsetPrim = Subset.GetPrim();
				// Only a subset with a binding of its own is asked. Without this test
				// ComputeBoundMaterial would answer with the material inherited from the mesh, and
				// the subset would be listed as bound to it.
				if (SubsetPrim.HasRelationship(UsdShadeTokens->materialBinding))
				{
					AddMaterialSlot(Info, MaterialPrims, pxr::UsdShadeMaterialBindingAPI(SubsetPrim).ComputeBoundMaterial(UsdShadeTokens->allPurpose, nullptr, true),
						SubsetPrim);
				}
			}
		}
		if (Prim.HasAPI<pxr::UsdPhysicsCollisionAPI>())
		{
			// Only collected for now: the physics material a collider is bound to may come later
			// in the walk.
			Colliders.Add(Prim);
		}
		if (Prim.HasAPI<pxr::UsdPhysicsMaterialAPI>())
		{
			const pxr::UsdPhysicsMaterialAPI Api(Prim);
			FTeskuUsdPhysicsMaterial Material;
			Material.PrimPath = UsdToUnreal::ConvertPath(Prim.GetPath());
			Material.Density = ReadFloatOrZero(Api.GetDensityAttr());
			Material.StaticFriction = ReadFloatOrZero(Api.GetStaticFrictionAttr());
			Material.DynamicFriction = ReadFloatOrZero(Api.GetDynamicFrictionAttr());
			Material.Restitution = ReadFloatOrZero(Api.GetRestitutionAttr());
			Info.PhysicsMaterials.Add(MoveTemp(Material));
		}
	}

	for (const pxr::UsdPrim& Prim : Colliders)
	{
		FTeskuUsdCollider Collider;
		Collider.PrimPath = UsdToUnreal::ConvertPath(Prim.GetPath());
		Collider.bEnabled = FTeskuUsdValues::ReadAuthoredBool(pxr::UsdPhysicsCollisionAPI(Prim).GetCollisionEnabledAttr(), true);
		if (Prim.HasAPI<pxr::UsdPhysicsMeshCollisionAPI>())
		{
			FString Approximation;
			FTeskuUsdValues::ReadAuthoredString(pxr::UsdPhysicsMeshCollisionAPI(Prim).GetApproximationAttr(), Approximation);
			// When the approximation is not authored, the text stays empty and the result is None.
			Collider.Approximation = ApproximationOf(Approximation);
		}
		else
		{
			// Without the mesh collision schema a mesh collides as it is, which is None; a
			// collider that is not a mesh, such as a cube prim, gets Unknown.
			Collider.Approximation = Prim.IsA<pxr::UsdGeomMesh>() ? ETeskuColliderApproximation::None : ETeskuColliderApproximation::Unknown;
		}
		Collider.bGuide = Prim.IsA<pxr::UsdGeomImageable>() && pxr::UsdGeomImageable(Prim).ComputePurpose() == UsdGeomTokens->guide;
		// With no physics binding, USD falls back to the general one. Such a material matches an
		// entry below only if it also carries the physics material schema; otherwise the collider
		// stays unbound.
		const pxr::UsdShadeMaterial PhysicsBinding = pxr::UsdShadeMaterialBindingAPI(Prim).ComputeBoundMaterial(pxr::TfToken("physics"), nullptr, true);
		if (PhysicsBinding)
		{
			const FString MaterialPath = UsdToUnreal::ConvertPath(PhysicsBinding.GetPrim().GetPath());
			for (FTeskuUsdPhysicsMaterial& Material : Info.PhysicsMaterials)
			{
				if (Material.PrimPath.Equals(MaterialPath, ESearchCase::IgnoreCase))
				{
					AddUnique(Material.BoundColliderPaths, Collider.PrimPath);
					break;
				}
			}
		}
		Info.Colliders.Add(MoveTemp(Collider));
	}

	// Decided only after the walk, when the number of slots is final. The lone slot loses its
	// material's name but keeps MaterialPath.
	if (Info.MaterialSlots.Num() == 1)
	{
		Info.MaterialSlots[0].SlotName = TEXT("default");
	}
	for (int32 Index = 0; Index < Info.MaterialSlots.Num(); ++Index)
	{
		// MaterialPrims runs parallel to MaterialSlots, so neither list may be sorted or filtered
		// before this loop.
		ReadSlotMaterial(pxr::UsdShadeMaterial(MaterialPrims[Index]), Info.MaterialSlots[Index], bReadTextureBytes, Info.SourcePath);
	}

	// Only default and render purposes count, so guide shapes such as collision hulls do not
	// enlarge the bounds. Invisible prims are left out as well, and authored extents hints are not
	// used.
	pxr::UsdGeomBBoxCache Bounds(pxr::UsdTimeCode::Default(), {UsdGeomTokens->default_, UsdGeomTokens->render}, false, false);
	const pxr::GfRange3d Range = Bounds.ComputeWorldBound(Root).ComputeAlignedRange();
	if (!Range.IsEmpty())
	{
		// Stage units to metres: with 0.01 metres per unit, a corner at 250 lies at 2.5.
		const FVector Min = UsdToUnreal::ConvertVector(Range.GetMin()) * Info.MetersPerUnit;
		const FVector Max = UsdToUnreal::ConvertVector(Range.GetMax()) * Info.MetersPerUnit;
		// Positive infinity in a corner shows up as its largest component and negative infinity as
		// its smallest, so testing both covers all three axes. On failure BoundsM keeps its
		// initial value.
		if (Min.ContainsNaN() || Max.ContainsNaN() || !FMath::IsFinite(Min.GetMax()) || !FMath::IsFinite(Max.GetMax()) || !FMath::IsFinite(Min.GetMin()) ||
			!FMath::IsFinite(Max.GetMin()))
		{
			UE_LOG(LogTesku, Warning, TEXT("%s has bounds that are not a number; they are left out."), *Info.SourcePath);
		}
		else
		{
			Info.BoundsM = FBox(Min, Max);
		}
	}

	// Runs this late because it takes the labels, names and enrichment gathered above.
	Info.DisplayName = ResolveDisplayName(Info, PrimNames);
	// Without colliders the level is VisualOnly even when there are rigid bodies; with two
	// colliders and no body it is CollidersOnly.
	Info.SimReadyLevel = Info.Colliders.IsEmpty() ? ETeskuSimReadyLevel::VisualOnly
		: (RigidBodies > 0 ? ETeskuSimReadyLevel::SimReady : ETeskuSimReadyLevel::CollidersOnly);
	return true;
}

void FTeskuUsdReader::ReadRootXformOps(const pxr::UsdPrim& Root, FTeskuUsdAssetInfo& Info)
{
	if (!Root.IsA<pxr::UsdGeomXformable>())
	{
		return;
	}
	// Ops are taken in their authored order, and a later accepted op of the same type replaces the
	// value of an earlier one.
	for (const pxr::UsdGeomXformOp& Op : pxr::UsdGeomXformable(Root).GetOrderedXformOps())
	{
		const FString Name = UsdToUnreal::ConvertToken(Op.GetOpName());
		// Recorded before the checks, so ops whose value is unreadable or unused are listed too.
		Info.RootOpNames.Add(Name);
		const bool bFamily = Name.Contains(TEXT("quorvane"), ESearchCase::IgnoreCase);
		pxr::VtValue Value;
		if (!Op.Get(&Value) || Value.IsEmpty())
		{
			continue;
		}
		// The plain scale op must match its name exactly, so a suffixed op such as
		// xformOp:scale:pivot is passed over unless its name contains the family word.
		if (Op.GetOpType() == pxr::UsdGeomXformOp::TypeScale && (bFamily || Name.Equals(TEXT("xformOp:scale"), ESearchCase::IgnoreCase)))
		{
			FVector Scale;
			if (!FTeskuUsdValues::UsdValueToVector(Value, Scale))
			{
				continue;
			}
			if (Scale.ContainsNaN() || !FMath::IsFinite(Scale.X) || !FMath::IsFinite(Scale.Y) || !FMath::IsFinite(Scale.Z))
			{
				// A scale that is not a number counts as none.
				UE_LOG(LogTesku, Warning, TEXT("%s: root scale op %s is not a number; it is ignored."), *Info.SourcePath, *Name);
				continue;
			}
			// Each axis may differ from X by up to 0.0001. A scale of (2, 2, 2.5) is reported and
			// then used as 2.
			if (FMath::Abs(Scale.X - Scale.Y) > UE_KINDA_SMALL_NUMBER || FMath::Abs(Scale.X - Scale.Z) > UE_KINDA_SMALL_NUMBER)
			{
				UE_LOG(LogTesku, Warning, TEXT("%s: root scale op %s is not uniform (%s); using X."), *Info.SourcePath, *Name,
					*FString::Printf(TEXT("X=%3.3f Y=%3.3f Z=%3.3f"), Scale.X, Scale.Y, Scale.Z));
			}
			Info.RootScale = Scale.X;
		}
		else if (Op.GetOpType() == pxr::UsdGeomXformOp::TypeRotateX && (bFamily || Name.Equals(TEXT("xformOp:rotateX"), ESearchCase::IgnoreCase)))
		{
			double Degrees = 0.0;
			if (FTeskuUsdValues::UsdValueToDouble(Value, Degrees))
			{
				Info.RootRotateX = Degrees;
			}
		}
	}
}

// Strings come back as they are and objects as condensed JSON; null, numbers, booleans and arrays
// give empty text, which ReadEnrichmentText's caller treats as no enrichment.
FString FTeskuUsdReader::JsonValueToText(const TSharedPtr<FJsonValue>& Value)
{
	if (!Value.IsValid())
	{
		return FString();
	}
	if (Value->Type == EJson::String)
	{
		return Value->AsString();
	}
	if (Value->Type == EJson::Object)
	{
		FString Text;
		const TSharedRef<TJsonWriter<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>> Writer = TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text);
		FJsonSerializer::Serialize(Value->AsObject(), Writer);
		return Text;
	}
	return FString();
}

FString FTeskuUsdReader::ReadEnrichmentText(const pxr::UsdPrim& Root)
{
	const pxr::VtDictionary CustomData = Root.GetCustomData();
	if (CustomData.empty())
	{
		return FString();
	}
	// The colon separates levels of nested dictionaries: this looks for the key enrichment inside
	// the dictionary quorvane. If found, it decides the result and the string form below is not
	// tried.
	if (const pxr::VtValue* Found = CustomData.GetValueAtPath("quorvane:enrichment", ":"))
	{
		FString Text;
		if (FTeskuUsdValues::UsdValueToString(*Found, Text))
		{
			return Text;
		}
		// Enrichment stored as a USD dictionary instead of a string is turned into JSON text, so
		// the parser has one kind of input.
		return JsonValueToText(FTeskuUsdValues::UsdValueToJson(*Found, 0));
	}
	const auto Family = CustomData.find("quorvane");
	FString Text;
	// The other layout: quorvane is itself one string, holding JSON or a Python literal with an
	// enrichment field.
	if (Family == CustomData.end() || !FTeskuUsdValues::UsdValueToString(Family->second, Text))
	{
		return FString();
	}
	const TSharedPtr<FJsonValue> Parsed = ParseJsonOrPythonLiteral(Text);
	if (!Parsed.IsValid() || Parsed->Type != EJson::Object || !Parsed->AsObject()->HasField(TEXT("enrichment")))
	{
		return FString();
	}
	return JsonValueToText(Parsed->AsObject()->TryGetField(TEXT("enrichment")));
}

void FTeskuUsdReader::ReadSemanticLabels(const pxr::UsdPrim& Prim, TArray<FString>& OutClassLabels, TArray<FString>& OutMaterialLabels)
{
	static const FString Prefix = TEXT("semantics:labels:");
	for (const pxr::UsdAttribute& Attribute : Prim.GetAttributes())
	{
		const FString Name = UsdToUnreal::ConvertToken(Attribute.GetName());
		if (!Name.StartsWith(Prefix, ESearchCase::CaseSensitive))
		{
			continue;
		}
		const FString Rest = Name.Mid(Prefix.Len());
		// The remainder must match exactly: semantics:labels:class is taken, while
		// semantics:labels:class_qcode is passed over here and read by ReadSemanticQCodes.
		const bool bClass = Rest.Equals(TEXT("class"), ESearchCase::CaseSensitive);
		if (!bClass && !Rest.Equals(TEXT("material"), ESearchCase::CaseSensitive))
		{
			continue;
		}
		pxr::VtValue Value;
		if (Attribute.Get(&Value) && !Value.IsEmpty())
		{
			(bClass ? OutClassLabels : OutMaterialLabels).Append(FTeskuUsdValues::UsdValueToStrings(Value));
		}
	}
}

void FTeskuUsdReader::ReadSemanticQCodes(const pxr::UsdPrim& Root, FTeskuUsdAssetInfo& Info)
{
	const TPair<const char*, TArray<FString>*> Lists[] = {
		{"semantics:labels:class_qcode", &Info.ClassQCodes},
		{"semantics:labels:material_qcode", &Info.MaterialQCodes},
		{"semantics:labels:wikidata_qcode", &Info.WikidataQCodes},
	};
	for (const auto& [Name, List] : Lists)
	{
		// Only the root is asked for these codes; unlike the labels, they have no fallback to
		// other prims.
		const pxr::UsdAttribute Attribute = Root.GetAttribute(pxr::TfToken(Name));
		pxr::VtValue Value;
		if (Attribute && Attribute.Get(&Value) && !Value.IsEmpty())
		{
			*List = FTeskuUsdValues::UsdValueToStrings(Value);
		}
	}
}

void FTeskuUsdReader::ReadRootPhysics(const pxr::UsdPrim& Root, FTeskuUsdAssetInfo& Info)
{
	double Number = 0.0;
	// The physx attributes are looked up by name, whether or not a matching schema is applied to
	// the root.
	if (FTeskuUsdValues::ReadAuthoredNumber(Root.GetAttribute(pxr::TfToken("physxRigidBody:linearDamping")), Number))
	{
		Info.LinearDamping = static_cast<float>(Number);
	}
	if (FTeskuUsdValues::ReadAuthoredNumber(Root.GetAttribute(pxr::TfToken("physxRigidBody:angularDamping")), Number))
	{
		Info.AngularDamping = static_cast<float>(Number);
	}
	Info.bEnableCcd = FTeskuUsdValues::ReadAuthoredBool(Root.GetAttribute(pxr::TfToken("physxRigidBody:enableCCD")), false);
	for (const pxr::TfToken& Schema : Root.GetAppliedSchemas())
	{
		Info.AppliedSchemas.Add(UsdToUnreal::ConvertToken(Schema));
	}
	if (Root.HasAPI<pxr::UsdPhysicsRigidBodyAPI>())
	{
		const pxr::UsdPhysicsRigidBodyAPI Body(Root);
		// The schema alone makes the root a body: the enabled flag defaults to true when it is not
		// authored, the kinematic flag to false.
		Info.bRigidBody = FTeskuUsdValues::ReadAuthoredBool(Body.GetRigidBodyEnabledAttr(), true);
		Info.bKinematic = FTeskuUsdValues::ReadAuthoredBool(Body.GetKinematicEnabledAttr(), false);
	}
	if (Root.HasAPI<pxr::UsdPhysicsMassAPI>())
	{
		const pxr::UsdPhysicsMassAPI Mass(Root);
		// In USD physics a mass or density of 0 means unspecified, so only positive numbers are
		// stored.
		if (FTeskuUsdValues::ReadAuthoredNumber(Mass.GetMassAttr(), Number) && Number > 0.0)
		{
			Info.bHasMass = true;
			Info.Mass = static_cast<float>(Number);
		}
		if (FTeskuUsdValues::ReadAuthoredNumber(Mass.GetDensityAttr(), Number) && Number > 0.0)
		{
			Info.Density = static_cast<float>(Number);
		}
	}
}

void FTeskuUsdReader::AddMaterialSlot(FTeskuUsdAssetInfo& Info, TArray<pxr::UsdPrim>& MaterialPrims, const pxr::UsdShadeMaterial& Material,
	const pxr::UsdPrim& BoundPrim)
{
	if (!Material)
	{
		return;
	}
	const FString MaterialPath = UsdToUnreal::ConvertPath(Material.GetPrim().GetPath());
	// A material already seen is found by its path and reused, so two meshes sharing one material
	// give one slot with two bound prims.
	int32 Index = Info.MaterialSlots.IndexOfByPredicate([&MaterialPath](const FTeskuUsdMaterialSlot& Slot) { return Slot.MaterialPath.Equals(MaterialPath, ESearchCase::IgnoreCase); });
	if (Index == INDEX_NONE)
	{
		FTeskuUsdMaterialSlot Slot;
		Slot.SlotName = UsdToUnreal::ConvertToken(Material.GetPrim().GetName());
		Slot.MaterialPath = MaterialPath;
		Index = Info.MaterialSlots.Add(MoveTemp(Slot));
		// Added together with the slot, so the same index stays valid in both lists.
		MaterialPrims.Add(Material.GetPrim());
	}
	Tesku::Private::UsdReader::AddUnique(Info.MaterialSlots[Index].BoundPrimPaths, UsdToUnreal::ConvertPath(BoundPrim.GetPath()));
}

void FTeskuUsdReader::ReadSlotMaterial(const pxr::UsdShadeMaterial& Material, FTeskuUsdMaterialSlot& Slot, bool bReadTextureBytes, const FString& PackageFile)
{
	using namespace Tesku::Private::UsdReader;
	const FReadScope Scope;
	const pxr::UsdShadeShader Surface = Material.ComputeSurfaceSource(pxr::TfTokenVector{UsdShadeTokens->universalRenderContext});
	// A material without a surface shader leaves its slot with the default values and no textures.
	if (!Surface)
	{
		return;
	}
	const FString MaterialPath = UsdToUnreal::ConvertPath(Material.GetPrim().GetPath());
	pxr::TfToken Id;
	if (Surface.GetShaderId(&Id) && Id != pxr::TfToken("UsdPreviewSurface"))
	{
		UE_LOG(LogTesku, Verbose, TEXT("Material %s uses surface shader '%s', not UsdPreviewSurface; reading what it shares."), *MaterialPath,
			*UsdToUnreal::ConvertToken(Id));
	}
	for (const FChannel& Channel : Channels)
	{
		const pxr::UsdShadeInput Input = Surface.GetInput(pxr::TfToken(Channel.Input));
		if (!Input.GetAttr().IsValid() || !pxr::UsdShadeInput::IsInput(Input.GetAttr()))
		{
			continue;
		}
		// A connected texture takes precedence: the constant of the same input is not looked at
		// once a texture is recorded.
		const pxr::UsdShadeShader Texture = FTeskuUsdValues::FindConnectedUvTexture(Input);
		if (Texture)
		{
			FTeskuUsdTexture Record;
			Record.Channel = Channel.Channel;
			const pxr::UsdShadeInput File = Texture.GetInput(pxr::TfToken("file"));
			if (File)
			{
				const FString Resolved = UsdUtils::GetResolvedAssetPath(File.GetAttr());
				pxr::SdfAssetPath AssetPath;
				const FString Written = File.Get(&AssetPath) ? UsdToUnreal::ConvertString(AssetPath.GetAssetPath()) : FString();
				// The authored path stands in when resolving fails, so the record still names the
				// texture it wanted.
				Record.Path = Resolved.IsEmpty() ? Written : Resolved;
				// A path the resolver refused (outside the package, missing) is listed but never opened.
				if (bReadTextureBytes && !Record.Path.IsEmpty() && (Resolved.IsEmpty() || !FTeskuUsdValues::ReadTextureBytes(Resolved, PackageFile, Record.Bytes)))
				{
					UE_LOG(LogTesku, Warning, TEXT("Could not read texture '%s' for pass %s of %s."), *Record.Path, Channel.Channel, *MaterialPath);
					Record.Bytes.Reset();
				}
			}
			const pxr::UsdShadeInput ColorSpace = Texture.GetInput(pxr::TfToken("sourceColorSpace"));
			if (ColorSpace)
			{
				FTeskuUsdValues::ReadAuthoredString(ColorSpace.GetAttr(), Record.ColorSpace);
			}
			pxr::GfVec4f Scale(1.0f, 1.0f, 1.0f, 1.0f);
			pxr::GfVec4f Bias(0.0f, 0.0f, 0.0f, 0.0f);
			const pxr::UsdShadeInput ScaleInput = Texture.GetInput(pxr::TfToken("scale"));
			const pxr::UsdShadeInput BiasInput = Texture.GetInput(pxr::TfToken("bias"));
			const bool bScale = ScaleInput && ScaleInput.Get(&Scale);
			const bool bBias = BiasInput && BiasInput.Get(&Bias);
			// One authored input is enough, and the other keeps its neutral value: a scale of 2
			// alone is stored with bias 0. Only the first of the four components is kept.
			if (bScale || bBias)
			{
				Record.Scale = Scale[0];
				Record.Bias = Bias[0];
				Record.bHasScaleBias = true;
			}
			Slot.Textures.Add(MoveTemp(Record));
			continue;
		}
		pxr::VtValue Value;
		// Only authored constants are taken, so a schema fallback never overwrites the slot's own
		// default.
		if (!Input.GetAttr().HasAuthoredValue() || !Input.Get(&Value) || Value.IsEmpty())
		{
			continue;
		}
		const FString ChannelName = Channel.Channel;
		if (ChannelName == TEXT("albedo"))
		{
			FVector Color;
			if (FTeskuUsdValues::UsdValueToVector(Value, Color))
			{
				Slot.BaseColor = FLinearColor(static_cast<float>(Color.X), static_cast<float>(Color.Y), static_cast<float>(Color.Z), 1.0f);
			}
			continue;
		}
		double Number = 0.0;
		if (!FTeskuUsdValues::UsdValueToDouble(Value, Number))
		{
			continue;
		}
		// Constants for normal, occlusion and emissive match none of these names and are dropped;
		// those channels are recorded only through textures.
		if (ChannelName == TEXT("metallic")) { Slot.Metallic = static_cast<float>(Number); }
		else if (ChannelName == TEXT("roughness")) { Slot.Roughness = static_cast<float>(Number); }
		else if (ChannelName == TEXT("ior")) { Slot.Ior = static_cast<float>(Number); }
		else if (ChannelName == TEXT("opacity")) { Slot.Opacity = static_cast<float>(Number); }
	}
}
