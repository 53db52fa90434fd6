// UShapeComponent: a primitive that is a simple shape (box, sphere, capsule), drawn in a colour
// in the editor; overlaps dynamic things by default.
#pragma once

#include "Components/PrimitiveComponent.h"
#include "CoreMinimal.h"

UCLASS(abstract)
class ENGINE_API UShapeComponent : public UPrimitiveComponent
{
	GENERATED_BODY()
	DECLARE_CLASS(UShapeComponent, UPrimitiveComponent, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UShapeComponent() = default;
	explicit UShapeComponent(const FObjectInitializer& ObjectInitializer);

	FColor ShapeColor = FColor(223, 149, 157, 255);
	float LineThickness = 0.0f;
};
