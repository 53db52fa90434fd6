// UGeometryCollection: the asset of a fractured mesh: its collection, its materials (the mesh's
// slots, then their internal materials for cut faces), its physical material, the collision shapes
// per size, and the state of its simulation and render data. Saved with its package.
#pragma once

#include "CoreMinimal.h"
#include "GeometryCollection/GeometryCollection.h"
#include "UObject/Object.h"

class UMaterialInterface;
class UPhysicalMaterial;

/** The implicit shape a piece collides with. */
UENUM()
enum class EImplicitTypeEnum : uint8
{
	Chaos_Implicit_Box,
	Chaos_Implicit_Sphere,
	Chaos_Implicit_Capsule,
	Chaos_Implicit_LevelSet,
	Chaos_Implicit_None,
	Chaos_Implicit_Convex,
};
DECLARE_ENUM(EImplicitTypeEnum, GEOMETRYCOLLECTIONENGINE_API)

UENUM()
enum class ECollisionTypeEnum : uint8
{
	Chaos_Volumetric,
	Chaos_Surface_Volumetric,
};
DECLARE_ENUM(ECollisionTypeEnum, GEOMETRYCOLLECTIONENGINE_API)

USTRUCT()
struct GEOMETRYCOLLECTIONENGINE_API FGeometryCollectionCollisionTypeData
{
	GENERATED_BODY()
	DECLARE_STRUCT(FGeometryCollectionCollisionTypeData)

	ECollisionTypeEnum CollisionType = ECollisionTypeEnum::Chaos_Volumetric;
	EImplicitTypeEnum ImplicitType = EImplicitTypeEnum::Chaos_Implicit_Box;
};

/** Collision settings for pieces up to a size. */
USTRUCT()
struct GEOMETRYCOLLECTIONENGINE_API FGeometryCollectionSizeSpecificData
{
	GENERATED_BODY()
	DECLARE_STRUCT(FGeometryCollectionSizeSpecificData)

	FGeometryCollectionSizeSpecificData() { CollisionShapes.AddDefaulted(); }

	float MaxSize = 99999.9f;
	TArray<FGeometryCollectionCollisionTypeData> CollisionShapes;
};

UCLASS()
class GEOMETRYCOLLECTIONENGINE_API UGeometryCollection : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UGeometryCollection, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/GeometryCollectionEngine"), GEOMETRYCOLLECTIONENGINE_API)

public:
	UGeometryCollection();
	explicit UGeometryCollection(const FObjectInitializer& ObjectInitializer);

	/** The asset's own collection (edits change the asset); valid while the asset lives. */
	TSharedPtr<FGeometryCollection, ESPMode::ThreadSafe> GetGeometryCollection() const;
	int32 NumElements(FName Group) const { return Collection.NumElements(Group); }

	/** Empties the collection, the materials and the size-specific data (one default entry stays). */
	void Reset();
	/** Makes every face's material one of the asset's materials (out of range becomes 0) and counts the sections. */
	void InitializeMaterials(bool bHasLegacyInternalMaterialsPairs = false);
	/** The collection changed: simulation and render data are out of date until made again. */
	void InvalidateCollection();
	void CreateSimulationData();
	void RebuildRenderData();
	bool HasSimulationData() const { return SimulationDataVersion == StateVersion; }
	bool HasRenderData() const { return RenderDataVersion == StateVersion; }
	/** Counts the collection's invalidations. */
	int32 GetStateVersion() const { return StateVersion; }
	FGeometryCollectionSizeSpecificData& GetDefaultSizeSpecificData();

	TArray<UMaterialInterface*> Materials;
	/** Faces per material, in material order, as the last InitializeMaterials counted them. */
	TArray<int32> MaterialSectionFaces;
	UPhysicalMaterial* PhysicsMaterial = nullptr;
	/** Take the density from PhysicsMaterial instead of the asset's own mass settings. */
	bool bDensityFromPhysicsMaterial = false;
	TArray<FGeometryCollectionSizeSpecificData> SizeSpecificData;
	/** Stand-in of the render data: the visible triangles it was built with. */
	int32 RenderTriangleCount = 0;

private:
	friend struct FGeometryCollectionTable;
	FGeometryCollection Collection;
	int32 StateVersion = 0;
	int32 SimulationDataVersion = -1;
	int32 RenderDataVersion = -1;
	std::shared_ptr<int> Lifetime = std::make_shared<int>(0);
};
