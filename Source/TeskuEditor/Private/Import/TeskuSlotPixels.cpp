/*
 * Turns the texture bytes of material slots into pixels, spread over several threads. MakeAll
 * first lists the work, one item per decode or ORM pack, each pointing at the field it fills in
 * the result array. The workers then draw items from a shared atomic counter until none are left
 * or the job is cancelled. EstimateBytes and HasWork answer for the same channels without
 * decoding, so a channel added to MakeAll has to be added to them too.
 */
#include "TeskuSlotPixels.h"

#include "HAL/PlatformMisc.h"
#include "Import/TeskuUsdAssetInfo.h"
#include "Jobs/TeskuJobContext.h"
#include "Jobs/TeskuParallel.h"
#include "TeskuTextureBuilder.h"

#include <atomic>

namespace Tesku::Private::SlotPixels
{
	/** One texture's work: which slot's field it fills, from what. */
	struct FTextureWork
	{
		// Points into MakeAll's result array, which therefore must not be resized while work items
		// exist.
		FTeskuTexturePixels* Into = nullptr;
		const TArray<uint8>* Bytes = nullptr;
		/** Packs the slot's maps instead of decoding Bytes. */
		const FTeskuUsdMaterialSlot* PackedSlot = nullptr;
	};

	bool HasPackInput(const FTeskuUsdMaterialSlot& Slot)
	{
		return FTeskuSlotPixels::ChannelBytes(Slot, TEXT("metallic")) || FTeskuSlotPixels::ChannelBytes(Slot, TEXT("roughness"))
			|| FTeskuSlotPixels::ChannelBytes(Slot, TEXT("occlusion")) || FTeskuSlotPixels::ChannelBytes(Slot, TEXT("ior"));
	}

	int64 ImageBytes(const TArray<uint8>* Bytes)
	{
		int32 Width = 0;
		int32 Height = 0;
		// Widened to 64 bits before multiplying, at four bytes a pixel: 4096 x 4096 gives
		// 67,108,864. A missing texture or an unreadable size counts as 0.
		return Bytes && FTeskuTextureBuilder::ReadImageSize(*Bytes, Width, Height) ? int64(Width) * Height * 4 : 0;
	}
}

const TArray<uint8>* FTeskuSlotPixels::ChannelBytes(const FTeskuUsdMaterialSlot& Slot, const TCHAR* Channel)
{
	const FTeskuUsdTexture* Texture = Slot.FindTexture(Channel);
	return Texture && Texture->Bytes.Num() > 0 ? &Texture->Bytes : nullptr;
}

void FTeskuSlotPixels::IorEncoding(const FTeskuUsdMaterialSlot& Slot, float& OutScale, float& OutBias)
{
	// The standard values stand unless an ior texture of the slot brings its own scale and bias.
	OutScale = FTeskuTextureBuilder::StandardIorScale;
	OutBias = FTeskuTextureBuilder::StandardIorBias;
	for (const FTeskuUsdTexture& Texture : Slot.Textures)
	{
		if (Texture.bHasScaleBias && Texture.Channel.Equals(TEXT("ior"), ESearchCase::IgnoreCase))
		{
			OutScale = Texture.Scale;
			OutBias = Texture.Bias;
		}
	}
}

TValueOrError<TArray<FTeskuSlotPixels>, FTeskuError> FTeskuSlotPixels::MakeAll(const TArray<const FTeskuUsdMaterialSlot*>& Slots, bool bPackOrm,
	FTeskuJobContext* Context)
{
	using namespace Tesku::Private::SlotPixels;
	TArray<FTeskuSlotPixels> Made;
	// Sized once, before any address of an element is taken for the work list.
	Made.SetNum(Slots.Num());
	TArray<FTextureWork> Works;
	for (int32 Index = 0; Index < Slots.Num(); ++Index)
	{
		const FTeskuUsdMaterialSlot& Slot = *Slots[Index];
		FTeskuSlotPixels& Pixels = Made[Index];
		auto Decode = [&Works](FTeskuTexturePixels& Into, const TArray<uint8>* Bytes) {
			if (Bytes) { Works.Add({&Into, Bytes, nullptr}); }
		};
		Decode(Pixels.BaseColor, ChannelBytes(Slot, TEXT("albedo")));
		Decode(Pixels.Normal, ChannelBytes(Slot, TEXT("normal")));
		if (bPackOrm)
		{
			// One item covers all the slot's packed maps, and a single one of them is enough to
			// ask for the pack.
			if (HasPackInput(Slot)) { Works.Add({&Pixels.Orm, nullptr, &Slot}); }
		}
		else
		{
			Decode(Pixels.Metallic, ChannelBytes(Slot, TEXT("metallic")));
			Decode(Pixels.Roughness, ChannelBytes(Slot, TEXT("roughness")));
		}
	}
	std::atomic<int32> Next{0};
	std::atomic<int32> Finished{0};
	const int32 Total = Works.Num();
	// No more threads than textures: 16 cores and 3 textures give 3 workers. The inner Max keeps
	// the upper limit at 1 when there is no work.
	UE::Tesku::RunInParallel(FMath::Clamp(FPlatformMisc::NumberOfCores(), 1, FMath::Max(Total, 1)), TEXT("TeskuSlotPixels"), [&](int32 Worker)
		{
			// fetch_add hands each index to one worker, so no two workers write the same field and
			// the pixels need no lock.
			for (int32 Index; (Index = Next.fetch_add(1)) < Total;)
			{
				FTeskuTexturePixels::BeforeWork(Index);
				if (Context && Context->IsCancelled()) { return; }
				const FTextureWork& Work = Works[Index];
				if (Work.PackedSlot)
				{
					float Scale = 0.0f;
					float Bias = 0.0f;
					IorEncoding(*Work.PackedSlot, Scale, Bias);
					const FTeskuUsdMaterialSlot& Slot = *Work.PackedSlot;
					*Work.Into = FTeskuTexturePixels::PackOrm(ChannelBytes(Slot, TEXT("metallic")), ChannelBytes(Slot, TEXT("roughness")),
						ChannelBytes(Slot, TEXT("occlusion")), ChannelBytes(Slot, TEXT("ior")), Scale, Bias, Context);
				}
				else
				{
					*Work.Into = FTeskuTexturePixels::Decode(*Work.Bytes);
				}
				// Counted apart from Next, which runs ahead of the finished work: the third of 12
				// textures to finish reports 0.25.
				const int32 Done = Finished.fetch_add(1) + 1;
				// Only the calling thread touches the job's record.
				if (Context && Worker == 0) { Context->Progress(FString::Printf(TEXT("Decoded %d of %d textures"), Done, Total), float(Done) / Total); }
			}
		});
	// Workers that saw the cancel left fields empty, so the partly filled array is dropped for the
	// error.
	if (Context && Context->IsCancelled()) { return MakeError(FTeskuError::Cancelled()); }
	return MakeValue(MoveTemp(Made));
}

int64 FTeskuSlotPixels::EstimateBytes(const FTeskuUsdMaterialSlot& Slot, bool bPackOrm)
{
	using namespace Tesku::Private::SlotPixels;
	int64 Bytes = ImageBytes(ChannelBytes(Slot, TEXT("albedo"))) + ImageBytes(ChannelBytes(Slot, TEXT("normal")));
	if (!bPackOrm) { return Bytes + ImageBytes(ChannelBytes(Slot, TEXT("metallic"))) + ImageBytes(ChannelBytes(Slot, TEXT("roughness"))); }
	// The pack is counted as one image the size of its largest input. A 1024 metallic and a 2048
	// roughness map add 16 MiB, not 4 + 16.
	int64 Largest = 0;
	for (const TCHAR* Channel : {TEXT("metallic"), TEXT("roughness"), TEXT("occlusion"), TEXT("ior")})
	{
		Largest = FMath::Max(Largest, ImageBytes(ChannelBytes(Slot, Channel)));
	}
	return Bytes + Largest;
}

bool FTeskuSlotPixels::HasWork(const FTeskuUsdMaterialSlot& Slot, bool bPackOrm)
{
	using namespace Tesku::Private::SlotPixels;
	if (ChannelBytes(Slot, TEXT("albedo")) || ChannelBytes(Slot, TEXT("normal"))) { return true; }
	return bPackOrm ? HasPackInput(Slot) : ChannelBytes(Slot, TEXT("metallic")) || ChannelBytes(Slot, TEXT("roughness"));
}
