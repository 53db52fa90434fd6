// What the GLB export of an upload decides about a mesh, asked before a run starts: whether a UV
// channel is usable, which textures are too large to upload, and a material's colour texture.
// The export applies the same rules when it writes.
#pragma once

#include "CoreMinimal.h"

class UMaterialInterface;
class UTexture;
struct FMeshDescription;

namespace TeskuTexture::ExportChecks
{
	/** The description has that UV channel and some coordinate of it lies more than 1e-8 from zero. */
	TESKUEDITOR_API bool HasUsableUvs(const FMeshDescription& Mesh, int32 UvChannel);
	/** The object names of the distinct textures the materials use whose larger side (source, else surface) exceeds the limit, in the order found. */
	TESKUEDITOR_API TArray<FString> OversizeTextures(const TArray<UMaterialInterface*>& Materials, int32 LimitPx);
	/**
	 * The material's colour texture: the parameter the project names BaseColor, else the first
	 * texture parameter named for a colour, else the texture sampled into the base colour, else the
	 * first parameter holding an sRGB texture. The plug-in's default textures never count.
	 */
	TESKUEDITOR_API UTexture* BaseColorTextureOf(UMaterialInterface* Material);
}
