// FTeskuPhysicsBuilder: the physics side of an import: the package's density, shell thicknesses by
// material class, the project's surface mapping, and the asset's own physical material with
// friction, restitution, density, surface type and strengths. Game thread.
#pragma once

#include "CoreMinimal.h"
#include "TeskuSurfaceMatch.h"

class UClass;
class UPhysicalMaterial;
class UTeskuSurfaceMappingAsset;
struct FTeskuUsdAssetInfo;

class FTeskuPhysicsBuilder
{
public:
	/** kg/m^3: the enrichment's, else the first package physics material's, else the mass API's (in stage units); 0 when none is usable. */
	static float ResolveDensityKgM3(const FTeskuUsdAssetInfo& Info);
	/** The wall thickness in metres of a hollow object of the class word (any case); 0.003 for other words. */
	static float ShellThicknessM(const FString& ClassWord);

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
