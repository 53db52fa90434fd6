// FTeskuPhysicsBuilder: the physics side of an import: the package's density, shell thicknesses by
// material class, the project's surface mapping, and the asset's own physical material with
// friction, restitution, density, surface type and strengths. Game thread.
#pragma once

#include "CoreMinimal.h"
#include "TeskuLod0Geometry.h"
#include "TeskuSurfaceMatch.h"

class UClass;
class UPhysicalMaterial;
class UStaticMesh;
class UTeskuSurfaceMappingAsset;
struct FTeskuUsdAssetInfo;

class FTeskuPhysicsBuilder
{
public:
	/** kg/m^3: the enrichment's, else the first package physics material's, else the mass API's (in stage units); 0 when none is usable. */
	static float ResolveDensityKgM3(const FTeskuUsdAssetInfo& Info);
	/** The wall thickness in metres of a hollow object of the class word (any case); 0.003 for other words. */
	static float ShellThicknessM(const FString& ClassWord);

	/** LOD 0's geometry; empty without a mesh or a mesh description. */
	static FTeskuLod0Geometry CollectLod0Geometry(const UStaticMesh* Mesh);
	/** The mass in kg of the simple-collision volume at the package's density, or of the shell for a hollow object (bOutShell); 0 when it cannot be worked out. */
	static float ComputeMassKg(const UStaticMesh* Mesh, const FTeskuUsdAssetInfo& Info, bool* bOutShell = nullptr);
	/**
	 * Fixes the mass on the mesh's body (override, inertia scale, CCD for small or thin objects,
	 * the package's damping, sleep) and sets the asset's own physical material to the density that
	 * gives that mass; the mass set, or 0.
	 */
	static float ApplyMassFromCollision(UStaticMesh* Mesh, const FTeskuUsdAssetInfo& Info, TArray<FString>& Warnings, UPhysicalMaterial* AssetPhysicalMaterial);
	/** The mass in kg the mesh's body has now: its override, else its volume at its physical material's density. */
	static float MeshMassKg(const UStaticMesh* Mesh);
	/** Sets the material's density so the mesh's simple-collision volume weighs MassKg; false (nothing changed) when it cannot. */
	static bool SetDensityForMass(UPhysicalMaterial* Material, const UStaticMesh* Mesh, float MassKg);
	/** Moves every valid level of detail sideways so the pivot is under the middle, when it lies far outside; true when moved. */
	static bool CentrePivotUnderMesh(UStaticMesh* Mesh, TArray<FString>& Warnings);

	/** The project's mapping asset, loaded; null when unset or of another class. */
	static UTeskuSurfaceMappingAsset* GetSurfaceMappingAsset();
	/** The surface the mapping (the project's when none is given) gives the asset's materials or material labels. */
	static FTeskuSurfaceMatch ResolveSurfaceMapping(const FTeskuUsdAssetInfo& Info, const UTeskuSurfaceMappingAsset* Mapping = nullptr);
	static uint8 SurfaceTypeFor(const FTeskuUsdAssetInfo& Info);

	/** The class the project makes physical materials of; the plug-in's own (with a warning) when the setting is unusable. Never null. */
	static UClass* ResolvePhysicalMaterialClass(TArray<FString>& Warnings);
	/**
	 * The physical material Folder/Name made or updated from the package (friction, restitution,
	 * density, surface, strengths); null when the package gives nothing to make one from or the
	 * name is held by an asset that is not a physical material.
	 */
	static UPhysicalMaterial* BuildAssetPhysicalMaterial(const FString& Folder, const FString& Name, const FTeskuUsdAssetInfo& Info,
		float HollowDensityFactor, TArray<FString>& Warnings);
};
