// Test seams of the material editing library and the material factory: a kind of node that cannot
// be made, a factory that makes nothing.
#pragma once

#include "CoreMinimal.h"

class UClass;

namespace UE::Testing
{
	/** While set, CreateMaterialExpression of exactly this class answers null; null clears it. */
	MATERIALEDITOR_API void SetMaterialExpressionCreationRefused(UClass* ExpressionClass);
	/** While on, the new-material factory makes no material. */
	MATERIALEDITOR_API void SetNewMaterialsRefused(bool bRefused);
}
