// A material of one colour, and a tint parameter on a material's base colour, for the tests and
// benchmarks that draw with the renderer. For binaries that link Engine.
#pragma once

#include "CoreMinimal.h"
#include "Materials/Material.h"
#include "Materials/MaterialExpressionConstant3Vector.h"
#include "Materials/MaterialExpressionMultiply.h"
#include "Materials/MaterialExpressionVectorParameter.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

/** A transient material whose base colour is the linear colour. */
inline UMaterial* NewSolidMaterial(const FLinearColor& Colour, bool bTwoSided = false)
{
	UMaterial* Material = NewObject<UMaterial>(GetTransientPackage());
	UMaterialExpressionConstant3Vector* Node = NewObject<UMaterialExpressionConstant3Vector>(Material);
	Node->Constant = Colour;
	Material->AddExpression(Node);
	Material->BaseColor.Connect(0, Node);
	Material->TwoSided = bTwoSided;
	return Material;
}

/** Makes the material's base colour what it read times a vector parameter of that name (white unless an instance sets it). */
inline UMaterial* TintBaseColour(UMaterial* Material, const TCHAR* Parameter)
{
	UMaterialExpressionVectorParameter* Tint = NewObject<UMaterialExpressionVectorParameter>(Material);
	Tint->ParameterName = Parameter;
	Tint->DefaultValue = FLinearColor::White;
	UMaterialExpressionMultiply* Multiply = NewObject<UMaterialExpressionMultiply>(Material);
	Multiply->A.Connect(Material->BaseColor.OutputIndex, Material->BaseColor.Expression);
	Multiply->B.Connect(0, Tint);
	Material->AddExpression(Tint);
	Material->AddExpression(Multiply);
	Material->BaseColor.Connect(0, Multiply);
	return Material;
}
