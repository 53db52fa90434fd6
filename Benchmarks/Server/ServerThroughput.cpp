// ServerThroughput: the local host with its control routes and /mcp on a free loopback port,
// served from the engine loop on the main thread, against client threads that each keep one
// connection alive and send requests back to back. The baseline, in the same program and run, is
// a bare Boost.Beast server on its own thread and port answering the host's /ping bytes. Prints
// requests per second, the 50th and 99th percentile latency and the share of the baseline's
// throughput, for GET /ping, POST /call of a command that answers at once and MCP tools/call of
// tesku_state; paced as the serve commandlet runs (a pass at least every 0.01 s, waiting for work
// in between) and with passes back to back; with 1 and 8 connections. The longest game-thread
// stall is that of the passes that serve the host's requests, each pass one step.
//   ServerThroughput [requests=2000]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "CoreMinimal.h"
#include "Commands/TeskuCommandBuilder.h"
#include "Dom/JsonObject.h"
#include "HAL/PlatformTime.h"
#include "Misc/EngineLoop.h"
#include "Server/TeskuControlServer.h"
#include "Server/TeskuHttpHost.h"
#include "Server/TeskuMcpServer.h"
#include "Support/HttpTestClient.h"

#include "../Support/BenchmarkStallMeter.h"

// The engine's check() macro would rewrite the library's own members of that name.
#pragma push_macro("check")
#undef check
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#pragma pop_macro("check")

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
		bool bBaseline = false;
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

	std::string RequestText(const FRun& Run, uint16_t Port, const std::string& Token, const std::string& Extra = std::string())
	{
		std::string Text = Run.Verb + " " + Run.Target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(Port) + "\r\nAuthorization: Bearer " + Token + "\r\n" + Extra;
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
			// The client sleeps in poll() until the answer arrives: spinning clients would take the
			// processors the servers need and measure the scheduler instead.
			while (!(Response = Client.TakeResponse()) && !Client.PeerClosed())
			{
				Client.WaitAndPump(100);
			}
			if (!Response || Response->Status != 200) { ++Failures; if (Client.PeerClosed()) { return; } continue; }
			OutLatencies.push_back(std::chrono::duration<double, std::milli>(FClock::now() - Start).count());
		}
	}

	FResult Measure(UE::Benchmarks::FStallMeter& Meter, const FRun& Run, uint16_t Port, const std::string& Request, int Connections, int RequestsPerConnection)
	{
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
			if (Run.bBaseline)
			{
				std::this_thread::sleep_for(std::chrono::milliseconds(1));
				continue;
			}
			const double Now = FPlatformTime::Seconds();
			Meter.Measure("a pass serving requests", [&] { FEngineLoop::Tick((float)(Now - Last)); });
			Last = Now;
			// As the serve commandlet runs: the next pass when work arrives, or a frame after this one.
			if (Run.bPaced) { FEngineLoop::WaitForWork(Now + 0.01 - FPlatformTime::Seconds()); }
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

	namespace asio = boost::asio;
	namespace beast = boost::beast;
	namespace http = boost::beast::http;
	using tcp = boost::asio::ip::tcp;

	/** The baseline: Beast alone, one thread, each connection read and answered with the same bytes. */
	class FBareBeastServer
	{
	public:
		FBareBeastServer(std::string InBody, std::string InContentType)
			: Body(MoveTemp(InBody)), ContentType(MoveTemp(InContentType)), Acceptor(Io, tcp::endpoint(asio::ip::address_v4::loopback(), 0))
		{
			Accept();
			Thread = std::thread([this]() { Io.run(); });
		}
		~FBareBeastServer()
		{
			Io.stop();
			Thread.join();
		}
		uint16_t Port() const { return Acceptor.local_endpoint().port(); }

	private:
		struct FConnection : std::enable_shared_from_this<FConnection>
		{
			FConnection(tcp::socket&& InSocket, const FBareBeastServer& InOwner) : Socket(MoveTemp(InSocket)), Owner(InOwner) {}
			void Read()
			{
				Request = {};
				http::async_read(Socket, Buffer, Request, [Self = shared_from_this()](const boost::system::error_code& Error, std::size_t)
				{
					if (Error) { return; }
					Self->Response = {};
					Self->Response.result(http::status::ok);
					Self->Response.version(Self->Request.version());
					Self->Response.set(http::field::content_type, Self->Owner.ContentType);
					Self->Response.body() = Self->Owner.Body;
					Self->Response.prepare_payload();
					Self->Response.keep_alive(Self->Request.keep_alive());
					http::async_write(Self->Socket, Self->Response, [Self](const boost::system::error_code& WriteError, std::size_t)
					{
						if (!WriteError) { Self->Read(); }
					});
				});
			}
			tcp::socket Socket;
			const FBareBeastServer& Owner;
			beast::flat_buffer Buffer;
			http::request<http::string_body> Request;
			http::response<http::string_body> Response;
		};

		void Accept()
		{
			Acceptor.async_accept([this](const boost::system::error_code& Error, tcp::socket Socket)
			{
				if (Error) { return; }
				Socket.set_option(tcp::no_delay(true));
				std::make_shared<FConnection>(MoveTemp(Socket), *this)->Read();
				Accept();
			});
		}

		std::string Body;
		std::string ContentType;
		asio::io_context Io;
		tcp::acceptor Acceptor;
		std::thread Thread;
	};

	/** One exchange on a fresh connection while the engine loop serves it. */
	FTestResponse ExchangeWhileServing(uint16_t Port, const std::string& Request)
	{
		FTestClient Client(Port);
		Client.Send(Request);
		std::optional<FTestResponse> Response;
		const FClock::time_point Deadline = FClock::now() + std::chrono::seconds(10);
		while (!(Response = Client.TakeResponse()) && !Client.PeerClosed() && FClock::now() < Deadline)
		{
			FEngineLoop::TickOnce();
			Client.Pump();
		}
		return Response.value_or(FTestResponse());
	}
}

int main(int ArgC, char** ArgV)
{
	const int Requests = std::max(1, ArgumentValue(ArgC, ArgV, "requests", 2000));

	FEngineLoop::Init();
	FTeskuCommandBuilder(TEXT("bench_noop"))
		.Desc(TEXT("Answers at once."))
		.Handler([](const TSharedPtr<FJsonObject>&) -> FTeskuCommandResult { return MakeValue(MakeShared<FJsonObject>()); })
		.Register();

	const uint16_t Port = FindFreePort();
	const FString Token = FTeskuHttpHost::MakeToken();
	const TValueOrError<void, FTeskuError> Started = FTeskuHttpHost::Get().Start(Port, Token);
	if (Started.HasError() || !FTeskuControlServer::Get().Start() || !FTeskuMcpServer::Get().Start())
	{
		std::fprintf(stderr, "The local host did not start on port %u\n", (unsigned)Port);
		return 1;
	}
	const std::string TokenText = Token.ToUtf8();

	// The baseline answers with the host's own /ping bytes.
	const FRun PingRun = {"", "GET", "/ping", "", false};
	const FTestResponse Ping = ExchangeWhileServing(Port, RequestText(PingRun, Port, TokenText));
	const std::string McpHeaders = "Content-Type: application/json\r\nAccept: application/json, text/event-stream\r\n";
	const FRun InitializeRun = {"", "POST", "/mcp",
		"{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{\"protocolVersion\":\"2025-06-18\",\"capabilities\":{},\"clientInfo\":{\"name\":\"bench\",\"version\":\"1\"}}}", false};
	const FTestResponse Initialized = ExchangeWhileServing(Port, RequestText(InitializeRun, Port, TokenText, McpHeaders));
	const std::string Session = Initialized.Header("Mcp-Session-Id");
	if (Ping.Status != 200 || Initialized.Status != 200 || Session.empty())
	{
		std::fprintf(stderr, "The host did not answer /ping (%d) or the MCP initialize (%d)\n", Ping.Status, Initialized.Status);
		return 1;
	}
	FBareBeastServer Baseline(Ping.Body, Ping.Header("Content-Type"));

	const std::string CallBody = "{\"command\":\"bench_noop\"}";
	const std::string ToolBody = "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"tools/call\",\"params\":{\"name\":\"tesku_state\",\"arguments\":{}}}";
	const std::string McpSession = McpHeaders + "Mcp-Session-Id: " + Session + "\r\n";
	struct FBench
	{
		FRun Run;
		std::string Extra;
	};
	const FBench Benches[] = {
		{{"bare Beast GET /ping", "GET", "/ping", "", false, true}, ""},
		{{"GET /ping, paced", "GET", "/ping", "", true}, ""},
		{{"POST /call, paced", "POST", "/call", CallBody, true}, ""},
		{{"MCP tesku_state, paced", "POST", "/mcp", ToolBody, true}, McpSession},
		{{"GET /ping, back to back", "GET", "/ping", "", false}, ""},
		{{"POST /call, back to back", "POST", "/call", CallBody, false}, ""},
		{{"MCP tesku_state, b2b", "POST", "/mcp", ToolBody, false}, McpSession},
	};
	std::printf("%d requests per connection; share = requests/s over the bare Beast server's with as many connections\n", Requests);
	std::printf("%-26s %5s %12s %9s %9s %7s %9s\n", "run", "conns", "requests/s", "p50 ms", "p99 ms", "share", "failures");
	UE::Benchmarks::FStallMeter Meter;
	for (const int Connections : {1, 8})
	{
		double BaselineRate = 0.0;
		for (const FBench& Bench : Benches)
		{
			const uint16_t Target = Bench.Run.bBaseline ? Baseline.Port() : Port;
			const std::string Request = RequestText(Bench.Run, Target, TokenText, Bench.Extra);
			const FResult Result = Measure(Meter, Bench.Run, Target, Request, Connections, Requests);
			const double Rate = (double)Result.LatenciesMs.size() / Result.Seconds;
			if (Bench.Run.bBaseline) { BaselineRate = Rate; }
			std::printf("%-26s %5d %12.0f %9.3f %9.3f %7.2f %9d\n", Bench.Run.Name, Connections, Rate,
				Percentile(Result.LatenciesMs, 0.50), Percentile(Result.LatenciesMs, 0.99), BaselineRate > 0.0 ? Rate / BaselineRate : 0.0, Result.Failures);
		}
	}

	Meter.Print();
	FTeskuMcpServer::Get().Stop();
	FTeskuControlServer::Get().Stop();
	FTeskuHttpHost::Get().Stop();
	FEngineLoop::Exit();
	return 0;
}
