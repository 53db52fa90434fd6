// UGeometryScriptLibrary_CollisionFunctions: simple collision of a Static Mesh made from a dynamic
// mesh: aligned boxes, or convex hulls simplified to a face budget.
#pragma once

#include "CoreMinimal.h"
#include "GeometryScript/GeometryScriptTypes.h"
#include "Kismet/BlueprintFunctionLibrary.h"
#include "PhysicsEngine/AggregateGeom.h"

class UDynamicMesh;
class UStaticMesh;

enum class EGeometryScriptCollisionGenerationMethod : uint8
{
	AlignedBoxes,
	OrientedBoxes,
	MinimalSpheres,
	Capsules,
	ConvexHulls,
	SweptHulls,
	LevelSets,
	MinVolumeShapes
};

enum class EGeometryScriptAxis : uint8
{
	X,
	Y,
	Z
};

struct FGeometryScriptCollisionFromMeshOptions
{
	bool bEmitTransaction = true;
	EGeometryScriptCollisionGenerationMethod Method = EGeometryScriptCollisionGenerationMethod::MinVolumeShapes;
	bool bAutoDetectSpheres = true;
	bool bAutoDetectBoxes = true;
	bool bAutoDetectCapsules = true;
	float MinThickness = 1.0f;
	bool bSimplifyHulls = true;
	int32 ConvexHullTargetFaceCount = 25;
	int32 MaxConvexHullsPerMesh = 1;
	float ConvexDecompositionSearchFactor = 0.5f;
	float ConvexDecompositionErrorTolerance = 0.0f;
	float ConvexDecompositionMinPartThickness = 0.1f;
	float SweptHullSimplifyTolerance = 0.1f;
	EGeometryScriptAxis SweptHullAxis = EGeometryScriptAxis::Z;
	bool bRemoveFullyContainedShapes = true;
	int32 MaxShapeCount = 0;
};

struct FGeometryScriptSetStaticMeshCollisionOptions
{
	bool bEmitTransaction = true;
};

UCLASS()
class GEOMETRYSCRIPTINGCORE_API UGeometryScriptLibrary_CollisionFunctions : public UBlueprintFunctionLibrary
{
	GENERATED_BODY()
	DECLARE_CLASS(UGeometryScriptLibrary_CollisionFunctions, UBlueprintFunctionLibrary, CLASS_None, CASTCLASS_None, TEXT("/Script/GeometryScriptingCore"), GEOMETRYSCRIPTINGCORE_API)

public:
	/**
	 * Replaces the asset's simple collision with shapes around the mesh: one aligned box (AlignedBoxes,
	 * OrientedBoxes, MinVolumeShapes), or one convex hull of at most the target face count (the other
	 * methods); a hull that is a box along the axes becomes a box when boxes are detected, and a
	 * flat mesh gets a box at least MinThickness thick.
	 */
	static UStaticMesh* SetStaticMeshCollisionFromMesh(UDynamicMesh* FromDynamicMesh, UStaticMesh* ToStaticMeshAsset,
		FGeometryScriptCollisionFromMeshOptions Options, FGeometryScriptSetStaticMeshCollisionOptions StaticMeshCollisionOptions,
		UGeometryScriptDebug* Debug = nullptr);
};

namespace UE::Geometry
{
	/**
	 * The points of a convex hull around Points whose triangles number at most MaxFaces (from 4):
	 * the extreme points, then greedily the point farthest outside the hull so far.
	 */
	GEOMETRYSCRIPTINGCORE_API TArray<FVector> SimplifiedHullPoints(const TArray<FVector>& Points, int32 MaxFaces);
	/** The shapes SetStaticMeshCollisionFromMesh gives a mesh of these points (at least one), hull
	 *  triangles worked out; any thread. */
	GEOMETRYSCRIPTINGCORE_API FKAggregateGeom MakeCollisionFromPoints(const TArray<FVector>& Points, const FGeometryScriptCollisionFromMeshOptions& Options);
	/** Replaces the asset's simple collision with the shapes and makes its physics meshes, as
	 *  SetStaticMeshCollisionFromMesh does once it has them; game thread. */
	GEOMETRYSCRIPTINGCORE_API void SetStaticMeshSimpleCollision(UStaticMesh& Asset, FKAggregateGeom&& Shapes, bool bEmitTransaction);
}
