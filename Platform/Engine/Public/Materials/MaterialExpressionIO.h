// FExpressionInput and FExpressionOutput: the links of a material's expression graph. An input names
// the expression and output it reads; an output names the channels it carries (RGB, R, ...).
#pragma once

#include "CoreMinimal.h"
#include "UObject/ObjectMacros.h"

class UMaterialExpression;

/** One output of an expression: its name and the channels it gives (Mask 0 is all of them). */
USTRUCT()
struct ENGINE_API FExpressionOutput
{
	GENERATED_BODY()
	DECLARE_STRUCT(FExpressionOutput)

	FExpressionOutput() = default;
	explicit FExpressionOutput(FName InOutputName, int32 InMask = 0, int32 InMaskR = 0, int32 InMaskG = 0, int32 InMaskB = 0, int32 InMaskA = 0)
		: OutputName(InOutputName), Mask(InMask), MaskR(InMaskR), MaskG(InMaskG), MaskB(InMaskB), MaskA(InMaskA) {}

	FName OutputName;
	int32 Mask = 0;
	int32 MaskR = 0;
	int32 MaskG = 0;
	int32 MaskB = 0;
	int32 MaskA = 0;
};

/** An input of an expression or of the material: the expression it reads, and which output. */
USTRUCT()
struct ENGINE_API FExpressionInput
{
	GENERATED_BODY()
	DECLARE_STRUCT(FExpressionInput)

	/** Reads output OutputIndex of the expression (null disconnects); the output's channel mask is copied. */
	void Connect(int32 InOutputIndex, UMaterialExpression* InExpression);
	bool IsConnected() const { return Expression != nullptr; }
	void Disconnect() { *this = FExpressionInput(); }
	/** The output read, or null when unconnected or out of range. */
	const FExpressionOutput* GetConnectedOutput() const;

	UMaterialExpression* Expression = nullptr;
	int32 OutputIndex = 0;
	FName InputName;
	int32 Mask = 0;
	int32 MaskR = 0;
	int32 MaskG = 0;
	int32 MaskB = 0;
	int32 MaskA = 0;
};

/** A material input whose value is a constant when nothing is connected. */
USTRUCT()
struct ENGINE_API FColorMaterialInput : public FExpressionInput
{
	GENERATED_BODY()
	DECLARE_STRUCT(FColorMaterialInput)

	bool UseConstant = false;
	FColor Constant = FColor(0, 0, 0, 255);
};

USTRUCT()
struct ENGINE_API FScalarMaterialInput : public FExpressionInput
{
	GENERATED_BODY()
	DECLARE_STRUCT(FScalarMaterialInput)

	bool UseConstant = false;
	float Constant = 0.0f;
};

USTRUCT()
struct ENGINE_API FVectorMaterialInput : public FExpressionInput
{
	GENERATED_BODY()
	DECLARE_STRUCT(FVectorMaterialInput)

	bool UseConstant = false;
	FVector3f Constant = FVector3f::ZeroVector;
};
