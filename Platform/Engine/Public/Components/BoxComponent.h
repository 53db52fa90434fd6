// UBoxComponent: a box collision shape, BoxExtent being half its size.
#pragma once

#include "Components/ShapeComponent.h"
#include "CoreMinimal.h"

// Keeps a box as three unscaled half sizes and works out the scaled ones from the component's
// transform on each call. Since no scaled size is stored, a later change of scale needs no update
// of BoxExtent.
UCLASS()
class ENGINE_API UBoxComponent : public UShapeComponent
{
	GENERATED_BODY()
	DECLARE_CLASS(UBoxComponent, UShapeComponent, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UBoxComponent() = default;
	explicit UBoxComponent(const FObjectInitializer& ObjectInitializer) : UShapeComponent(ObjectInitializer) {}

	void SetBoxExtent(FVector InBoxExtent, bool bUpdateOverlaps = true);
	FVector GetUnscaledBoxExtent() const { return BoxExtent; }
	// GetAbs keeps the size positive under a mirroring scale: a half size of 32 with scale -2
	// gives 64, not -64.
	FVector GetScaledBoxExtent() const { return BoxExtent * GetComponentTransform().GetScale3D().GetAbs(); }
	FBoxSphereBounds CalcBounds(const FTransform& LocalToWorld) const override;

private:
	friend struct FBoxComponentTable;
	FVector BoxExtent = FVector(32.0, 32.0, 32.0);
};
