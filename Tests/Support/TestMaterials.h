// A material of one colour, for the tests and benchmarks that draw with the renderer. For binaries
// that link Engine.
#pragma once

#include "CoreMinimal.h"
#include "Materials/Material.h"
#include "Materials/MaterialExpressionConstant3Vector.h"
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
