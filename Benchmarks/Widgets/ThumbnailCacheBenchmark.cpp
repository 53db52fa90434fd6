// ThumbnailCacheBenchmark: the thumbnail cache as tiles use it on the game thread: 400 tiles shown
// for the first time (a few decoded in the frame, the rest on workers and made into brushes at
// later frames, each frame one step), then frames of 400 hits, a 512 px WebP decoded against its
// 128 px PNG copy, one eviction, and the memory that 400 brushes take. The reference of the same
// run: the same 400 decoded one after another in one call, as a frame did before tiles queued.
//   ThumbnailCacheBenchmark [frames]   (default 100)
#include "CoreMinimal.h"

#include <cstdio>
#include <cstdlib>
#include "BenchmarkClock.h"
#include "BenchmarkStallMeter.h"
#include "Containers/Ticker.h"
#include "Framework/Application/SlateApplication.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformProcess.h"
#include "IImageWrapper.h"
#include "IImageWrapperModule.h"
#include "Misc/EngineLoop.h"
#include "Misc/FileHelper.h"
#include "Misc/Guid.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#include "Settings/TeskuConfig.h"
#include "Storage/TeskuStorage.h"
#include "Thumbnails/TeskuThumbnailCache.h"

namespace
{
	using UE::Benchmarks::NowSeconds;
	using UE::Benchmarks::PeakMiB;

	TArray<uint8> Picture(EImageFormat Format, int32 Side, int32 Seed)
	{
		TArray<FColor> Pixels;
		Pixels.SetNumUninitialized(Side * Side);
		for (int32 Index = 0; Index < Pixels.Num(); ++Index) { Pixels[Index] = FColor(uint8(Index * 7 + Seed), uint8(Index / Side), uint8(Seed * 13), 255); }
		const TSharedPtr<IImageWrapper> Writer = FModuleManager::LoadModuleChecked<IImageWrapperModule>(TEXT("ImageWrapper")).CreateImageWrapper(Format);
		Writer->SetRaw(Pixels.GetData(), Pixels.Num() * 4, Side, Side, ERGBFormat::BGRA, 8);
		return Writer->GetCompressed(Format == EImageFormat::WEBP ? 80 : 0);
	}
}

int main(int ArgC, char** ArgV)
{
	const int32 Frames = ArgC > 1 ? FMath::Max(1, std::atoi(ArgV[1])) : 100;
	const FString Root = FPaths::Combine(FPlatformProcess::UserTempDir(), TEXT("tesku-thumbnail-benchmark-") + FGuid::NewGuid().ToString());
	FTeskuConfig::SetRuntimeOverrides({{TEXT("cache_dir"), FPaths::Combine(Root, TEXT("cache"))}});
	const FString Folder = FTeskuConfig::Effective().Storage().ThumbnailsDir();
	IFileManager::Get().MakeDirectory(*Folder, true);
	FSlateApplication::Create();
	FTeskuThumbnailCache& Cache = FTeskuThumbnailCache::Get();

	TArray<FString> Files;
	for (int32 Index = 0; Index < 401; ++Index)
	{
		Files.Add(FPaths::Combine(Folder, FString::Printf(TEXT("tile%03d.webp"), Index)));
		FFileHelper::SaveArrayToFile(Picture(EImageFormat::WEBP, 256, Index), *Files.Last());
	}

	// Every call below is a tile's, on the game thread; a frame of tiles (a pass of the loop, then
	// the 400 tiles' paint) is one step.
	UE::Benchmarks::FStallMeter Meter;
	auto TileFrame = [&Cache, &Files]() {
		FEngineLoop::TickOnce();
		int32 Shown = 0;
		for (int32 Index = 0; Index < 400; ++Index) { Shown += Cache.FindOrQueue(Files[Index], 128) ? 1 : 0; }
		return Shown;
	};
	double Start = NowSeconds();
	int32 Shown = Meter.Measure("a frame of 400 first loads", TileFrame);
	int32 LoadFrames = 1;
	while (Shown < 400 && NowSeconds() - Start < 120.0)
	{
		FPlatformProcess::Sleep(0.002f);
		Shown = Meter.Measure("a frame while tiles decode", TileFrame);
		++LoadFrames;
	}
	const double FirstLoads = NowSeconds() - Start;
	printf("400 tiles, first loads (WebP decode + PNG copy): %.2f ms until all shown, %d frames, %d of 400 shown\n", FirstLoads * 1000.0,
		LoadFrames, Shown);
	printf("peak memory with 400 brushes: %.1f MiB\n", PeakMiB());

	Start = NowSeconds();
	int32 Hits = 0;
	for (int32 Frame = 0; Frame < Frames; ++Frame)
	{
		Hits += Meter.Measure("a frame of 400 hits", TileFrame);
	}
	const double HitSeconds = NowSeconds() - Start;
	printf("FindOrQueue hits: %.3f ms per frame of 400 tiles (%d frames, %d hits)\n", HitSeconds * 1000.0 / Frames, Frames, Hits);

	Start = NowSeconds();
	FEngineLoop::TickOnce();
	Meter.Measure("a load past 400 brushes", [&] { Cache.FindOrQueue(Files[400], 128); });
	printf("one load past 400 brushes (eviction of 100): %.3f ms, %d brushes left\n", (NowSeconds() - Start) * 1000.0, Cache.NumBrushes());
	Meter.Measure("a ticker pass", [] { FTSTicker::GetCoreTicker().Tick(0.0f); });

	const FString Large = FPaths::Combine(Folder, TEXT("large.webp"));
	FFileHelper::SaveArrayToFile(Picture(EImageFormat::WEBP, 512, 3), *Large);
	Cache.Reset();
	Meter.Measure("a ticker pass", [] { FTSTicker::GetCoreTicker().Tick(0.0f); });
	Start = NowSeconds();
	Meter.Measure("a 512 px WebP at 128", [&] { Cache.FindOrLoad(Large, 128); });
	const double FromWebP = NowSeconds() - Start;
	Cache.Reset();
	Meter.Measure("a ticker pass", [] { FTSTicker::GetCoreTicker().Tick(0.0f); });
	Start = NowSeconds();
	Meter.Measure("its PNG copy at 128", [&] { Cache.FindOrLoad(Large, 128); });
	const double FromCopy = NowSeconds() - Start;
	printf("512 px WebP at 128: %.3f ms from the WebP, %.3f ms from its PNG copy (%s)\n", FromWebP * 1000.0, FromCopy * 1000.0,
		Cache.DecoderCounts().FindRef(TEXT("png_cache")) == 1 ? "copy used" : "copy NOT used");

	// The reference: the first loads as one frame decoded them before, one after another.
	FTSTicker::GetCoreTicker().Tick(0.0f);
	for (const FString& File : Files) { IFileManager::Get().Delete(*(File + TEXT(".png"))); }
	Cache.Reset();
	FTSTicker::GetCoreTicker().Tick(0.0f);
	Start = NowSeconds();
	int32 InOneCall = 0;
	for (int32 Index = 0; Index < 400; ++Index) { InOneCall += Cache.FindOrLoad(Files[Index], 128) ? 1 : 0; }
	printf("reference: the 400 first loads in one call on the game thread: %.2f ms (%d shown)\n", (NowSeconds() - Start) * 1000.0, InOneCall);
	Meter.Print();

	Cache.Reset();
	FTSTicker::GetCoreTicker().Tick(0.0f);
	FSlateApplication::Shutdown();
	IFileManager::Get().DeleteDirectory(*Root, false, true);
	return 0;
}
