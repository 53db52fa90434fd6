/*
 * Sets the size of a capsule and reports it under the component's scale, along with its bounds.
 * The half height includes the round ends.
 */
#include "Components/CapsuleComponent.h"

#include "UObject/PropertyTable.h"

struct FCapsuleComponentTable
{
	static void Fill(UE::CoreUObject::TClassBuilder<UCapsuleComponent>& Class)
	{
		Class.Property(TEXT("CapsuleHalfHeight"), &UCapsuleComponent::CapsuleHalfHeight, CPF_Edit);
		Class.Property(TEXT("CapsuleRadius"), &UCapsuleComponent::CapsuleRadius, CPF_Edit);
	}
};

IMPLEMENT_CLASS(UCapsuleComponent,
	FCapsuleComponentTable::Fill(Class);
)

void UCapsuleComponent::InitCapsuleSize(float InRadius, float InHalfHeight)
{
	CapsuleRadius = FMath::Max(0.0f, InRadius);
	// Uses the radius already clamped above, so the half height cannot be less: a radius of 50
	// with a half height of 20 gives 50 and 50, a sphere.
	CapsuleHalfHeight = FMath::Max(CapsuleRadius, InHalfHeight);
	UpdateBounds();
}

float UCapsuleComponent::GetScaledCapsuleRadius() const
{
	const FVector Scale = GetComponentTransform().GetScale3D().GetAbs();
	// The cross-section stays round, so the smaller side scale counts: radius 40 at scale (2, -1,
	// 3) gives 40.
	return CapsuleRadius * (float)FMath::Min(Scale.X, Scale.Y);
}

float UCapsuleComponent::GetScaledCapsuleHalfHeight() const
{
	return CapsuleHalfHeight * (float)FMath::Abs(GetComponentTransform().GetScale3D().Z);
}

FBoxSphereBounds UCapsuleComponent::CalcBounds(const FTransform& LocalToWorld) const
{
	const FVector Extent(CapsuleRadius, CapsuleRadius, CapsuleHalfHeight);
	return FBoxSphereBounds(FBox(-Extent, Extent).TransformBy(LocalToWorld));
}
