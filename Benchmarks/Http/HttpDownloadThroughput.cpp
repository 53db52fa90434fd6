// HttpDownloadThroughput: how fast the client streams a large download to a file (stored and
// gzip-inflated) and into memory, and how much memory a file download adds: it should stay near
// the inflater's buffer, whatever the body's size, where a download into memory holds the body.
//   HttpDownloadThroughput [megabytes]   (default 128)
#include "CoreMinimal.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <fstream>
#include <thread>
#include "FakeCompression.h"
#include "FakeService.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformProcess.h"
#include "Http/TeskuHttpClient.h"
#include "HttpModule.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"

#include "../Support/BenchmarkStallMeter.h"

namespace
{
	long ResidentKiB()
	{
		long Pages = 0;
		long Resident = 0;
		std::ifstream("/proc/self/statm") >> Pages >> Resident;
		return Resident * 4;
	}

	/** Runs Work on a thread of its own (the client refuses the game thread); answers the seconds
	 *  it took and, in OutGrowthKiB, how far resident memory rose above where it started. */
	template <typename WorkType>
	double Timed(WorkType&& Work, long& OutGrowthKiB)
	{
		const long Before = ResidentKiB();
		std::atomic<long> Highest{Before};
		std::atomic<bool> bDone{false};
		std::thread Sampler([&]()
			{
				while (!bDone.load())
				{
					Highest = std::max(Highest.load(), ResidentKiB());
					std::this_thread::sleep_for(std::chrono::milliseconds(2));
				}
			});
		const auto Start = std::chrono::steady_clock::now();
		std::thread Worker(Work);
		Worker.join();
		const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
		bDone = true;
		Sampler.join();
		OutGrowthKiB = Highest.load() - Before;
		return Seconds;
	}
}

int main(int ArgC, char** ArgV)
{
	const size_t Megabytes = ArgC > 1 ? (size_t)std::strtoul(ArgV[1], nullptr, 10) : 128;
	const size_t Size = Megabytes * 1024 * 1024;
	// Half noise, half zeros: something for the inflater to do on both kinds of data.
	auto Body = std::make_shared<std::string>(FakeCompression::NoiseBytes(Size / 2, 11));
	Body->append(Size - Body->size(), '\0');
	const auto Packed = std::make_shared<const std::string>(FakeCompression::Gzip(*Body));

	FFakeService Service;
	if (Service.Start() == 0)
	{
		std::fprintf(stderr, "could not listen\n");
		return 1;
	}
	Service.Route("GET", "/stored", FFakeResponse::SharedBytes(Body));
	Service.Route("GET", "/packed", FFakeResponse::SharedBytes(Packed));
	FHttpModule::Get();
	const FTeskuHttpClient Client(TEXT(""), FString(Service.ApiRoot()));
	const FString Dest = FPaths::Combine(FPlatformProcess::UserTempDir(), TEXT("tesku-download-bench.bin"));

	struct FRun
	{
		const char* Name;
		const char* Path;
		bool bToFile;
	};
	for (const FRun& Run : {FRun{"file, stored", "/stored", true}, FRun{"file, gzip", "/packed", true}, FRun{"memory, stored", "/stored", false}})
	{
		bool bOk = false;
		long GrowthKiB = 0;
		const double Seconds = Timed([&]()
			{
				if (Run.bToFile) { bOk = Client.DownloadToFile(FString(Service.Url(Run.Path)), Dest, nullptr).HasValue(); }
				else { bOk = Client.DownloadBytes(FString(Service.Url(Run.Path)), false).HasValue(); }
			}, GrowthKiB);
		std::printf("%-16s %s  %7.1f MiB/s of output  resident memory +%ld KiB\n", Run.Name, bOk ? "ok    " : "FAILED", (double)Megabytes / Seconds, GrowthKiB);
	}
	UE::Benchmarks::FStallMeter::PrintNoGameThreadWork("every download runs on a worker thread (the client refuses the game thread)");
	IFileManager::Get().Delete(*Dest, false, true, true);
	Service.Stop();
	FModuleManager::Get().UnloadModulesAtShutdown();
	return 0;
}
