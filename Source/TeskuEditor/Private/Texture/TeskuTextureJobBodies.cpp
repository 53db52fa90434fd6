/*
 * Connects each texture job to the function that does its work. Built makes a complete table, Get
 * keeps one for the process and returns it by reference so that a member can be replaced in place,
 * and Restore writes a newly built table over it.
 */
#include "Texture/TeskuTextureJobBodies.h"

#include "Dom/JsonObject.h"
#include "Jobs/TeskuJobContext.h"
#include "Texture/TeskuAssemblyPreparation.h"
#include "Texture/TeskuAutoPbrRun.h"
#include "Texture/TeskuCaptureReferenceJob.h"
#include "Texture/TeskuMaterialJobs.h"
#include "Texture/TeskuRetextureJob.h"

namespace Tesku::Private::TextureJobBodies
{
	FTeskuTextureJobBodies Built()
	{
		FTeskuTextureJobBodies Bodies;
		// The table passes the context first, but RunRetextureJob and RunPrepareAssemblyJob take
		// it last, so the lambdas reorder the arguments.
		Bodies.Retexture = [](FTeskuJobContext& Context, const TSharedRef<FTeskuRetextureRequest>& Request) { return TeskuTexture::RunRetextureJob(Request, Context); };
		Bodies.PrepareAssembly = [](FTeskuJobContext& Context, TWeakObjectPtr<AActor> Root, int32 Size, bool bBake)
		{ return TeskuTexture::RunPrepareAssemblyJob(Root, Size, bBake, Context); };
		Bodies.BatchPbr = [](FTeskuJobContext& Context, const FTeskuPbrRunInput& Input) { return TeskuTexture::RunBatchPbrJob(Context, Input); };
		Bodies.ImageMaterial = [](FTeskuJobContext& Context, const FTeskuImageMaterialInput& Input) { return TeskuTexture::RunImagePbrJob(Context, Input); };
		Bodies.LibraryMaterial = [](FTeskuJobContext& Context, const FTeskuLibraryMaterialInput& Input) { return TeskuTexture::RunLibraryMaterialJob(Context, Input); };
		Bodies.CaptureReference = [](FTeskuJobContext& Context, const FTeskuCaptureInput& Input) { return TeskuTexture::RunCaptureReferenceJob(Context, Input); };
		return Bodies;
	}
}

FTeskuTextureJobBodies& FTeskuTextureJobBodies::Get()
{
	static FTeskuTextureJobBodies Bodies = Tesku::Private::TextureJobBodies::Built();
	return Bodies;
}

// Assigns into the same object, so references from Get stay valid while replaced members are lost.
void FTeskuTextureJobBodies::Restore() { Get() = Tesku::Private::TextureJobBodies::Built(); }
