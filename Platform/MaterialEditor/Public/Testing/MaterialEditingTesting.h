// Test seam of the material editing library: a kind of node that cannot be made.
#pragma once

#include "CoreMinimal.h"

class UClass;

namespace UE::Testing
{
	/** While set, CreateMaterialExpression of exactly this class answers null; null clears it. */
	MATERIALEDITOR_API void SetMaterialExpressionCreationRefused(UClass* ExpressionClass);
}
