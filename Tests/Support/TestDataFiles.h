// Where the real files made elsewhere are: the shared USD packages and Debian's assimp test models.
#pragma once

#include "CoreMinimal.h"
#include "Misc/Paths.h"
#include "TeskuTestDataPaths.h"

namespace UE::Testing
{
	/** A file of the shared test data, e.g. "usd/BoxAnimated.usdz". */
	inline FString SharedTestDataFile(const TCHAR* Relative)
	{
		return FPaths::Combine(FString(UTF8_TO_TCHAR(TESKU_TESTDATA_DIR)), Relative);
	}

	/** A file of assimp-testmodels, e.g. "glTF2/BoxTextured-glTF/BoxTextured.gltf". */
	inline FString AssimpModelFile(const TCHAR* Relative)
	{
		return FPaths::Combine(FString(UTF8_TO_TCHAR(TESKU_ASSIMP_MODELS_DIR)), Relative);
	}
}
