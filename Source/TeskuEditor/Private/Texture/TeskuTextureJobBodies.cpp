#include "Texture/TeskuTextureJobBodies.h"

#include "Dom/JsonObject.h"
#include "Jobs/TeskuJobContext.h"
#include "Texture/TeskuAssemblyPreparation.h"
#include "Texture/TeskuCaptureReferenceJob.h"
#include "Texture/TeskuRetextureJob.h"

namespace Tesku::Private::TextureJobBodies
{
	// A job whose body is not part of this build fails plainly instead of reporting success.
	FTeskuTextureJobBodies::FResult NotBuilt(const TCHAR* Kind)
	{
		return MakeError(FTeskuError::Internal(FString::Printf(TEXT("%s is not in this build yet."), Kind)));
	}

	FTeskuTextureJobBodies Built()
	{
		FTeskuTextureJobBodies Bodies;
		Bodies.Retexture = [](FTeskuJobContext& Context, const TSharedRef<FTeskuRetextureRequest>& Request) { return TeskuTexture::RunRetextureJob(Request, Context); };
		Bodies.PrepareAssembly = [](FTeskuJobContext& Context, TWeakObjectPtr<AActor> Root, int32 Size, bool bBake)
		{ return TeskuTexture::RunPrepareAssemblyJob(Root, Size, bBake, Context); };
		Bodies.BatchPbr = [](FTeskuJobContext&, const FTeskuPbrRunInput&) { return NotBuilt(TEXT("generate_pbr")); };
		Bodies.ImageMaterial = [](FTeskuJobContext&, const FTeskuImageMaterialInput&) { return NotBuilt(TEXT("image_material")); };
		Bodies.LibraryMaterial = [](FTeskuJobContext&, const FTeskuLibraryMaterialInput&) { return NotBuilt(TEXT("library_material")); };
		Bodies.CaptureReference = [](FTeskuJobContext& Context, const FTeskuCaptureInput& Input) { return TeskuTexture::RunCaptureReferenceJob(Context, Input); };
		return Bodies;
	}
}

FTeskuTextureJobBodies& FTeskuTextureJobBodies::Get()
{
	static FTeskuTextureJobBodies Bodies = Tesku::Private::TextureJobBodies::Built();
	return Bodies;
}

void FTeskuTextureJobBodies::Restore() { Get() = Tesku::Private::TextureJobBodies::Built(); }
