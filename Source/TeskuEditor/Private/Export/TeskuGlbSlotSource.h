// FTeskuGlbSlotSource: the base colour of one slot of an upload, embedded in the GLB as a PNG: the
// slot's colour texture, or a solid image of its tint.
#pragma once

#include "CoreMinimal.h"
#include "Misc/Guid.h"

class IImageWrapper;
class UTexture;

struct FTeskuGlbSlotSource
{
	/** The side of the solid image made for a tint. */
	static constexpr int32 TintImageSize = 4096;

	UTexture* Texture = nullptr;
	/** 8-bit sRGB; its alpha is not used. */
	FColor Tint = FColor(204, 204, 204, 255);

	/** The PNG made beforehand from the texture's pixels, used in place of encoding them again. */
	TSharedPtr<const TArray<uint8>, ESPMode::ThreadSafe> Encoded;

	/** The texture's full-size source, or the tint image, as a PNG; false when there are no pixels to encode. Any thread for a tint. */
	bool EncodePng(TArray<uint8>& OutPng) const;
	/** Whether the tint's solid image is kept encoded already, so EncodePng only copies it. */
	bool IsTintEncoded() const;
	/** A texture source's bytes as CopySourceStep hands them over, piece by piece. */
	struct FCopiedPixels
	{
		TArray<uint8> Bytes;
		int32 Width = 0;
		int32 Height = 0;
		/** The source's state the bytes so far were read from. */
		FGuid SourceId;
	};

	/** Game thread: whether the texture's source is 8-bit sRGB BGRA, which CopySourceStep hands over as it is. */
	bool CanCopySourceInSteps() const;
	/**
	 * Game thread: copies up to MaxBytes more of the source into Pixels, from the start again when the
	 * source changed since the last step; true while more is left. Pixels end empty when the texture
	 * is gone or has no such source any more.
	 */
	bool CopySourceStep(FCopiedPixels& Pixels, int64 MaxBytes) const;
	/** Any thread: the PNG EncodePng makes of the same source; false for no pixels. */
	static bool EncodeCopiedPixels(const FCopiedPixels& Pixels, TArray<uint8>& OutPng);
	/**
	 * Game thread: the texture's full-size source handed to a PNG wrapper, whose GetCompressed then
	 * makes what EncodePng would, on any thread; null without a texture or readable pixels.
	 */
	TSharedPtr<IImageWrapper> TexturePixels() const;
};
