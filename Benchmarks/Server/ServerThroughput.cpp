// ServerThroughput: the local host with its control routes on a free loopback port, served from
// the engine loop on the main thread, against client threads that each keep one connection alive
// and send requests back to back. Prints requests per second and the 50th and 99th percentile
// latency for GET /ping and for POST /call of a command that answers at once, once with the
// serve commandlet's pacing (a pass every 0.01 s) and once with passes back to back.
//   ServerThroughput [connections=8] [requests=2000]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include "CoreMinimal.h"
#include "Commands/TeskuCommandBuilder.h"
#include "Dom/JsonObject.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"
#include "Misc/EngineLoop.h"
#include "Server/TeskuControlServer.h"
#include "Server/TeskuHttpHost.h"
#include "Support/HttpTestClient.h"

namespace
{
	using FClock = std::chrono::steady_clock;

	struct FRun
	{
		const char* Name;
		std::string Verb;
		std::string Target;
		std::string Body;
		bool bPaced;
	};

	struct FResult
	{
		double Seconds = 0.0;
		std::vector<double> LatenciesMs;
		int Failures = 0;
	};

	int ArgumentValue(int ArgC, char** ArgV, const char* Key, int Default)
	{
		const size_t Length = std::strlen(Key);
		for (int Index = 1; Index < ArgC; ++Index)
		{
			if (std::strncmp(ArgV[Index], Key, Length) == 0 && ArgV[Index][Length] == '=') { return std::atoi(ArgV[Index] + Length + 1); }
		}
		return Default;
	}

	std::string RequestText(const FRun& Run, uint16_t Port, const std::string& Token)
	{
		std::string Text = Run.Verb + " " + Run.Target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(Port) + "\r\nAuthorization: Bearer " + Token + "\r\n";
		if (!Run.Body.empty()) { Text += "Content-Type: application/json\r\nContent-Length: " + std::to_string(Run.Body.size()) + "\r\n"; }
		return Text + "\r\n" + Run.Body;
	}

	/** One client thread: its own keep-alive connection, Requests requests one after another. */
	void RunClient(uint16_t Port, const std::string& Request, int Requests, std::vector<double>& OutLatencies, std::atomic<int>& Failures)
	{
		FTestClient Client(Port);
		if (!Client.IsConnected()) { Failures += Requests; return; }
		for (int Index = 0; Index < Requests; ++Index)
		{
			const FClock::time_point Start = FClock::now();
			Client.Send(Request);
			std::optional<FTestResponse> Response;
			while (!(Response = Client.TakeResponse()) && !Client.PeerClosed())
			{
				std::this_thread::yield();
				Client.Pump();
			}
			if (!Response || Response->Status != 200) { ++Failures; if (Client.PeerClosed()) { return; } continue; }
			OutLatencies.push_back(std::chrono::duration<double, std::milli>(FClock::now() - Start).count());
		}
	}

	FResult Measure(const FRun& Run, uint16_t Port, const std::string& Token, int Connections, int RequestsPerConnection)
	{
		const std::string Request = RequestText(Run, Port, Token);
		std::vector<std::vector<double>> Latencies((size_t)Connections);
		std::atomic<int> Failures{0};
		std::atomic<int> Running{Connections};
		std::vector<std::thread> Clients;
		const FClock::time_point Start = FClock::now();
		for (int Index = 0; Index < Connections; ++Index)
		{
			Clients.emplace_back([&, Index]()
			{
				RunClient(Port, Request, RequestsPerConnection, Latencies[(size_t)Index], Failures);
				--Running;
			});
		}
		double Last = FPlatformTime::Seconds();
		while (Running.load() > 0)
		{
			const double Now = FPlatformTime::Seconds();
			FEngineLoop::Tick((float)(Now - Last));
			Last = Now;
			if (Run.bPaced) { FPlatformProcess::Sleep(0.01f); }
		}
		for (std::thread& Client : Clients) { Client.join(); }

		FResult Result;
		Result.Seconds = std::chrono::duration<double>(FClock::now() - Start).count();
		Result.Failures = Failures.load();
		for (const std::vector<double>& Each : Latencies) { Result.LatenciesMs.insert(Result.LatenciesMs.end(), Each.begin(), Each.end()); }
		std::sort(Result.LatenciesMs.begin(), Result.LatenciesMs.end());
		return Result;
	}

	double Percentile(const std::vector<double>& Sorted, double Fraction)
	{
		if (Sorted.empty()) { return 0.0; }
		const size_t Index = std::min(Sorted.size() - 1, (size_t)(Fraction * (double)(Sorted.size() - 1) + 0.5));
		return Sorted[Index];
	}
}

int main(int ArgC, char** ArgV)
{
	const int Connections = std::max(1, ArgumentValue(ArgC, ArgV, "connections", 8));
	const int Requests = std::max(1, ArgumentValue(ArgC, ArgV, "requests", 2000));

	FEngineLoop::Init();
	FTeskuCommandBuilder(TEXT("bench_noop"))
		.Desc(TEXT("Answers at once."))
		.Handler([](const TSharedPtr<FJsonObject>&) -> FTeskuCommandResult { return MakeValue(MakeShared<FJsonObject>()); })
		.Register();

	const uint16_t Port = FindFreePort();
	const FString Token = FTeskuHttpHost::MakeToken();
	const TValueOrError<void, FTeskuError> Started = FTeskuHttpHost::Get().Start(Port, Token);
	if (Started.HasError() || !FTeskuControlServer::Get().Start())
	{
		std::fprintf(stderr, "The local host did not start on port %u\n", (unsigned)Port);
		return 1;
	}

	const std::string TokenText = Token.ToUtf8();
	const FRun Runs[] = {
		{"GET /ping, paced 0.01 s", "GET", "/ping", "", true},
		{"POST /call, paced 0.01 s", "POST", "/call", "{\"command\":\"bench_noop\"}", true},
		{"GET /ping, back to back", "GET", "/ping", "", false},
		{"POST /call, back to back", "POST", "/call", "{\"command\":\"bench_noop\"}", false},
	};
	std::printf("%d keep-alive connections, %d requests each\n", Connections, Requests);
	std::printf("%-28s %12s %10s %10s %9s\n", "run", "requests/s", "p50 ms", "p99 ms", "failures");
	for (const FRun& Run : Runs)
	{
		// The paced loop serves about one request per connection each pass: fewer requests keep it short.
		const int Count = Run.bPaced ? std::max(1, Requests / 10) : Requests;
		const FResult Result = Measure(Run, Port, TokenText, Connections, Count);
		std::printf("%-28s %12.0f %10.3f %10.3f %9d\n", Run.Name, (double)Result.LatenciesMs.size() / Result.Seconds,
			Percentile(Result.LatenciesMs, 0.50), Percentile(Result.LatenciesMs, 0.99), Result.Failures);
	}

	FTeskuControlServer::Get().Stop();
	FTeskuHttpHost::Get().Stop();
	FEngineLoop::Exit();
	return 0;
}
