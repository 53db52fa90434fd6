// UBodySetup: the collision of a mesh: its simple shapes, how traces use them, its physical
// material and the settings of the body made from it.
#pragma once

#include "CoreMinimal.h"
#include "Engine/ComponentTypes.h"
#include "PhysicsEngine/AggregateGeom.h"
#include "PhysicsEngine/BodyInstance.h"
#include "UObject/Object.h"

class UPhysicalMaterial;
class UPrimitiveComponent;

/** The complex collision's triangles with their UVs, kept when the body setup supports UVs for hits. */
struct ENGINE_API FBodySetupUVInfo
{
	/** Three per face, in face-index order. */
	TArray<int32> IndexBuffer;
	TArray<FVector> VertPositions;
	/** Per UV channel, one UV per vertex. */
	TArray<TArray<FVector2D>> VertUVs;

	void Reset()
	{
		IndexBuffer.Reset();
		VertPositions.Reset();
		VertUVs.Reset();
	}
};

UCLASS()
class ENGINE_API UBodySetup : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UBodySetup, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UBodySetup() = default;
	explicit UBodySetup(const FObjectInitializer& ObjectInitializer);

	/** Drops every simple shape. */
	void RemoveSimpleCollision();
	/** Adds the shapes of another geometry to this one's. */
	void AddCollisionFrom(const FKAggregateGeom& FromAggGeom);
	/** The material of the body: its own, else the engine's default physical material. */
	UPhysicalMaterial* GetPhysMaterial() const;
	ECollisionTraceFlag GetCollisionTraceFlag() const;
	/** The mass of the body as the component (its scale and overrides, when given) would have it. */
	float CalculateMass(const UPrimitiveComponent* Component = nullptr) const;
	/** Forgets cooked data; counted so tests see a rebuild was asked for. */
	void InvalidatePhysicsData();
	/** Cooks the shapes: every convex element gets its hull worked out from its points. */
	void CreatePhysicsMeshes();

	FKAggregateGeom AggGeom;
	ECollisionTraceFlag CollisionTraceFlag = CTF_UseDefault;
	UPhysicalMaterial* PhysMaterial = nullptr;
	FBodyInstance DefaultInstance;
	bool bDoubleSidedGeometry = false;
	bool bGenerateMirroredCollision = true;
	/** Keeps the UVs and the face remap of the complex collision, so hits can report a UV. */
	bool bSupportUVsAndFaceRemap = false;
	/** Filled by the mesh's build when bSupportUVsAndFaceRemap is on; empty otherwise. */
	FBodySetupUVInfo UVInfo;

	/** Stand-in: how many times the physics data were invalidated and recreated. */
	int32 InvalidateCount = 0;
	int32 CreatePhysicsMeshesCount = 0;
};
