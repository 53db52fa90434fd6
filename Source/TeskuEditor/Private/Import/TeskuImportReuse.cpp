/*
 * Finds meshes in the project that an import can build on, and copies a fresh mesh into an
 * existing one. The searches ask the asset registry by tag first and load only the assets whose
 * tags fit, then check the loaded mesh or its record, because tags alone do not decide. The
 * remaining methods derive names, sizes and triangle counts for the import result, or rewrite a
 * target's slots, geometry and sections together so that their material indices agree.
 */
#include "TeskuImportReuse.h"

#include "AssetRegistry/ARFilter.h"
#include "AssetRegistry/IAssetRegistry.h"
#include "Engine/StaticMesh.h"
#include "Templates/Casts.h"
#include "Mesh/TeskuGeometryKey.h"
#include "Import/TeskuImportPipeline.h"
#include "Import/TeskuImportResult.h"
#include "Import/TeskuImportedMesh.h"
#include "Import/TeskuTriangleCount.h"
#include "Materials/MaterialInterface.h"
#include "MeshDescription.h"
#include "Misc/PackageName.h"
#include "PhysicalMaterials/PhysicalMaterial.h"
#include "PhysicsEngine/BodySetup.h"
#include "Search/TeskuSearchIndex.h"
#include "TeskuAssetUserData.h"
#include "UObject/Package.h"

namespace Tesku::Private::TeskuImportReuse
{
	// Built on the first call rather than while the module loads, because it needs the UStaticMesh
	// class object.
	const FTopLevelAssetPath& StaticMeshClassPath()
	{
		static const FTopLevelAssetPath Path(UStaticMesh::StaticClass());
		return Path;
	}

	// Loads the asset when it is not in memory yet. A mesh without a Tesku record gives null, so
	// callers may use the record of a returned mesh without testing it again.
	UStaticMesh* LoadRecordedMesh(const FAssetData& Asset)
	{
		UStaticMesh* Mesh = Cast<UStaticMesh>(Asset.GetAsset());
		return Mesh && Mesh->GetAssetUserData<UTeskuAssetUserData>() ? Mesh : nullptr;
	}

	// Three compare-and-swap steps put the sides in ascending order: (3, 2, 1) becomes (2, 3, 1),
	// then (2, 1, 3), then (1, 2, 3). Without the third step the first two sides could stay
	// reversed.
	FVector Sorted(const FVector& V)
	{
		double Sides[3] = {V.X, V.Y, V.Z};
		if (Sides[0] > Sides[1]) { Swap(Sides[0], Sides[1]); }
		if (Sides[1] > Sides[2]) { Swap(Sides[1], Sides[2]); }
		if (Sides[0] > Sides[1]) { Swap(Sides[0], Sides[1]); }
		return FVector(Sides[0], Sides[1], Sides[2]);
	}
}

UStaticMesh* FTeskuImportReuse::FindLookHolder(const FString& AssetId, FString& OutLookName)
{
	using namespace Tesku::Private::TeskuImportReuse;
	if (AssetId.IsEmpty()) { return nullptr; }
	FTeskuSearchIndex::RegisterTags();
	FARFilter Filter;
	Filter.ClassPaths.Add(StaticMeshClassPath());
	// The unset value asks for any mesh that has the tag, whatever it holds; the id is compared
	// item by item below.
	Filter.TagsAndValues.Add(FName(TEXT("TeskuLookAssetIds")), TOptional<FString>());
	TArray<FAssetData> Assets;
	IAssetRegistry::GetChecked().GetAssets(Filter, Assets);
	for (const FAssetData& Asset : Assets)
	{
		// The tag holds a list of ids, so it is split and compared whole; a text search could hit
		// part of a longer id. Testing it first avoids loading meshes that cannot match.
		const TArray<FString> Ids = FTeskuSearchIndex::SplitList(Asset.GetTagValueRef(TEXT("TeskuLookAssetIds")));
		if (!Ids.ContainsByPredicate([&AssetId](const FString& Id) { return Id.Equals(AssetId, ESearchCase::IgnoreCase); })) { continue; }
		// The tag may be older than the record: only a look the record still has counts.
		UStaticMesh* Mesh = LoadRecordedMesh(Asset);
		const FTeskuLook* Look = Mesh ? Mesh->GetAssetUserData<UTeskuAssetUserData>()->FindLookByAssetId(AssetId) : nullptr;
		if (Look)
		{
			// The name is written only on a hit; on a null return the caller's string is as it
			// was.
			OutLookName = Look->Name;
			return Mesh;
		}
	}
	return nullptr;
}

// Works from cheap to costly: tags of possible holders, then the geometry key of Fresh, then a
// full comparison with each loaded mesh that has the same key.
UStaticMesh* FTeskuImportReuse::FindSameShapeMesh(const UStaticMesh* Fresh, const FString& AssetId, FString& OutReason)
{
	using namespace Tesku::Private::TeskuImportReuse;
	OutReason.Reset();
	if (!Fresh || !Fresh->IsMeshDescriptionValid(0) || !Fresh->GetMeshDescription(0))
	{
		OutReason = TEXT("no geometry to compare");
		return nullptr;
	}
	FTeskuSearchIndex::RegisterTags();
	const FName FreshPackage = Fresh->GetPackage() ? Fresh->GetPackage()->GetFName() : NAME_None;
	// Judges by tags alone, so nothing is loaded. It runs twice: to decide whether the key is
	// worth computing, and again on the meshes found by that key.
	auto MayTakeLook = [&AssetId, FreshPackage](const FAssetData& Asset) {
		// The class test matters for the second use, since the lookup by key does not filter by
		// class. The package test keeps Fresh from finding itself.
		if (Asset.AssetClassPath != StaticMeshClassPath() || Asset.PackageName == FreshPackage) { return false; }
		// The same asset is never its own retexture, and entities never take looks.
		if (!AssetId.IsEmpty() && Asset.GetTagValueRef(TEXT("TeskuAssetId")).Equals(AssetId, ESearchCase::IgnoreCase)) { return false; }
		return Asset.GetTagValueRef(TEXT("TeskuEntity")).IsEmpty();
	};
	// The key walks the whole description: a large mesh's holds the game thread for a long while, so
	// it is worked out only when some mesh with a key could take the look.
	{
		FARFilter Keyed;
		Keyed.ClassPaths.Add(StaticMeshClassPath());
		Keyed.TagsAndValues.Add(FName(TEXT("TeskuGeometryKey")), TOptional<FString>());
		TArray<FAssetData> WithKeys;
		IAssetRegistry::GetChecked().GetAssets(Keyed, WithKeys);
		if (!WithKeys.ContainsByPredicate(MayTakeLook))
		{
			OutReason = TEXT("no Tesku mesh here has this geometry");
			return nullptr;
		}
	}
	const FTeskuGeometryKey Key = FTeskuGeometryKey::Compute(Fresh);
	if (Key.Hash.IsEmpty())
	{
		OutReason = TEXT("no geometry to compare");
		return nullptr;
	}
	TMultiMap<FName, FString> Wanted;
	Wanted.Add(FName(TEXT("TeskuGeometryKey")), Key.Hash);
	TArray<FAssetData> Assets;
	IAssetRegistry::GetChecked().GetAssetsByTagValues(Wanted, Assets);
	for (const FAssetData& Asset : Assets)
	{
		if (!MayTakeLook(Asset)) { continue; }
		UStaticMesh* Candidate = LoadRecordedMesh(Asset);
		// An equal key only nominates a mesh; SameShape decides on the loaded pair. A mismatch
		// moves on to the next candidate, and any reason it left is kept for the caller.
		if (Candidate && Candidate != Fresh && FTeskuGeometryKey::SameShape(Candidate, Fresh, &OutReason)) { return Candidate; }
	}
	if (OutReason.IsEmpty()) { OutReason = TEXT("no Tesku mesh here has this geometry"); }
	return nullptr;
}

// For SM_Chair_Leg and the entity Leg the result is Chair, provided SanitizeAssetName leaves Leg
// as it is. The name then gets its prefix again in ResolveNames, so leaving "SM_" on would double
// it.
FString FTeskuImportReuse::ExistingAssetBaseName(const UStaticMesh* Mesh, const FString& EntityName)
{
	if (!Mesh) { return FString(); }
	FString Name = Mesh->GetName();
	if (Name.StartsWith(TEXT("SM_"), ESearchCase::IgnoreCase)) { Name.RightChopInline(3); }
	if (!EntityName.IsEmpty())
	{
		// The entity name is sanitized before the comparison because it may hold characters that
		// an asset name cannot.
		const FString Suffix = TEXT("_") + FTeskuImportPipeline::SanitizeAssetName(EntityName);
		if (Name.EndsWith(Suffix, ESearchCase::IgnoreCase)) { Name.LeftChopInline(Suffix.Len()); }
	}
	return Name;
}

FVector FTeskuImportReuse::MeshSizeM(const UStaticMesh* Mesh)
{
	const FBox Box = Mesh ? Mesh->GetBoundingBox() : FBox(ForceInit);
	// Unreal units are centimetres, so a box 250 units long gives 2.5 m.
	return Box.IsValid ? Box.GetSize() * 0.01 : FVector::ZeroVector;
}

// Overwrites only what the mesh can tell. Without a physical material or a record, the matching
// fields of the result keep their earlier values; a null mesh leaves the whole result alone.
void FTeskuImportReuse::DescribeMeshInResult(const UStaticMesh* Mesh, FTeskuImportResult& Result)
{
	if (!Mesh) { return; }
	Result.AssetPath = Mesh->GetPathName();
	Result.PackageFolder = FPackageName::GetLongPackagePath(Mesh->GetPackage()->GetName());
	Result.Triangles = CountTriangles(Mesh);
	Result.bNanite = Mesh->IsNaniteEnabled();
	Result.DimensionsM = MeshSizeM(Mesh);
	Result.MaterialPaths.Reset();
	for (const FStaticMaterial& Slot : Mesh->GetStaticMaterials())
	{
		// An empty slot adds an empty string, so the position in MaterialPaths stays the slot
		// index.
		Result.MaterialPaths.Add(Slot.MaterialInterface ? Slot.MaterialInterface->GetPathName() : FString());
	}
	const UBodySetup* Body = Mesh->GetBodySetup();
	if (Body && Body->PhysMaterial) { Result.PhysicalMaterialPath = Body->PhysMaterial->GetPathName(); }
	// The cast serves only to call GetAssetUserData; the record is read through a const pointer.
	if (const UTeskuAssetUserData* Record = const_cast<UStaticMesh*>(Mesh)->GetAssetUserData<UTeskuAssetUserData>())
	{
		Result.DisplayName = Record->DisplayName;
		Result.bMinted = Record->bMinted;
		Result.SimReadyLevel = Record->SimReadyLevel;
	}
}

// A mesh that appears in two entries counts twice. Two 1 m cubes whose centres lie 3 m apart along
// X give a size of 4 m on that axis.
void FTeskuImportReuse::SumEntityMeshes(FTeskuImportResult& Result, const TArray<FTeskuImportedMesh>& Entries)
{
	int32 Triangles = 0;
	FBox Union(ForceInit);
	for (const FTeskuImportedMesh& Entry : Entries)
	{
		if (!Entry.Mesh) { continue; }
		Triangles += CountTriangles(Entry.Mesh);
		const FBox Box = Entry.Mesh->GetBoundingBox();
		// Each box is moved into the shared space before it is added. A rotated box is enclosed by
		// a new axis-aligned one, so the total can exceed the tight size of the geometry.
		if (Box.IsValid) { Union += Box.TransformBy(Entry.Transform); }
	}
	Result.Triangles = Triangles;
	Result.DimensionsM = Union.IsValid ? Union.GetSize() * 0.01 : FVector::ZeroVector;
}

// First merges the slots by name, then copies the LODs, then rewrites the section maps through the
// slot mapping. The mapping has to be complete before the sections are written, because the merged
// order can differ from the order in Fresh.
void FTeskuImportReuse::ReimportInPlace(UStaticMesh* Target, const UStaticMesh* Fresh, TArray<FString>& Warnings)
{
	if (!Target || !Fresh) { return; }
	Target->Modify();
	const TArray<FStaticMaterial> OldSlots = Target->GetStaticMaterials();
	const TArray<FStaticMaterial>& NewSlots = Fresh->GetStaticMaterials();
	// Maps a slot index of Fresh to its index in the merged list. INDEX_NONE means not placed yet;
	// after the two loops below no such entry is left.
	TArray<int32> NewToResult;
	NewToResult.Init(INDEX_NONE, NewSlots.Num());
	TArray<FStaticMaterial> Slots;
	TArray<FString> Removed;
	TArray<FString> Appended;
	TArray<FString> Moved;

	// Surviving names keep the target's order but take the fresh material. Old slots A, B, C and
	// new slots C, A, D give A, C, D: B is removed, C moves from 2 to 1, D is appended, and
	// NewToResult is 1, 0, 2.
	for (int32 OldIndex = 0; OldIndex < OldSlots.Num(); ++OldIndex)
	{
		const int32 Found = NewSlots.IndexOfByPredicate([&](const FStaticMaterial& New) { return New.MaterialSlotName == OldSlots[OldIndex].MaterialSlotName; });
		if (Found == INDEX_NONE)
		{
			Removed.Add(OldSlots[OldIndex].MaterialSlotName.ToString());
			continue;
		}
		// A second old slot of the same name has nothing left to keep.
		if (NewToResult[Found] != INDEX_NONE) { continue; }
		NewToResult[Found] = Slots.Add(NewSlots[Found]);
		if (NewToResult[Found] != OldIndex) { Moved.Add(NewSlots[Found].MaterialSlotName.ToString()); }
	}
	// Also picks up a repeated name within Fresh, since the search above finds only its first
	// slot.
	for (int32 NewIndex = 0; NewIndex < NewSlots.Num(); ++NewIndex)
	{
		if (NewToResult[NewIndex] != INDEX_NONE) { continue; }
		NewToResult[NewIndex] = Slots.Add(NewSlots[NewIndex]);
		Appended.Add(NewSlots[NewIndex].MaterialSlotName.ToString());
	}
	const FString TargetName = Target->GetName();
	if (Removed.Num() > 0)
	{
		Warnings.Add(FString::Printf(TEXT("Material slot(s) %s are not in the new package and were removed from %s; material overrides on them are lost."),
			*FString::Join(Removed, TEXT(", ")), *TargetName));
	}
	// A target that had no slots gets no warning, as appending is then the expected outcome.
	if (Appended.Num() > 0 && OldSlots.Num() > 0)
	{
		Warnings.Add(FString::Printf(TEXT("Material slot(s) %s matched no existing slot of %s by name; appended."), *FString::Join(Appended, TEXT(", ")), *TargetName));
	}
	if (Moved.Num() > 0)
	{
		// Overrides on placed components are kept by index, so they now sit on another slot.
		Warnings.Add(FString::Printf(TEXT("Material slot(s) %s of %s moved to another index; material overrides on placed actors follow the index, not the name."),
			*FString::Join(Moved, TEXT(", ")), *TargetName));
	}

	// At least one LOD is kept even when Fresh reports no source models; the settings copy below
	// is therefore guarded by the real count.
	const int32 NumLods = FMath::Max(1, Fresh->GetNumSourceModels());
	Target->SetNumSourceModels(NumLods);
	// Polygon groups per LOD, used as the section count when Fresh has no section map. It stays 0
	// for a LOD without a description, which then gets no sections.
	TArray<int32> GroupCounts;
	GroupCounts.Init(0, NumLods);
	for (int32 Lod = 0; Lod < NumLods; ++Lod)
	{
		FStaticMeshSourceModel& To = Target->GetSourceModel(Lod);
		if (Fresh->GetNumSourceModels() > Lod)
		{
			const FStaticMeshSourceModel& From = Fresh->GetSourceModel(Lod);
			To.BuildSettings = From.BuildSettings;
			To.ReductionSettings = From.ReductionSettings;
			To.ScreenSize = From.ScreenSize;
		}
		if (Fresh->IsMeshDescriptionValid(Lod))
		{
			const FMeshDescription* Description = Fresh->GetMeshDescription(Lod);
			GroupCounts[Lod] = Description->PolygonGroups().Num();
			// Creating fills the working description and committing stores it in the source model,
			// so the order matters.
			Target->CreateMeshDescription(Lod, *Description);
			Target->CommitMeshDescription(Lod);
		}
		else
		{
			// Otherwise the target's former geometry would remain at this LOD.
			Target->ClearMeshDescription(Lod);
		}
	}

	Target->SetStaticMaterials(Slots);
	Target->SetLightMapCoordinateIndex(Fresh->GetLightMapCoordinateIndex());

	// An index outside the fresh slots falls back to slot 0.
	auto Remap = [&](int32 FreshIndex) { return NewToResult.IsValidIndex(FreshIndex) ? NewToResult[FreshIndex] : 0; };
	FMeshSectionInfoMap& Sections = Target->GetSectionInfoMap();
	// Entries left from the former geometry could name sections or slots that are gone.
	Sections.Clear();
	const FMeshSectionInfoMap& FreshSections = Fresh->GetSectionInfoMap();
	if (FreshSections.Map.Num() == 0)
	{
		for (int32 Lod = 0; Lod < NumLods; ++Lod)
		{
			for (int32 Section = 0; Section < GroupCounts[Lod]; ++Section)
			{
				// With no map to copy, section N is taken to use fresh slot N, which is then
				// translated. In the example above section 0 used C and now points to slot 1.
				FMeshSectionInfo Info(Remap(Section));
				Info.bEnableCollision = true;
				Info.bCastShadow = true;
				Info.bVisibleInRayTracing = true;
				Info.bForceOpaque = false;
				Sections.Set(Lod, Section, Info);
			}
		}
	}
	else
	{
		for (const TPair<uint32, FMeshSectionInfo>& Entry : FreshSections.Map)
		{
			// The key encodes LOD and section, which do not change, so it is copied as it is; only
			// the material index needs translating.
			FMeshSectionInfo Info = Entry.Value;
			Info.MaterialIndex = Remap(Info.MaterialIndex);
			Sections.Map.Add(Entry.Key, Info);
		}
	}
	// The original map gets the same entries, so it does not keep indices from the old slot order.
	Target->GetOriginalSectionInfoMap().CopyFrom(Sections);
}

void FTeskuImportReuse::CheckEnrichmentSize(const FVector& MeshSizeM, const FVector& EnrichmentSizeM, TArray<FString>& Warnings)
{
	using namespace Tesku::Private::TeskuImportReuse;
	// Requiring all sides above zero also keeps the division below from a zero divisor.
	const auto Positive = [](const FVector& V) { return V.X > 0.0 && V.Y > 0.0 && V.Z > 0.0; };
	if (!Positive(MeshSizeM) || !Positive(EnrichmentSizeM)) { return; }
	// Sorting makes the check blind to axis order: 2 x 1 x 0.5 and 0.5 x 2 x 1 count as equal.
	const FVector Mesh = Sorted(MeshSizeM);
	const FVector Enrichment = Sorted(EnrichmentSizeM);
	for (int32 Axis = 0; Axis < 3; ++Axis)
	{
		const double Ratio = Mesh[Axis] / Enrichment[Axis];
		// 0.8 is 1 / 1.25, so the limits are the same whichever size is the larger. A side of 1.3
		// m against 1.0 m warns; exactly 1.25 m does not.
		if (Ratio > 1.25 || Ratio < 0.8)
		{
			Warnings.Add(FString::Printf(TEXT("Mesh size %.3f x %.3f x %.3f m differs from the enrichment dimensions %.3f x %.3f x %.3f m by more than 25%%; not rescaled."),
				MeshSizeM.X, MeshSizeM.Y, MeshSizeM.Z, EnrichmentSizeM.X, EnrichmentSizeM.Y, EnrichmentSizeM.Z));
			return;
		}
	}
}
