// The image_material and library_material jobs: maps made by the service from one image, or taken
// from a library asset, downloaded and built into one material on its targets; and the size of an
// image file as the Auto PBR panel prices it.
#pragma once

#include "CoreMinimal.h"
#include "TeskuError.h"

class FJsonObject;
class FTeskuJobContext;
struct FTeskuImageMaterialInput;
struct FTeskuLibraryMaterialInput;

namespace TeskuTexture
{
	/** Worker thread: the image uploaded (scaled into 2048 px when larger), its PBR run, the maps and the material. */
	TESKUEDITOR_API TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> RunImagePbrJob(FTeskuJobContext& Context, const FTeskuImageMaterialInput& Input);
	/** Worker thread: the library asset's maps and the material; free. */
	TESKUEDITOR_API TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> RunLibraryMaterialJob(FTeskuJobContext& Context, const FTeskuLibraryMaterialInput& Input);
	/** The file decodes (within the decoder's side and pixel caps) to a picture of both sides above 0. */
	TESKUEDITOR_API bool ReadImageSize(const FString& Path, int32& OutWidth, int32& OutHeight);
}
