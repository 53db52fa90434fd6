// UBillboardComponent: an editor sprite facing the camera (a light's or a marker's icon).
#pragma once

#include "Components/PrimitiveComponent.h"
#include "CoreMinimal.h"

class UTexture2D;

UCLASS()
class ENGINE_API UBillboardComponent : public UPrimitiveComponent
{
	GENERATED_BODY()
	DECLARE_CLASS(UBillboardComponent, UPrimitiveComponent, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UBillboardComponent() = default;
	explicit UBillboardComponent(const FObjectInitializer& ObjectInitializer);

	void SetSprite(UTexture2D* NewSprite) { Sprite = NewSprite; }
	FBoxSphereBounds CalcBounds(const FTransform& LocalToWorld) const override;

	UTexture2D* Sprite = nullptr;
	bool bIsScreenSizeScaled = false;
	float ScreenSize = 0.0025f;
	/** Editor-only sprites are not shown in games. */
	bool bIsEditorOnly = true;
};
