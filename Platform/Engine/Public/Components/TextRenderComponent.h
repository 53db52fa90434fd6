// UTextRenderComponent: text placed in the level, in a colour and size.
#pragma once

#include "Components/PrimitiveComponent.h"
#include "CoreMinimal.h"

// Holds a text with its colour, size, scale and alignment in public fields. The setters only
// assign, so writing a field directly has the same effect, and neither way recomputes bounds or
// asks for a redraw here.
enum EHorizTextAligment : int
{
	EHTA_Left,
	EHTA_Center,
	EHTA_Right,
};
DECLARE_ENUM(EHorizTextAligment, ENGINE_API)

enum EVerticalTextAligment : int
{
	EVRTA_TextTop,
	EVRTA_TextCenter,
	EVRTA_TextBottom,
	EVRTA_QuadTop,
};
DECLARE_ENUM(EVerticalTextAligment, ENGINE_API)

UCLASS()
class ENGINE_API UTextRenderComponent : public UPrimitiveComponent
{
	GENERATED_BODY()
	DECLARE_CLASS(UTextRenderComponent, UPrimitiveComponent, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UTextRenderComponent() = default;
	explicit UTextRenderComponent(const FObjectInitializer& ObjectInitializer);

	void SetText(const FText& Value) { Text = Value; }
	// Goes through SetText, so a step added there reaches callers of both names.
	void K2_SetText(const FText& Value) { SetText(Value); }
	void SetTextRenderColor(FColor Value) { TextRenderColor = Value; }
	void SetWorldSize(float Value) { WorldSize = Value; }
	void SetHorizontalAlignment(EHorizTextAligment Value) { HorizontalAlignment = Value; }
	void SetVerticalAlignment(EVerticalTextAligment Value) { VerticalAlignment = Value; }

	FText Text;
	FColor TextRenderColor = FColor::White;
	float WorldSize = 26.0f;
	float XScale = 1.0f;
	float YScale = 1.0f;
	EHorizTextAligment HorizontalAlignment = EHTA_Left;
	// Not the enum's first value: EVRTA_TextBottom is 2, while a zeroed field would read as
	// EVRTA_TextTop.
	EVerticalTextAligment VerticalAlignment = EVRTA_TextBottom;
};
