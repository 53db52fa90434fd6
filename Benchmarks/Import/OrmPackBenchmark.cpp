// Packs an ORM texture from three 4096 x 4096 PNG maps (metallic, roughness, occlusion) and prints
// the time and the memory high-water mark of the packing, and the game-thread stall it makes (the
// import packs on the game thread, as it makes the texture asset).
#include "../Support/BenchmarkClock.h"
#include "../Support/BenchmarkStallMeter.h"
#include "CoreMinimal.h"
#include "Engine/Texture2D.h"
#include "ImageUtils.h"
#include "Import/TeskuTextureBuilder.h"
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
	Meter.Print();
	std::filesystem::remove_all(Project);
	return Orm ? 0 : 1;
}
