// FTeskuSlotPixels: the pixels of one package slot's textures (decodes, the ORM pack), made ahead on
// a job worker, so that the game thread then builds the slot's textures and material from them
// without decoding anything.
#pragma once

#include "CoreMinimal.h"
#include "TeskuTexturePixels.h"

class FTeskuJobContext;
struct FTeskuUsdMaterialSlot;

struct FTeskuSlotPixels
{
	/** The most pixel bytes made ahead at once; the slots past it wait for the next job. */
	static constexpr int64 AheadBytes = int64(512) << 20;

	FTeskuTexturePixels BaseColor;
	FTeskuTexturePixels Normal;
	/** Made when the maps are packed. */
	FTeskuTexturePixels Orm;
	/** Made when they are not. */
	FTeskuTexturePixels Metallic;
	FTeskuTexturePixels Roughness;

	/** The first texture of the channel, when it has bytes; a later one of the same channel is not tried. */
	static const TArray<uint8>* ChannelBytes(const FTeskuUsdMaterialSlot& Slot, const TCHAR* Channel);
	/** The scale and bias of the slot's ior map; the service's own encoding when it gives none. */
	static void IorEncoding(const FTeskuUsdMaterialSlot& Slot, float& OutScale, float& OutBias);

	/** The pixels of each slot, made side by side on threads of their own, every texture once; the
	 *  cancellation when the job's cancel is seen between two textures. Any thread. */
	static TValueOrError<TArray<FTeskuSlotPixels>, FTeskuError> MakeAll(const TArray<const FTeskuUsdMaterialSlot*>& Slots, bool bPackOrm,
		FTeskuJobContext* Context);
	/** The bytes the slot's pixels will hold, from the images' headers. */
	static int64 EstimateBytes(const FTeskuUsdMaterialSlot& Slot, bool bPackOrm);
	/** Whether MakeAll has anything to decode or pack for the slot: else its pixels are all empty. */
	static bool HasWork(const FTeskuUsdMaterialSlot& Slot, bool bPackOrm);
};
