/*
 * Fills the asset record that a static mesh carries as user data, drawing on the package reader's
 * info and its enrichment, the import options and the source path. The source is hashed first;
 * then the record is found on the mesh or created, announced for undo and overwritten field by
 * field. Gameplay tags and search tags come last because they are handed the finished record or
 * the mesh that holds it. Trouble with the search tags ends up in Warnings and does not stop the
 * record from being returned.
 */
#include "TeskuAssetRecordWriter.h"

#include "Engine/StaticMesh.h"
#include "HAL/FileManager.h"
#include "Import/TeskuImportOptions.h"
#include "Import/TeskuUsdAssetInfo.h"
#include "Search/TeskuSearchIndex.h"
#include "TeskuAssetUserData.h"
#include "TeskuImportTags.h"
#include "UObject/WorkWhileLoopRuns.h"

namespace Tesku::Private::AssetRecordWriter
{
	/** A package this large is hashed on a worker with the loop running: reading and hashing it would hold the game thread. */
	constexpr int64 HashOnWorkerBytes = int64(1) << 20;

	/** The source's digest, worked out before the record is touched, so the loop's passes see no record half written. */
	FString SourceDigest(const FString& SourcePath)
	{
		// The hash is taken right here for an empty path, where the loop may not run, and for a
		// file under 1,048,576 bytes. A missing file has size -1, so it takes this branch too.
		if (SourcePath.IsEmpty() || !UE::CoreUObject::CanRunLoopWhileWorking() || IFileManager::Get().FileSize(*SourcePath) < HashOnWorkerBytes)
		{
			return FTeskuImportTags::HashFileSha256(SourcePath);
		}
		FString Digest;
		// Digest is written through a reference and read straight after, so this relies on the
		// call returning only once the work has ended. The path is captured by value.
		UE::CoreUObject::RunWorkWhileLoopRuns([&Digest, Path = SourcePath]() { Digest = FTeskuImportTags::HashFileSha256(Path); });
		return Digest;
	}
}

// Multiplies by kilograms per mass unit and divides by the cube of metres per length unit. A
// density of 0.001 with 1 kg and 0.01 m per unit gives 0.001 / 0.000001 = 1000 kg/m^3.
float FTeskuAssetRecordWriter::DensityToKgM3(float Density, double KilogramsPerUnit, double MetersPerUnit)
{
	// A scale that is zero, negative or NaN counts as 1, which also keeps a zero out of the
	// division.
	const double Kg = KilogramsPerUnit > 0.0 ? KilogramsPerUnit : 1.0;
	const double M = MetersPerUnit > 0.0 ? MetersPerUnit : 1.0;
	const double Value = (double)Density * Kg / (M * M * M);
	// A density past float range would be stored as infinity and poison every mass made from it.
	return FMath::IsFinite(Value) && FMath::Abs(Value) <= (double)MAX_flt ? (float)Value : 0.0f;
}

UTeskuAssetUserData* FTeskuAssetRecordWriter::WriteAssetRecord(UStaticMesh* Mesh, const FTeskuUsdAssetInfo& Info, const FTeskuImportOptions& Options,
	const FString& SourcePath, float EstimatedMassKg, bool bAddGameplayTags, TArray<FString>& Warnings)
{
	if (!Mesh) { return nullptr; }
	const FString SourceSha256 = Tesku::Private::AssetRecordWriter::SourceDigest(SourcePath);
	UTeskuAssetUserData* Record = Mesh->GetAssetUserData<UTeskuAssetUserData>();
	if (!Record)
	{
		// The mesh is the outer, so the record belongs to it and is saved with it.
		// RF_Transactional is what lets Modify store the record for undo.
		Record = NewObject<UTeskuAssetUserData>(Mesh, NAME_None, RF_Public | RF_Transactional);
		Mesh->AddAssetUserData(Record);
	}
	// Has to come before the first write, or undo would capture values already changed.
	Record->Modify();

	const FTeskuEnrichment& Enrichment = Info.Enrichment;
	Record->AssetId = Options.AssetId;
	Record->ProjectId = Options.ProjectId;
	Record->ProjectName = Options.ProjectName;
	// A name given in the options wins over the one found in the package.
	Record->DisplayName = Options.DisplayName.IsEmpty() ? Info.DisplayName : Options.DisplayName;
	Record->bMinted = Info.IsMinted();
	Record->DescriptionShort = Enrichment.DescriptionShort;
	Record->DescriptionLong = Enrichment.DescriptionLong;
	Record->Category = Enrichment.Category;
	Record->Subcategory = Enrichment.Subcategory;
	Record->Detail = Enrichment.Detail;
	Record->Tags = Enrichment.Tags;
	Record->SearchAliases = Enrichment.SearchAliases;
	Record->Materials = Enrichment.Materials;
	Record->Conditions = Enrichment.Conditions;
	Record->Cleanliness = Enrichment.Cleanliness;
	Record->Placements = Enrichment.Placements;
	Record->Setting = Enrichment.Setting;
	Record->StylePeriod = Enrichment.StylePeriod;
	Record->Region = Enrichment.Region;
	Record->DimensionsM = Enrichment.DimensionsM;
	Record->SimReadyLevel = Info.SimReadyLevel;
	Record->ClassLabels = Info.ClassLabels;
	Record->MaterialLabels = Info.MaterialLabels;
	Record->ClassQCodes = Info.ClassQCodes;
	Record->MaterialQCodes = Info.MaterialQCodes;
	Record->WikidataQCodes = Info.WikidataQCodes;
	Record->OntologyVersions = Enrichment.OntologyVersions;
	Record->UsdRootScale = (float)Info.RootScale;
	Record->bNeedsReview = Enrichment.bNeedsReview;
	Record->ReviewReasons = Enrichment.ReviewReasons;
	Record->EnrichmentSchemaVersion = Enrichment.SchemaVersion;
	Record->RawEnrichmentJson = Enrichment.RawJson;

	FTeskuPhysicsInfo& Physics = Record->Physics;
	Physics.Preset = Enrichment.PhysicsPreset;
	Physics.DensityKgM3 = Enrichment.DensityKgM3;
	Physics.StaticFriction = Enrichment.StaticFriction;
	Physics.DynamicFriction = Enrichment.DynamicFriction;
	Physics.Restitution = Enrichment.Restitution;
	// An early copy has no enrichment: the package's own physics material stands in for it.
	if (!Info.IsMinted() && Info.PhysicsMaterials.Num() > 0)
	{
		// Only the first material counts. It replaces the four numbers set above, while the preset
		// stays as the enrichment gave it. Its density is in stage units and needs converting.
		const FTeskuUsdPhysicsMaterial& First = Info.PhysicsMaterials[0];
		Physics.DensityKgM3 = DensityToKgM3(First.Density, Info.KilogramsPerUnit, Info.MetersPerUnit);
		Physics.StaticFriction = First.StaticFriction;
		Physics.DynamicFriction = First.DynamicFriction;
		Physics.Restitution = First.Restitution;
	}
	Physics.bHollow = Enrichment.bHollow;
	Physics.bRigidBody = Info.bRigidBody;
	Physics.bKinematic = Info.bKinematic;
	// The package gives mass in stage units: 500 at 0.001 kg per unit is stored as 0.5 kg. Zero
	// stands for no authored mass.
	Physics.AuthoredMassKg = Info.bHasMass ? (float)((double)Info.Mass * Info.KilogramsPerUnit) : 0.0f;
	Physics.EstimatedMassKg = EstimatedMassKg;
	Physics.LinearDamping = Info.LinearDamping;
	Physics.AngularDamping = Info.AngularDamping;
	Physics.bCcd = Info.bEnableCcd;
	// Emptied first, so a second import does not append to the old list. Disabled and repeated
	// colliders are listed as well.
	Physics.Approximations.Reset();
	for (const FTeskuUsdCollider& Collider : Info.Colliders) { Physics.Approximations.Add(Collider.Approximation); }

	FTeskuLineage& Lineage = Record->Lineage;
	Lineage.ProjectId = Options.ProjectId;
	Lineage.GraphId = Options.GraphId;
	Lineage.NodeId = Options.NodeId;
	Lineage.NodeType = Options.NodeType;
	Lineage.MeshAssetId = Options.MeshAssetId;
	Lineage.PbrAssetId = Options.AssetId;
	// An empty id keeps the one from an earlier import; the other lineage ids are overwritten even
	// by an empty value.
	if (!Options.LibraryAssetId.IsEmpty()) { Lineage.LibraryAssetId = Options.LibraryAssetId; }
	Lineage.Origin = Options.Origin;
	Lineage.UsdAssetIdentifier = Info.AssetInfoIdentifier;
	Lineage.SourceUsdzPath = SourcePath;
	Lineage.EnrichedAt = Options.EnrichedAt;
	Lineage.ImportVersion = ImportVersion;
	Lineage.SourceSha256 = SourceSha256;

	// Cleared whether or not tags are wanted, so an import without them also drops the old ones.
	Record->GameplayTags.Reset();
	if (bAddGameplayTags) { FTeskuImportTags::WriteImportGameplayTags(nullptr, Record, Warnings); }
	if (!FTeskuSearchIndex::WriteTags(Mesh)) { Warnings.Add(TEXT("Editor asset subsystem unavailable; Asset Registry tags not written.")); }
	(void)Mesh->MarkPackageDirty();
	return Record;
}
