// AVolume: a brush that marks a space (triggers, post-process, blocking) rather than geometry.
#pragma once

#include "CoreMinimal.h"
#include "Engine/Brush.h"

UCLASS()
class ENGINE_API AVolume : public ABrush
{
	GENERATED_BODY()
	DECLARE_CLASS(AVolume, ABrush, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	AVolume() = default;
	explicit AVolume(const FObjectInitializer& ObjectInitializer) : ABrush(ObjectInitializer) {}
};
