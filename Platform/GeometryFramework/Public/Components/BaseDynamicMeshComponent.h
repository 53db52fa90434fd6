// UBaseDynamicMeshComponent: what every component showing a dynamic mesh has: its material set.
#pragma once

#include "CoreMinimal.h"
#include "Components/PrimitiveComponent.h"

class UMaterialInterface;

UCLASS(abstract)
class GEOMETRYFRAMEWORK_API UBaseDynamicMeshComponent : public UPrimitiveComponent
{
	GENERATED_BODY()
	DECLARE_CLASS(UBaseDynamicMeshComponent, UPrimitiveComponent, CLASS_None, CASTCLASS_None, TEXT("/Script/GeometryFramework"), GEOMETRYFRAMEWORK_API)

public:
	UBaseDynamicMeshComponent() = default;
	explicit UBaseDynamicMeshComponent(const FObjectInitializer& ObjectInitializer) : UPrimitiveComponent(ObjectInitializer) {}

	/** Replaces the materials slot by slot; with bDeleteExtraSlots, slots past the new list go too. */
	void ConfigureMaterialSet(const TArray<UMaterialInterface*>& NewMaterialSet, bool bDeleteExtraSlots = true);
	int32 GetNumMaterials() const override { return BaseMaterials.Num(); }
	UMaterialInterface* GetMaterial(int32 ElementIndex) const override;
	void SetMaterial(int32 ElementIndex, UMaterialInterface* Material) override;
	TArray<FName> GetMaterialSlotNames() const override;

	TArray<UMaterialInterface*> BaseMaterials;
};
