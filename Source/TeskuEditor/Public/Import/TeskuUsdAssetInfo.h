// FTeskuUsdAssetInfo: what one USD package holds, as the package reader finds it.
#pragma once

#include "CoreMinimal.h"
#include "Import/TeskuEnrichment.h"
#include "Import/TeskuUsdCollider.h"
#include "Import/TeskuUsdMaterialSlot.h"
#include "Import/TeskuUsdPhysicsMaterial.h"
#include "TeskuTypes.h"

/** What one package holds; the import takes its decisions from it. */
struct TESKUEDITOR_API FTeskuUsdAssetInfo
{
	FTeskuUsdAssetInfo();
	FTeskuUsdAssetInfo(const FTeskuUsdAssetInfo& Other);
	FTeskuUsdAssetInfo(FTeskuUsdAssetInfo&& Other);
	FTeskuUsdAssetInfo& operator=(const FTeskuUsdAssetInfo& Other);
	FTeskuUsdAssetInfo& operator=(FTeskuUsdAssetInfo&& Other);
	~FTeskuUsdAssetInfo();

	/** Full path of the package file that was opened. */
	FString SourcePath;
	FString DefaultPrimPath;
	FString DefaultPrimName;
	/** "Y" or "Z". */
	FString UpAxis;
	/** 1.0 when the stage gives 0, a negative or a non-finite value. */
	double MetersPerUnit = 1.0;
	double KilogramsPerUnit = 1.0;
	/** Model kind of the root prim; empty when it has none. */
	FString RootKind;
	TArray<FString> RootOpNames;
	/** The root's family scale (its X when not uniform). */
	double RootScale = 1.0;
	/** Degrees of the root's family up-axis rotation. */
	double RootRotateX = 0.0;
	FString AssetInfoName;
	FString AssetInfoIdentifier;
	int32 MeshCount = 0;
	/** Faces fanned into triangles. */
	int64 TriangleCount = 0;
	/** Bounds of the root in metres, stage axes; invalid when the package has none. */
	FBox BoundsM = FBox(ForceInit);
	TArray<FTeskuUsdMaterialSlot> MaterialSlots;
	FTeskuEnrichment Enrichment;
	TArray<FString> ClassLabels;
	TArray<FString> MaterialLabels;
	TArray<FString> ClassQCodes;
	TArray<FString> MaterialQCodes;
	TArray<FString> WikidataQCodes;
	/** -1 when not authored. */
	float LinearDamping = -1.0f;
	float AngularDamping = -1.0f;
	bool bEnableCcd = false;
	bool bRigidBody = false;
	bool bKinematic = false;
	/** A positive mass is authored. */
	bool bHasMass = false;
	/** In the stage's mass unit; kilograms are Mass times KilogramsPerUnit. */
	float Mass = 0.0f;
	float Density = 0.0f;
	TArray<FTeskuUsdCollider> Colliders;
	TArray<FTeskuUsdPhysicsMaterial> PhysicsMaterials;
	TArray<FString> AppliedSchemas;
	/** The display name resolved for the package. */
	FString DisplayName;
	ETeskuSimReadyLevel SimReadyLevel = ETeskuSimReadyLevel::VisualOnly;

	/** True when the package carried an enrichment record that parsed; an early copy is not minted. */
	bool IsMinted() const { return Enrichment.bValid; }
};
