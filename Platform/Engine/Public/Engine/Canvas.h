// UCanvas: the surface a HUD draws on each frame, ClipX by ClipY pixels. Nothing is drawn: the
// lines and texts are recorded in order for tests.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

class UFont;

UCLASS()
class ENGINE_API UCanvas : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UCanvas, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UCanvas() = default;
	explicit UCanvas(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}

	struct FDrawnLine
	{
		FVector2D Start = FVector2D::ZeroVector;
		FVector2D End = FVector2D::ZeroVector;
		FLinearColor Color;
		float Thickness = 0.0f;
	};

	struct FDrawnText
	{
		FString Text;
		FLinearColor Color;
		FVector2D Position = FVector2D::ZeroVector;
		const UFont* Font = nullptr;
		float Scale = 1.0f;
	};

	float ClipX = 0.0f;
	float ClipY = 0.0f;
	TArray<FDrawnLine> DrawnLines;
	TArray<FDrawnText> DrawnTexts;
};
