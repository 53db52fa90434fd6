// UStaticMeshComponent: shows a static mesh, with per-slot override materials; collides with the
// mesh's body setup (simple shapes) and its triangles.
#pragma once

#include "Components/PrimitiveComponent.h"
#include "CoreMinimal.h"

class UMaterialInterface;
class UStaticMesh;

UCLASS()
class ENGINE_API UStaticMeshComponent : public UPrimitiveComponent
{
	GENERATED_BODY()
	DECLARE_CLASS(UStaticMeshComponent, UPrimitiveComponent, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UStaticMeshComponent() = default;
	explicit UStaticMeshComponent(const FObjectInitializer& ObjectInitializer);

	/** False when the mesh is already the one shown, or the component cannot take a new one (static and registered in a game). */
	virtual bool SetStaticMesh(UStaticMesh* NewMesh);
	UStaticMesh* GetStaticMesh() const { return StaticMesh; }

	int32 GetNumMaterials() const override;
	/** The override of the slot when set, else the mesh's material. */
	UMaterialInterface* GetMaterial(int32 ElementIndex) const override;
	void SetMaterial(int32 ElementIndex, UMaterialInterface* Material) override;
	int32 GetMaterialIndex(FName MaterialSlotName) const override;
	TArray<FName> GetMaterialSlotNames() const override;
	/** Faces count the triangles of the collision LOD's colliding sections, in section order. */
	UMaterialInterface* GetMaterialFromCollisionFaceIndex(int32 FaceIndex, int32& SectionIndex) const override;
	UBodySetup* GetBodySetup() override;
	void RecreatePhysicsState() override;
	FBoxSphereBounds CalcBounds(const FTransform& LocalToWorld) const override;
	FTransform GetSocketTransform(FName InSocketName) const override;
	bool DoesSocketExist(FName InSocketName) const override;

	TArray<UMaterialInterface*> OverrideMaterials;
	/** Triangles are traced when the mesh's body setup traces complex as simple, and by complex traces. */
	bool bUseDefaultCollision = false;
	int32 ForcedLodModel = 0;
	int32 MinLOD = 0;
	bool bOverrideLightMapRes = false;
	int32 OverriddenLightMapRes = 64;

private:
	friend struct FStaticMeshComponentTable;
	UStaticMesh* StaticMesh = nullptr;
};
