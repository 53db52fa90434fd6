// FTeskuPhysicsBuilder: the physics side of an import: simple collision from the package's
// colliders, the package's density and the mass, shell thicknesses by material class, the
// project's surface mapping, and the physical materials of the asset and its slots with
// friction, restitution, density, surface type and strengths. Game thread, but for the Make
// functions, which touch no engine object.
#pragma once

#include "CoreMinimal.h"
#include "Settings/TeskuCollisionMode.h"
#include "TeskuLod0Geometry.h"
#include "TeskuSurfaceMatch.h"

struct FKConvexElem;
class FTeskuHullsAhead;
class UClass;
class UPhysicalMaterial;
class UStaticMesh;
class UTeskuSurfaceMappingAsset;
struct FTeskuSlotMaterial;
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

	/**
	 * Replaces the mesh's simple collision with the shapes the package's enabled colliders ask for
	 * (one hull when none does, nothing in mode None) and sets its trace complexity and profile;
	 * appends at most one warning. The hulls are worked out on a job worker while the engine loop
	 * runs; when that job is cancelled the collision is left as it was, with a warning.
	 */
	static void BuildCollisionFromPackage(UStaticMesh* Mesh, const FTeskuUsdAssetInfo& Info, ETeskuCollisionMode Mode, TArray<FString>& Warnings);
	/** As above, and runs WhileHullsAreWorkedOut once on the game thread while the hulls are worked
	 *  out, before the loop runs; not at all when no shape is made. */
	static void BuildCollisionFromPackage(UStaticMesh* Mesh, const FTeskuUsdAssetInfo& Info, ETeskuCollisionMode Mode, TArray<FString>& Warnings,
		TFunctionRef<void()> WhileHullsAreWorkedOut);
	/**
	 * As above, taking the hulls Ahead started when they were started for this mesh as it is now and
	 * for the same shapes (it waits for that job, which a cancel ends as it ends its own); otherwise,
	 * and with no Ahead, it works them out itself.
	 */
	static void BuildCollisionFromPackage(UStaticMesh* Mesh, const FTeskuUsdAssetInfo& Info, ETeskuCollisionMode Mode, TArray<FString>& Warnings,
		TFunctionRef<void()> WhileHullsAreWorkedOut, FTeskuHullsAhead* Ahead);
	/**
	 * Game thread: starts the hulls BuildCollisionFromPackage would work out for the mesh as it is now,
	 * on a job worker of HullsJobKind, for a mesh of HullsAheadMinTriangles or more whose shapes need
	 * hulls and whose geometry is usable; null otherwise, or when no job could start.
	 */
	static TUniquePtr<FTeskuHullsAhead> StartHullsAhead(UStaticMesh* Mesh, const FTeskuUsdAssetInfo& Info, ETeskuCollisionMode Mode);
	/** The fewest triangles whose hulls StartHullsAhead starts: below it they take about as long as the thread does. */
	static int32 HullsAheadMinTriangles();
	/** Sets HullsAheadMinTriangles; a negative value restores the default. */
	static void SetHullsAheadMinTrianglesForTesting(int32 Triangles);
	/** The kind of the job that works out the hulls of BuildCollisionFromPackage. */
	static const TCHAR* HullsJobKind() { return TEXT("collision_hulls"); }
	/** Called where BuildCollisionFromPackage works out hulls, before each shape, with its index; set
	 *  it only while no collision is built. Tests hold or cancel the job there. */
	static void SetBeforeHullsForTesting(TFunction<void(int32)> Hook);
	/** One box over the geometry's bounds on the mesh's body. */
	static void AddBoundsBox(UStaticMesh* Mesh, const FTeskuLod0Geometry& Geometry);
	/** One sphere at the bounds' centre, its radius the largest half extent. */
	static void AddBoundsSphere(UStaticMesh* Mesh, const FTeskuLod0Geometry& Geometry);
	/** Up to HullCount hulls of at most MaxHullVertices points from a decomposition (none when it finds none). Any thread. */
	static TArray<FKConvexElem> MakeDecomposedHulls(const FTeskuLod0Geometry& Geometry, int32 HullCount, int32 MaxHullVertices);
	/** One hull of every vertex, its triangles worked out (none for unusable geometry). Any thread. */
	static TArray<FKConvexElem> MakeSingleHull(const FTeskuLod0Geometry& Geometry);
	/** Up to HullCount hulls of at most MaxHullVertices points from a decomposition; true when one was added. */
	static bool AddDecomposedHulls(UStaticMesh* Mesh, const FTeskuLod0Geometry& Geometry, int32 HullCount, int32 MaxHullVertices);
	/** One hull of every vertex; true when added. */
	static bool AddSingleHull(UStaticMesh* Mesh, const FTeskuLod0Geometry& Geometry);
	/** The mass in kg of the simple-collision volume at the package's density, or of the shell for a hollow object (bOutShell); 0 when it cannot be worked out. */
	static float ComputeMassKg(const UStaticMesh* Mesh, const FTeskuUsdAssetInfo& Info, bool* bOutShell = nullptr);
	/**
	 * Fixes the mass on the mesh's body (override, inertia scale, CCD for small or thin objects,
	 * the package's damping, sleep) and sets the asset's own physical material to the density that
	 * gives that mass; the mass set, or 0.
	 */
	static float ApplyMassFromCollision(UStaticMesh* Mesh, const FTeskuUsdAssetInfo& Info, TArray<FString>& Warnings, UPhysicalMaterial* AssetPhysicalMaterial);
	/** The mass in kg the mesh's body has now, TeskuMeshMass::MassKg. */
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
	/**
	 * Gives every slot instance this import made (under Folder) the asset's physical material, or
	 * "PM_<asset>_<slot>" when the slot's material maps to another surface; turns the mesh's
	 * physical material masks (and the body's hit UVs) on exactly when a slot has a class mask.
	 * Materials made are added to Created once each.
	 */
	static void BuildSlotPhysicalMaterials(UStaticMesh* Mesh, const TArray<FTeskuSlotMaterial>& SlotRecords, const FTeskuUsdAssetInfo& Info,
		UPhysicalMaterial* AssetPhysicalMaterial, const FString& Folder, const FString& AssetName, float HollowDensityFactor,
		TArray<UPhysicalMaterial*>& Created, TArray<FString>& Warnings);
};
