// FSlateDynamicImageBrush: a brush of pixels made at run time (a decoded thumbnail). It can only
// be made where images can be shown: with no application (a commandlet) it is refused. As in the
// engine, the renderer keeps one texture per resource name: a second brush of a name shows the
// texture the first made, and destroying any brush of a name releases that texture.
#pragma once

#include "CoreMinimal.h"
#include "Styling/SlateBrush.h"

struct SLATECORE_API FSlateDynamicImageBrush : public FSlateBrush
{
	FSlateDynamicImageBrush(FName InResourceName, const FVector2D& InImageSize, TArray<uint8>&& InPixels);
	/** Releases the renderer's texture of the brush's name, when there is one. */
	virtual ~FSlateDynamicImageBrush();

	FSlateDynamicImageBrush(const FSlateDynamicImageBrush&) = delete;
	FSlateDynamicImageBrush& operator=(const FSlateDynamicImageBrush&) = delete;

	/** A brush of BGRA pixels, 4 bytes each, Size.X by Size.Y; null where no image can be made or
	 *  the bytes do not fit the size. */
	static TSharedPtr<FSlateDynamicImageBrush> CreateWithImageData(const FName InResourceName, const FVector2D& InImageSize, const TArray<uint8>& InImageData,
		const FLinearColor& InTint = FLinearColor::White, ESlateBrushTileType::Type InTiling = ESlateBrushTileType::NoTile,
		ESlateBrushImageType::Type InImageType = ESlateBrushImageType::FullColor);

	const TArray<uint8>& GetPixels() const { return Pixels; }

private:
	TArray<uint8> Pixels;
};
