// FTeskuTextureJobBodies: the work functions of the texture jobs, one replaceable member each.
// The commands validate on the game thread and start their job with the member of this table as
// its work, so each body is built and tested on its own and the commands' tests run doubles that
// record what they were handed instead of talking to the service.
#pragma once

#include "CoreMinimal.h"
#include "TeskuError.h"
#include "Texture/TeskuTextureJobInputs.h"
#include "UObject/WeakObjectPtrTemplates.h"

class AActor;
class FJsonObject;
class FTeskuJobContext;
struct FTeskuRetextureRequest;

struct TESKUEDITOR_API FTeskuTextureJobBodies
{
	using FResult = TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>;

	/** The table; game thread when changed, read when a job starts. */
	static FTeskuTextureJobBodies& Get();
	/** Every member back to the body this build has for it. */
	static void Restore();

	/** Kind "retexture". */
	TFunction<FResult(FTeskuJobContext&, const TSharedRef<FTeskuRetextureRequest>&)> Retexture;
	/** Kind "prepare_assembly": the asset's root, the atlas size and whether colours are baked. */
	TFunction<FResult(FTeskuJobContext&, TWeakObjectPtr<AActor>, int32, bool)> PrepareAssembly;
	/** Kind "generate_pbr". */
	TFunction<FResult(FTeskuJobContext&, const FTeskuPbrRunInput&)> BatchPbr;
	/** Kind "image_material". */
	TFunction<FResult(FTeskuJobContext&, const FTeskuImageMaterialInput&)> ImageMaterial;
	/** Kind "library_material". */
	TFunction<FResult(FTeskuJobContext&, const FTeskuLibraryMaterialInput&)> LibraryMaterial;
	/** Kind "capture_reference". */
	TFunction<FResult(FTeskuJobContext&, const FTeskuCaptureInput&)> CaptureReference;
};
