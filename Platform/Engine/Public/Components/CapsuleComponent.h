// UCapsuleComponent: an upright capsule collision shape, by radius and half height (cap included).
#pragma once

#include "Components/ShapeComponent.h"
#include "CoreMinimal.h"

// Keeps an upright capsule as two unscaled numbers, radius and half height, with separate getters
// for the unscaled and the scaled size. Both public setters end in InitCapsuleSize, so a rule
// placed there holds for either.
UCLASS()
class ENGINE_API UCapsuleComponent : public UShapeComponent
{
	GENERATED_BODY()
	DECLARE_CLASS(UCapsuleComponent, UShapeComponent, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UCapsuleComponent() = default;
	explicit UCapsuleComponent(const FObjectInitializer& ObjectInitializer) : UShapeComponent(ObjectInitializer) {}

	void InitCapsuleSize(float InRadius, float InHalfHeight);
	void SetCapsuleSize(float InRadius, float InHalfHeight, bool bUpdateOverlaps = true) { InitCapsuleSize(InRadius, InHalfHeight); }
	float GetUnscaledCapsuleRadius() const { return CapsuleRadius; }
	float GetUnscaledCapsuleHalfHeight() const { return CapsuleHalfHeight; }
	float GetScaledCapsuleRadius() const;
	float GetScaledCapsuleHalfHeight() const;
	FBoxSphereBounds CalcBounds(const FTransform& LocalToWorld) const override;

private:
	friend struct FCapsuleComponentTable;
	// Measured from the centre to the tip of a cap: with radius 22, the default 44 leaves a
	// straight part of 2 * (44 - 22) = 44 in a total height of 88.
	float CapsuleHalfHeight = 44.0f;
	float CapsuleRadius = 22.0f;
};
