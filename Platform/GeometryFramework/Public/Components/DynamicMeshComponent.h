// UDynamicMeshComponent: shows the UDynamicMesh it owns; its bounds follow the mesh, and a mesh
// replacement recorded for it in an undo step swaps the mesh back and forth.
#pragma once

#include "CoreMinimal.h"
#include "Changes/MeshReplacementChange.h"
#include "Components/BaseDynamicMeshComponent.h"
#include "DynamicMesh/DynamicMesh3.h"

class UDynamicMesh;

UCLASS()
class GEOMETRYFRAMEWORK_API UDynamicMeshComponent : public UBaseDynamicMeshComponent, public IMeshReplacementCommandChangeTarget
{
	GENERATED_BODY()
	DECLARE_CLASS(UDynamicMeshComponent, UBaseDynamicMeshComponent, CLASS_None, CASTCLASS_None, TEXT("/Script/GeometryFramework"), GEOMETRYFRAMEWORK_API)

public:
	UDynamicMeshComponent() = default;
	explicit UDynamicMeshComponent(const FObjectInitializer& ObjectInitializer);

	UDynamicMesh* GetDynamicMesh() const { return MeshObject; }
	/** Shows another mesh object (its outer becomes this component). */
	void SetDynamicMesh(UDynamicMesh* NewMesh);
	UE::Geometry::FDynamicMesh3* GetMesh();
	const UE::Geometry::FDynamicMesh3* GetMesh() const;
	void ProcessMesh(TFunctionRef<void(const UE::Geometry::FDynamicMesh3&)> ProcessFunc) const;
	void EditMesh(TFunctionRef<void(UE::Geometry::FDynamicMesh3&)> EditFunc);

	/** The mesh changed: bounds are updated (and, in the engine, the render data). */
	void NotifyMeshUpdated();
	/** Stand-in: how often the component was told its mesh changed. */
	int32 GetMeshUpdateCount() const { return MeshUpdateCount; }

	/** Traces and simple collision use the mesh's triangles. */
	void SetComplexAsSimpleCollisionEnabled(bool bEnabled, bool bImmediateUpdate = true);
	bool bEnableComplexCollision = false;
	bool bUseComplexAsSimpleCollision = false;

	FBoxSphereBounds CalcBounds(const FTransform& LocalToWorld) const override;
	/** The mesh's triangles with the overlays' normals and first UVs, one section per material id. */
	TUniquePtr<FPrimitiveSceneProxy> CreateSceneProxy() const override;
	void ApplyChange(const FMeshReplacementChange* Change, bool bRevert) override;

private:
	friend struct FDynamicMeshComponentTable;
	UDynamicMesh* MeshObject = nullptr;
	int32 MeshUpdateCount = 0;
};
