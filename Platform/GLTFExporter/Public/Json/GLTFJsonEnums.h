// The glTF shading models the exporter's proxy materials stand for.
#pragma once

#include "CoreMinimal.h"

enum class EGLTFJsonShadingModel : uint8
{
	None,
	Default,
	Unlit,
	ClearCoat,
};
