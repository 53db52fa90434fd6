/*
 * Makes BGRA pixels from encoded images and packs up to four maps into one ORM buffer, without
 * touching an asset. Decode handles one image; PackOrm takes a size from the image headers, has
 * workers decode and resize the maps, then merges their red channels on the calling thread.
 * MakeOnWorker chains StartOnWorker and FinishOnWorker: the job's lambda leaves its result in a
 * shared Answer, which the game thread reads only after the job has ended. Cancellation shows as
 * the job's status or as an Answer left unset.
 */
#include "TeskuTexturePixels.h"

#include "Dom/JsonObject.h"
#include "ImageUtils.h"
#include "ImageWrapperLimits.h"
#include "Misc/ITransaction.h"
#include "Jobs/TeskuJob.h"
#include "Jobs/TeskuJobContext.h"
#include "Jobs/TeskuJobManager.h"
#include "Jobs/TeskuJobWait.h"
#include "Jobs/TeskuParallel.h"
#include "TeskuTextureBuilder.h"

#include <atomic>

namespace Tesku::Private::TexturePixels
{
	constexpr int32 OrmMaps = 4;

	TFunction<void(int32)>& BeforeWorkHook()
	{
		static TFunction<void(int32)> Hook;
		return Hook;
	}

	FString DecodeWarning(const TCHAR* MapName)
	{
		return FString::Printf(TEXT("Could not decode the %s map; packed a constant instead."), MapName);
	}

	/** One map decoded and resized to Width x Height; false (with a warning only when it cannot be decoded) otherwise. */
	bool DecodeOrmInput(const TArray<uint8>* Bytes, int32 Width, int32 Height, TArray<uint8>& OutPixels, FString& OutWarning, const TCHAR* MapName)
	{
		OutPixels.Reset();
		if (!Bytes || Bytes->IsEmpty()) { return false; }
		int32 DecodedWidth = 0;
		int32 DecodedHeight = 0;
		TArray<uint8> Decoded;
		if (!FTeskuTextureBuilder::DecodeUsdTexture(*Bytes, DecodedWidth, DecodedHeight, Decoded))
		{
			OutWarning = DecodeWarning(MapName);
			return false;
		}
		if (DecodedWidth == Width && DecodedHeight == Height)
		{
			OutPixels = MoveTemp(Decoded);
			return true;
		}
		// Counted in 64 bits, since the product of two int32 sides can overflow; the limit is
		// checked before the buffer is allocated.
		const int64 Count = int64(Width) * int64(Height);
		if (Width <= 0 || Height <= 0 || Count > UE::ImageWrapper::MaxImagePixels) { return false; }
		OutPixels.SetNumUninitialized(int32(Count * 4));
		const TArrayView<const FColor> Source(reinterpret_cast<const FColor*>(Decoded.GetData()), DecodedWidth * DecodedHeight);
		const TArrayView<FColor> Resized(reinterpret_cast<FColor*>(OutPixels.GetData()), int32(Count));
		FImageUtils::ImageResize(DecodedWidth, DecodedHeight, Source, Width, Height, Resized, false, true);
		return true;
	}
}

FTeskuTexturePixels FTeskuTexturePixels::Decode(const TArray<uint8>& Bytes)
{
	FTeskuTexturePixels Made;
	// A fresh value is returned on failure, so a size or pixels written before the decoder gave up
	// cannot leak out.
	if (!FTeskuTextureBuilder::DecodeUsdTexture(Bytes, Made.Width, Made.Height, Made.Pixels)) { return FTeskuTexturePixels(); }
	return Made;
}

FTeskuTexturePixels FTeskuTexturePixels::PackOrm(const TArray<uint8>* MetallicBytes, const TArray<uint8>* RoughnessBytes, const TArray<uint8>* OcclusionBytes,
	const TArray<uint8>* IorBytes, float IorScale, float IorBias, FTeskuJobContext* Context)
{
	using namespace Tesku::Private::TexturePixels;
	// The order metallic, roughness, occlusion, ior is the index used by every array below and by
	// the channel reads at the end.
	const TArray<uint8>* Maps[OrmMaps] = {MetallicBytes, RoughnessBytes, OcclusionBytes, IorBytes};
	const TCHAR* MapNames[OrmMaps] = {TEXT("metallic"), TEXT("roughness"), TEXT("occlusion"), TEXT("ior")};
	FTeskuTexturePixels Packed;
	int32 Width = 0;
	int32 Height = 0;
	int32 Given = 0;
	for (const TArray<uint8>* Map : Maps)
	{
		int32 MapWidth = 0;
		int32 MapHeight = 0;
		Given += Map && !Map->IsEmpty() ? 1 : 0;
		// Largest means most pixels, and a tie keeps the earlier map: with metallic 1024 x 1024
		// and roughness 2048 x 512 (both 1048576 pixels) the result is 1024 x 1024.
		if (Map && !Map->IsEmpty() && FTeskuTextureBuilder::ReadImageSize(*Map, MapWidth, MapHeight) && int64(MapWidth) * MapHeight > int64(Width) * Height)
		{
			Width = MapWidth;
			Height = MapHeight;
		}
	}
	if (Width <= 0 || Height <= 0) { return Packed; }

	TArray<uint8> Decoded[OrmMaps];
	FString Warnings[OrmMaps];
	bool bHave[OrmMaps] = {false, false, false, false};
	std::atomic<int32> Next{0};
	// Two given maps on eight cores ask for two workers. Each draws the next index from the shared
	// counter, so an index is handled once and its array slots have a single writer; a missing
	// map's index returns at once.
	UE::Tesku::RunInParallel(FMath::Clamp(FMath::Min(Given, FPlatformMisc::NumberOfCores()), 1, OrmMaps), TEXT("TeskuOrmMap"), [&](int32)
		{
			for (int32 Index; (Index = Next.fetch_add(1)) < OrmMaps;)
			{
				// Cancellation is noticed only between maps; a map not begun by then counts as
				// missing.
				if (Context && Context->IsCancelled()) { return; }
				bHave[Index] = DecodeOrmInput(Maps[Index], Width, Height, Decoded[Index], Warnings[Index], MapNames[Index]);
			}
		});
	bool bAny = false;
	// Collected after the workers are done and by index, so the warnings keep the map order
	// whichever decode finished first.
	for (int32 Index = 0; Index < OrmMaps; ++Index)
	{
		if (!Warnings[Index].IsEmpty()) { Packed.Warnings.Add(Warnings[Index]); }
		bAny |= bHave[Index];
	}
	if (!bAny) { return Packed; }

	uint8 Specular[256];
	// A texel has only 256 values, so the ior conversion is done once for each of them rather than
	// once per pixel.
	for (int32 Texel = 0; Texel < 256; ++Texel) { Specular[Texel] = FTeskuTextureBuilder::IorTexelToSpecular(uint8(Texel), IorScale, IorBias); }
	const int64 Count = int64(Width) * Height;
	// Packed over the first decoded map, which is of the packed size: a pixel's four bytes are written
	// only once its own texels are read, so no fresh buffer is needed.
	int32 Reused = 0;
	// The loop ends because bAny showed that at least one map decoded.
	while (!bHave[Reused]) { ++Reused; }
	Packed.Pixels = MoveTemp(Decoded[Reused]);
	uint8* Out = Packed.Pixels.GetData();
	const uint8* Maps8[OrmMaps];
	// The reused map must be read through Out, as its Decoded entry was moved away.
	for (int32 Index = 0; Index < OrmMaps; ++Index) { Maps8[Index] = !bHave[Index] ? nullptr : Index == Reused ? Out : Decoded[Index].GetData(); }
	// Each map's red channel (byte 2 of BGRA).
	for (int64 Pixel = 0; Pixel < Count; ++Pixel)
	{
		const int64 Red = Pixel * 4 + 2;
		// All four reads come before the writes: if metallic is the reused map, its red byte is
		// the very byte that occlusion overwrites.
		const uint8 Metal = Maps8[0] ? Maps8[0][Red] : 0;
		const uint8 Rough = Maps8[1] ? Maps8[1][Red] : 128;
		const uint8 Occlusion = Maps8[2] ? Maps8[2][Red] : 255;
		const uint8 Level = Maps8[3] ? Specular[Maps8[3][Red]] : 255;
		Out[Pixel * 4 + 0] = Metal;
		Out[Pixel * 4 + 1] = Rough;
		Out[Pixel * 4 + 2] = Occlusion;
		Out[Pixel * 4 + 3] = Level;
	}
	// The size is set last, so the early returns above hand back an invalid result that still
	// carries its warnings.
	Packed.Width = Width;
	Packed.Height = Height;
	return Packed;
}

TValueOrError<void, FTeskuError> FTeskuTexturePixels::MakeOnWorker(const FString& Message, FWork Work)
{
	// The loop's passes would let other edits into an undo step that is open: then the work is done here, as before.
	if (!IsInGameThread() || GUndo) { return Work(nullptr); }
	// Work is copied here, not moved, because the fallback below still needs it when no job
	// starts.
	const TOptional<FStartedWork> Started = StartOnWorker(Message, Work);
	// Without a job the work is done here, as it was before it had one.
	if (!Started.IsSet()) { return Work(nullptr); }
	return FinishOnWorker(*Started);
}

TOptional<FTeskuTexturePixels::FStartedWork> FTeskuTexturePixels::StartOnWorker(const FString& Message, FWork Work)
{
	check(IsInGameThread());
	FStartedWork Started;
	Started.Answer = MakeShared<TOptional<TValueOrError<void, FTeskuError>>>();
	TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> Job = FTeskuJobManager::Get().Start(JobKind(), MakeShared<FJsonObject>(), NAME_None, FString(), Message,
		[Work = MoveTemp(Work), Answer = Started.Answer](FTeskuJobContext& Context) -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>
		{
			TValueOrError<void, FTeskuError> Done = Work(&Context);
			// Only a cancellation ends the job with an error. Other failures travel in Answer
			// while the job itself succeeds, so the waiting side gets Work's own error.
			if (Done.HasError() && Done.GetError().Kind == ETeskuErrorKind::Cancelled) { return MakeError(Done.StealError()); }
			Answer->Emplace(MoveTemp(Done));
			return MakeValue(MakeShared<FJsonObject>());
		});
	if (Job.HasError()) { return {}; }
	Started.Job = Job.StealValue();
	return Started;
}

TValueOrError<void, FTeskuError> FTeskuTexturePixels::FinishOnWorker(const FStartedWork& Started)
{
	FTeskuJobWait::UntilEnded(*Started.Job);
	if (Started.Job->GetStatus() == ETeskuJobStatus::Cancelled || !Started.Answer->IsSet()) { return MakeError(FTeskuError::Cancelled()); }
	// The answer is moved out of the shared slot, so finish each started work once.
	return MoveTemp(Started.Answer->GetValue());
}

void FTeskuTexturePixels::SetBeforeWorkForTesting(TFunction<void(int32)> Hook)
{
	Tesku::Private::TexturePixels::BeforeWorkHook() = MoveTemp(Hook);
}

void FTeskuTexturePixels::BeforeWork(int32 Index)
{
	if (const TFunction<void(int32)>& Hook = Tesku::Private::TexturePixels::BeforeWorkHook()) { Hook(Index); }
}
