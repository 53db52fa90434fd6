// Preparing an agent-built asset for a retexture as one mesh: one UV atlas over all its distinct
// meshes (written to UV channel 2), the colours the parts show now baked into an atlas texture,
// one atlas material instance on every slot of every part, and the record of what was done.
// Free and local; game thread, inside the caller's transaction. The prepare_assembly job takes what
// it reads on the game thread, unwraps and bakes on its worker, then writes on the game thread.
#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Templates/ValueOrError.h"
#include "TeskuError.h"
#include "Texture/TeskuAssembly.h"
#include "Texture/TeskuColourSample.h"

class AActor;
class FTeskuJobContext;
class UMaterialInterface;
class UTexture;
struct FTextureSource;

namespace TeskuAssembly
{
	/** The UV channel the atlas is written to and read from. */
	inline constexpr int32 AtlasUvChannel = 2;
	/** Colour reaches this many pixels beyond each island, so filtering never reads the grey gaps. */
	inline constexpr int32 AtlasDilationPasses = 8;
	/** The grey of atlas pixels no triangle covers, and of an unbaked atlas. */
	inline constexpr uint8 AtlasGrey = 153;
	inline const TCHAR* const AtlasMasterName = TEXT("M_Tesku_Base_Atlas");

	/** The preparation's statistics with "object", "material", "atlas_image", "materials_replaced" and "warnings". Sizes other than 2048 become 4096. */
	TESKUEDITOR_API TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Prepare(const FTeskuAssembly& Assembly, int32 Size, bool bBakeColours);
	/** The project's atlas parent, else the plug-in's M_Tesku_Base_Atlas (made from the base master on first use); null when neither can be had. */
	TESKUEDITOR_API UMaterialInterface* AtlasParentMaterial(TArray<FString>& Warnings);
	/** What the material gives the bake; a null material gives linear 0.8 grey. */
	TESKUEDITOR_API FTeskuColourSample ColourSampleOf(const UMaterialInterface* Material);
	/** ColourSampleOf without the texels of a texture whose source holds them as they are (OutDirect, else null): the sample has their size, and CopyTexels fills it. */
	TESKUEDITOR_API FTeskuColourSample ColourSampleLeavingTexels(const UMaterialInterface* Material, const UTexture*& OutDirect);
	/** True when the source's first mip is one slice of 8-bit sRGB colours, the bake's own texels. */
	TESKUEDITOR_API bool HoldsColourTexels(const FTextureSource& Source);
	/** Appends Count texels from First of a texture ColourSampleLeavingTexels left (its source unchanged since); from 0 it starts the texels over. */
	TESKUEDITOR_API void CopyTexels(const UTexture& Texture, int32 First, int32 Count, FTeskuColourSample& Sample);
	/** Fills the pixels whose centres lie in the triangle (atlas coordinates 0..1) with the sample's colour at the matching source coordinate. */
	TESKUEDITOR_API void BakeTriangle(TArray<FColor>& Pixels, TArray<uint8>& Coverage, int32 Size, const FVector2f (&Atlas)[3], const FVector2f (&Source)[3],
		const FTeskuColourSample& Sample);
	/** Each pass gives every uncovered pixel the colour of its first covered neighbour (left, right, up, down). */
	TESKUEDITOR_API void DilateAtlas(TArray<FColor>& Pixels, TArray<uint8>& Coverage, int32 Size, int32 Passes);
}

namespace TeskuTexture
{
	/** Prepare of the root's asset as collected now, in one undo step "Tesku: Prepare %s"; the change event follows whatever the outcome. */
	TESKUEDITOR_API TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> PrepareAssemblyInTransaction(AActor* Root, int32 Size, bool bBakeColours);
	/** The prepare_assembly job's body (worker thread): the meshes and colours taken on the game thread, the unwrap and the
	 *  bake here (a cancel seen between their stages ends the job with nothing changed), then the writes in one undo step on
	 *  the game thread, each game-thread step waited for up to 600 s. An asset changed meanwhile is prepared on the game
	 *  thread as it is then. */
	TESKUEDITOR_API TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> RunPrepareAssemblyJob(const TWeakObjectPtr<AActor>& Root, int32 Size, bool bBakeColours,
		FTeskuJobContext& Context);
	/** The preparation from a job's worker (RunPrepareAssemblyJob's steps), the change event raised when bAnnounce. */
	TESKUEDITOR_API TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> PrepareAssemblyFromWorker(const TWeakObjectPtr<AActor>& Root, int32 Size,
		bool bBakeColours, FTeskuJobContext& Context, bool bAnnounce);
	/** Called on the job's worker before the unwrap; set it only while no preparation runs. Tests change the asset or cancel there. */
	TESKUEDITOR_API void SetBeforePrepareWorkForTesting(TFunction<void(FTeskuJobContext&)> Hook);
}
