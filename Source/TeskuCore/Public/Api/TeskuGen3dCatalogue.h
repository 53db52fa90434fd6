// FTeskuGen3dCatalogue: the 3D generation models on offer, read from the service's capabilities
// or built in, and the pure helpers that resolve, price and label a choice among them.
#pragma once

#include "CoreMinimal.h"
#include "Api/TeskuGen3dModel.h"
#include "Api/TeskuGen3dSelection.h"

class FJsonObject;
class FJsonValue;

struct TESKUCORE_API FTeskuGen3dCatalogue
{
	/** The models, in order. */
	TArray<FTeskuGen3dModel> Models;

	/** The image-capable models of the capabilities object; the built-in catalogue when none. */
	static FTeskuGen3dCatalogue FromCapabilities(const TSharedPtr<FJsonObject>& Capabilities);
	/** The models of a "generation_3d_models" array, malformed entries skipped. */
	static TArray<FTeskuGen3dModel> ParseModels(const TArray<TSharedPtr<FJsonValue>>& Values);
	/** The catalogue used until, or whenever, the service lists none. */
	static FTeskuGen3dCatalogue Fallback();
	static const TCHAR* DefaultModel() { return TEXT("hunyuan_3d_3_1"); }

	/** The first model with this id (ignoring case), or null. */
	const FTeskuGen3dModel* Find(const FString& Id) const;
	/** What is offered closest to the request: unknown models, counts and textures fall back to
	 *  the defaults, with a note for a replaced model or count. */
	FTeskuGen3dSelection Resolve(const FString& WantedModel, int32 WantedPolygonCount, const FString& WantedTexture) const;

	/** Credits of one generation with the selection; -1 when the pricing names none. */
	static int32 Cost(const TSharedPtr<FJsonObject>& Pricing, const FTeskuGen3dSelection& Selection);
	/** "500", "500K", "1.5M". */
	static FString FormatCount(int32 Count);
	/** "Standard", "Detailed", or the value in capitals ("4K"). */
	static FString TextureLabel(const FString& Value);
};
