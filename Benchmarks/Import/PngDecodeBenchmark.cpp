// Decoding the four 2048 x 2048 PNG maps of the generated service packages (RGBA, as the encoder
// writes them) the way the import reads them: the image wrapper's own path for plain 8-bit images,
// and as the same run's reference libpng alone. Each measure is the best and the median of its
// rounds, the two taken in turn; the decoded pixels of the two must be the same bytes. The floor
// under both, zlib inflating the image data alone, is printed beside them.
// `PngDecodeBenchmark [rounds]` (7 unless given).
#include "CoreMinimal.h"
#include "IImageWrapper.h"
#include "IImageWrapperModule.h"
#include "Modules/ModuleManager.h"
#include "Testing/PngDecodeTesting.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <zlib.h>

#include "../Support/BenchmarkClock.h"
#include "../Support/BenchmarkStallMeter.h"
#include "ServiceMapPng.h"

namespace
{
	/** The four maps decoded to BGRA, each one a step of the meter (a texture decodes in one call); false when any fails. */
	bool DecodeAll(UE::Benchmarks::FStallMeter& Meter, const char* Step, const std::string (&Maps)[4], TArray<uint8> (&OutPixels)[4])
	{
		IImageWrapperModule& Module = FModuleManager::LoadModuleChecked<IImageWrapperModule>(FName(TEXT("ImageWrapper")));
		for (int32 Map = 0; Map < 4; ++Map)
		{
			const bool bOk = Meter.Measure(Step, [&] {
				const TSharedPtr<IImageWrapper> Wrapper = Module.CreateImageWrapper(EImageFormat::PNG);
				return Wrapper->SetCompressed(Maps[Map].data(), (int64)Maps[Map].size()) && Wrapper->GetRaw(ERGBFormat::BGRA, 8, OutPixels[Map]);
			});
			if (!bOk) { return false; }
		}
		return true;
	}

	uint32 BigEndian(const uint8* Bytes) { return ((uint32)Bytes[0] << 24) | ((uint32)Bytes[1] << 16) | ((uint32)Bytes[2] << 8) | Bytes[3]; }

	/** The concatenated IDAT chunks of a PNG. */
	std::vector<uint8> ImageData(const std::string& Png)
	{
		std::vector<uint8> Out;
		const uint8* Bytes = reinterpret_cast<const uint8*>(Png.data());
		for (size_t At = 8; At + 12 <= Png.size();)
		{
			const uint32 Length = BigEndian(Bytes + At);
			if (std::memcmp(Bytes + At + 4, "IDAT", 4) == 0) { Out.insert(Out.end(), Bytes + At + 8, Bytes + At + 8 + Length); }
			At += 12 + Length;
		}
		return Out;
	}

	/** Inflates each map's image data into its rows; false when any stream is not whole. */
	bool InflateAll(const std::vector<uint8> (&Streams)[4], std::vector<uint8>& Rows)
	{
		for (const std::vector<uint8>& Stream : Streams)
		{
			uLongf Size = (uLongf)Rows.size();
			if (uncompress(Rows.data(), &Size, Stream.data(), (uLong)Stream.size()) != Z_OK || Size != Rows.size()) { return false; }
		}
		return true;
	}

	struct FSeries
	{
		std::vector<double> Seconds;
		double Best() const { return *std::min_element(Seconds.begin(), Seconds.end()); }
		double Median() const
		{
			std::vector<double> Sorted = Seconds;
			std::sort(Sorted.begin(), Sorted.end());
			return Sorted[Sorted.size() / 2];
		}
	};
}

int main(int ArgCount, char** Args)
{
	const int32 Rounds = ArgCount > 1 ? FMath::Max(1, std::atoi(Args[1])) : 7;
	std::printf("making four %d x %d maps...\n", UE::Benchmarks::ServiceMapSide, UE::Benchmarks::ServiceMapSide);
	const std::string Maps[4] = {UE::Benchmarks::ServiceMapPng(1), UE::Benchmarks::ServiceMapPng(2), UE::Benchmarks::ServiceMapPng(3), UE::Benchmarks::ServiceMapPng(4)};
	size_t FileBytes = 0;
	for (const std::string& Map : Maps) { FileBytes += Map.size(); }
	std::printf("files %.1f MiB in all\n", double(FileBytes) / (1 << 20));

	const std::vector<uint8> Streams[4] = {ImageData(Maps[0]), ImageData(Maps[1]), ImageData(Maps[2]), ImageData(Maps[3])};
	std::vector<uint8> Rows((size_t)UE::Benchmarks::ServiceMapSide * (1 + 4 * UE::Benchmarks::ServiceMapSide));

	UE::Benchmarks::FStallMeter Meter;
	UE::Benchmarks::FStallMeter ReferenceMeter;
	FSeries Own, Libpng, Inflate;
	TArray<uint8> OwnPixels[4], LibpngPixels[4];
	bool bOk = true;
	const int32 OwnBefore = UE::Testing::PlainPngDecodes();
	for (int32 Round = 0; Round < Rounds && bOk; ++Round)
	{
		UE::Testing::SetPlainPngDecodeEnabled(true);
		double Start = UE::Benchmarks::NowSeconds();
		bOk &= DecodeAll(Meter, "one map, own path", Maps, OwnPixels);
		Own.Seconds.push_back(UE::Benchmarks::NowSeconds() - Start);

		UE::Testing::SetPlainPngDecodeEnabled(false);
		Start = UE::Benchmarks::NowSeconds();
		bOk &= DecodeAll(ReferenceMeter, "one map, libpng", Maps, LibpngPixels);
		Libpng.Seconds.push_back(UE::Benchmarks::NowSeconds() - Start);

		Start = UE::Benchmarks::NowSeconds();
		bOk &= InflateAll(Streams, Rows);
		Inflate.Seconds.push_back(UE::Benchmarks::NowSeconds() - Start);
	}
	UE::Testing::SetPlainPngDecodeEnabled(true);
	const bool bOwnRan = UE::Testing::PlainPngDecodes() - OwnBefore == 4 * Rounds;
	bool bSame = bOk;
	for (int32 Map = 0; Map < 4 && bSame; ++Map) { bSame = OwnPixels[Map] == LibpngPixels[Map]; }
	if (!bOk || !bOwnRan || !bSame)
	{
		std::printf("FAILED: %s\n", !bOk ? "a map did not decode" : (!bOwnRan ? "the own path did not read every map" : "the two decoders gave other pixels"));
		return 1;
	}
	const double Pixels = 4.0 * UE::Benchmarks::ServiceMapSide * UE::Benchmarks::ServiceMapSide;
	std::printf("%-52s %9.3f ms best  %9.3f ms median  (%.0f Mpixel/s), %d rounds\n", "four maps, own path", Own.Best() * 1e3, Own.Median() * 1e3,
		Pixels / Own.Median() * 1e-6, Rounds);
	std::printf("%-52s %9.3f ms best  %9.3f ms median  (%.0f Mpixel/s)\n", "reference: four maps, libpng", Libpng.Best() * 1e3, Libpng.Median() * 1e3,
		Pixels / Libpng.Median() * 1e-6);
	std::printf("%-52s %9.3f ms best  %9.3f ms median\n", "reference: zlib inflating the image data alone", Inflate.Best() * 1e3, Inflate.Median() * 1e3);
	std::printf("%-52s %9.2fx (medians)\n", "own path against libpng", Libpng.Median() / Own.Median());
	std::printf("%-52s %9.1f MiB\n", "peak memory", UE::Benchmarks::PeakMiB());
	Meter.Print();
	ReferenceMeter.PrintReference();
	return 0;
}
