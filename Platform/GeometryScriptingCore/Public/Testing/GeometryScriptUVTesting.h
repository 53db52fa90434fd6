// Test seam of the Geometry Script UV functions: make them report failure, as the engine's do when
// an unwrap cannot be made.
#pragma once

#include "CoreMinimal.h"

namespace UE::Testing
{
	/** While on, every UV layout function reports an error and leaves the mesh as it was. */
	GEOMETRYSCRIPTINGCORE_API void SetUVFunctionsFail(bool bFail);
}
