// UFont: a font the canvas draws text in. Nothing is drawn here; a font is known by its name.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

UCLASS()
class ENGINE_API UFont : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UFont, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UFont() = default;
	explicit UFont(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}
};
