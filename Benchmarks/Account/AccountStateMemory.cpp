// AccountStateMemory: the peak memory and the time of a get_state after the service answered the
// credits request with a valid JSON answer of many megabytes (default 20). "whole answer kept" is
// what happens when the answer is taken and cached whole (as before the answer caps); "as built"
// runs the real credits fetch against the fake service and then get_state. The fetch runs on a
// worker, as the job system runs it; the game-thread stall is get_state's as built.
//   AccountStateMemory [megabytes]
#include "CoreMinimal.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>
#include "Commands/TeskuAccountState.h"
#include "Commands/TeskuCoreCommands.h"
#include "Dom/JsonObject.h"
#include "FakeService.h"
#include "HttpModule.h"
#include "Jobs/TeskuJob.h"
#include "Jobs/TeskuJobContext.h"
#include "Misc/ScopeLock.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "Settings/TeskuConfig.h"
#include "Settings/TeskuEffectiveSettings.h"
#include "TeskuJson.h"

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

	/** Runs Work on this thread while another samples resident memory; the seconds it took and,
	 *  in OutPeakKiB, how far memory rose above where it started. */
	template <typename WorkType>
	double Measured(WorkType&& Work, long& OutPeakKiB)
	{
		const long Before = ResidentKiB();
		std::atomic<long> Highest{Before};
		std::atomic<bool> bDone{false};
		std::thread Sampler([&]()
			{
				while (!bDone.load())
				{
					Highest = std::max(Highest.load(), ResidentKiB());
					std::this_thread::sleep_for(std::chrono::milliseconds(1));
				}
			});
		const auto Start = std::chrono::steady_clock::now();
		Work();
		const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
		bDone = true;
		Sampler.join();
		OutPeakKiB = std::max(Highest.load(), ResidentKiB()) - Before;
		return Seconds;
	}

	/** A credits answer of about Bytes: the balance and a long history of small records. */
	std::string HugeCreditsAnswer(size_t Bytes)
	{
		std::string Text = R"({"total_credits":1234,"history":[)";
		char Entry[128];
		for (int Index = 0; Text.size() < Bytes; ++Index)
		{
			std::snprintf(Entry, sizeof(Entry), R"(%s{"id":"tx-%08d","amount":%d,"note":"monthly top-up","at":"2026-01-01T00:00:00Z"})",
				Index == 0 ? "" : ",", Index, Index % 50);
			Text += Entry;
		}
		Text += "]}";
		return Text;
	}

	size_t StateBytes()
	{
		FString Text;
		FJsonSerializer::Serialize(FTeskuCoreCommands::BuildState().ToSharedRef(), TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text));
		return (size_t)Text.Len();
	}
}

int main(int ArgC, char** ArgV)
{
	const size_t Megabytes = ArgC > 1 ? (size_t)std::strtoul(ArgV[1], nullptr, 10) : 20;
	const auto Answer = std::make_shared<const std::string>(HugeCreditsAnswer(Megabytes * 1024 * 1024));

	FFakeService Service;
	if (Service.Start() == 0)
	{
		std::fprintf(stderr, "could not listen\n");
		return 1;
	}
	Service.Route("GET", std::string(FFakeService::ApiPath) + "/account/credits", FFakeResponse::SharedBytes(Answer, "application/json"));
	FHttpModule::Get();
	FTeskuConfig::SetRuntimeOverrides({{TEXT("api_key"), TEXT("qoj_test_0123456789abcdef0123456789abcdef")}, {TEXT("api_endpoint"), FString(Service.ApiRoot())}});

	std::printf("credits answer: %.1f MiB of JSON\n", Answer->size() / (1024.0 * 1024.0));
	std::printf("%-20s %12s %14s %14s %12s\n", "run", "fetch (s)", "state (s)", "peak (MiB)", "state (KiB)");

	UE::Benchmarks::FStallMeter Meter;
	// As built first: the process's memory only grows, so the smaller run goes before the larger.
	{
		long FetchPeak = 0;
		bool bFailed = false;
		const double FetchSeconds = Measured([&]()
			{
				const TSharedRef<FTeskuJob> Job = MakeShared<FTeskuJob>(TEXT("refresh_credits"), nullptr, NAME_None, FString());
				const FTeskuAccountState::FFetch Fetch = FTeskuAccountState::CreditsFetch(FTeskuConfig::Effective());
				std::thread Worker([&]() { FTeskuJobContext Context(Job); bFailed = Fetch(Context).HasError(); });
				Worker.join();
			}, FetchPeak);
		long StatePeak = 0;
		size_t Bytes = 0;
		const double StateSeconds = Measured([&]() { Bytes = Meter.Measure("get_state", StateBytes); }, StatePeak);
		std::printf("%-20s %12.3f %14.3f %14.1f %12.1f%s\n", "as built", FetchSeconds, StateSeconds, std::max(FetchPeak, StatePeak) / 1024.0, Bytes / 1024.0,
			bFailed ? "  (answer refused: over the cap)" : "");
	}
	// The whole answer parsed and kept, then one get_state.
	{
		long FetchPeak = 0;
		const double FetchSeconds = Measured([&]()
			{
				TSharedPtr<FJsonObject> Parsed;
				FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(FString(*Answer)), Parsed);
				FTeskuAccountState& State = FTeskuAccountState::Get();
				FScopeLock ScopeLock(&State.Lock);
				State.Credits = FTeskuJson::DeepCopy(Parsed);
			}, FetchPeak);
		long StatePeak = 0;
		size_t Bytes = 0;
		const double StateSeconds = Measured([&]() { Bytes = StateBytes(); }, StatePeak);
		std::printf("%-20s %12.3f %14.3f %14.1f %12.1f\n", "whole answer kept", FetchSeconds, StateSeconds, std::max(FetchPeak, StatePeak) / 1024.0, Bytes / 1024.0);
	}
	Meter.Print();
	FTeskuConfig::ClearRuntimeOverrides();
	Service.Stop();
	return 0;
}
