// Packs an ORM texture from three 4096 x 4096 PNG maps (metallic, roughness, occlusion) and prints
// the time and the memory high-water mark of the packing, and the game-thread stall it makes (the
// maps are decoded and packed on a job worker, the texture asset is made on the game thread).
// References of the same run: the asset made from pixels packed ahead alone, and the whole pack
// done on the game thread, as it was before it had a worker.
#include "../Support/BenchmarkClock.h"
#include "../Support/BenchmarkStallMeter.h"
#include "CoreMinimal.h"
#include "Engine/Texture2D.h"
#include "ImageUtils.h"
#include "Import/TeskuTextureBuilder.h"
#include "Import/TeskuTexturePixels.h"
#include "Testing/PathsTesting.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
	TArray<uint8> OrmBenchMap(int32 Side, int32 Seed)
	{
		TArray<FColor> Colours;
		Colours.SetNumUninitialized(Side * Side);
		for (int32 Index = 0; Index < Colours.Num(); ++Index)
		{
			const uint8 Value = uint8(((Index % Side) * 3 + (Index / Side) * 7 + Seed) & 0xff);
			Colours[Index] = FColor(Value, Value, Value, 255);
		}
		TArray<uint8> Png;
		FImageUtils::PNGCompressImageArray(Side, Side, Colours, Png);
		return Png;
	}
}

int main()
{
	const std::filesystem::path Project = std::filesystem::temp_directory_path() / ("tesku-orm-bench-" + std::to_string(::getpid()));
	std::filesystem::create_directories(Project / "Content");
	UE::Testing::SetProjectDir(FString(Project.string()));
	constexpr int32 Side = 4096;
	std::printf("encoding three %d x %d maps...\n", Side, Side);
	const TArray<uint8> Metallic = OrmBenchMap(Side, 0);
	const TArray<uint8> Roughness = OrmBenchMap(Side, 85);
	const TArray<uint8> Occlusion = OrmBenchMap(Side, 170);
	const double MiBBefore = UE::Benchmarks::PeakMiB();
	TArray<FString> Warnings;
	UE::Benchmarks::FStallMeter Meter;
	const double Start = UE::Benchmarks::NowSeconds();
	UTexture2D* Orm = Meter.Measure("ORM pack", [&] {
		return FTeskuTextureBuilder::BuildOrmTexture(&Metallic, &Roughness, &Occlusion, TEXT("/Game/Bench"), TEXT("T_Bench_ORM"), 0, Warnings);
	});
	const double Seconds = UE::Benchmarks::NowSeconds() - Start;
	std::printf("ORM pack: %s %d x %d in %.3f s, peak memory %.1f MiB (%.1f MiB before packing), %d warnings\n", Orm ? "made" : "FAILED",
		Orm ? Orm->Source.GetSizeX() : 0, Orm ? Orm->Source.GetSizeY() : 0, Seconds, UE::Benchmarks::PeakMiB(), MiBBefore, Warnings.Num());

	// References, not metered: they show the split, and what the game thread did before.
	const FTeskuTexturePixels Packed = FTeskuTexturePixels::PackOrm(&Metallic, &Roughness, &Occlusion, nullptr, FTeskuTextureBuilder::StandardIorScale,
		FTeskuTextureBuilder::StandardIorBias);
	const double AssetStart = UE::Benchmarks::NowSeconds();
	UTexture2D* FromPacked = FTeskuTextureBuilder::CreateOrmTexture(Packed, TEXT("/Game/Bench"), TEXT("T_Bench_Asset_ORM"), 0, Warnings);
	const double AssetSeconds = UE::Benchmarks::NowSeconds() - AssetStart;
	const double InlineStart = UE::Benchmarks::NowSeconds();
	const FTeskuTexturePixels InlinePacked = FTeskuTexturePixels::PackOrm(&Metallic, &Roughness, &Occlusion, nullptr, FTeskuTextureBuilder::StandardIorScale,
		FTeskuTextureBuilder::StandardIorBias);
	UTexture2D* Inline = FTeskuTextureBuilder::CreateOrmTexture(InlinePacked, TEXT("/Game/Bench"), TEXT("T_Bench_Inline_ORM"), 0, Warnings);
	const double InlineSeconds = UE::Benchmarks::NowSeconds() - InlineStart;
	std::printf("reference: the asset alone from pixels packed ahead %.3f s (%s); the whole pack on the game thread %.3f s (%s)\n", AssetSeconds,
		FromPacked ? "made" : "FAILED", InlineSeconds, Inline ? "made" : "FAILED");
	Meter.Print();
	std::filesystem::remove_all(Project);
	return Orm && FromPacked && Inline ? 0 : 1;
}
