// UBrushComponent: the shape of a brush (BSP geometry or a volume).
#pragma once

#include "Components/PrimitiveComponent.h"
#include "CoreMinimal.h"

UCLASS()
class ENGINE_API UBrushComponent : public UPrimitiveComponent
{
	GENERATED_BODY()
	DECLARE_CLASS(UBrushComponent, UPrimitiveComponent, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UBrushComponent() = default;
	explicit UBrushComponent(const FObjectInitializer& ObjectInitializer) : UPrimitiveComponent(ObjectInitializer) {}

	FBoxSphereBounds CalcBounds(const FTransform& LocalToWorld) const override;

	/** Half the brush's size around its origin; the geometry itself is not modelled. */
	FVector BrushExtent = FVector(100.0, 100.0, 100.0);
};
