/*
 * Sets up the relay tests' world and takes it down again. Registered commands share one gate with
 * the test: the blocking command and the job wait on it, and its counters tell the test how far
 * they got. The fixture puts a fake service and relay in front of the process-wide client, starts
 * that client on request, and pumps the engine loop while it waits. Teardown opens the gate before
 * it waits for requests and jobs to end, and only then stops the service, so that nothing is still
 * running when the next test begins.
 */
#include "Relay/RelayTestSupport.h"

#include <chrono>

#include "Commands/TeskuCommandBuilder.h"
#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuParams.h"
#include "Commands/TeskuSchema.h"
#include "HAL/PlatformProcess.h"
#include "Jobs/TeskuJobContext.h"
#include "Jobs/TeskuJobManager.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "Testing/EngineLoopTesting.h"
#include "Testing/ThreadTesting.h"

namespace RelayTest
{
	namespace
	{
		using FAnswer = TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>;

		/** Longest any test command waits for its gate (real time, whatever the test does to the
		 *  clock), so a failed test cannot hang the suite. */
		constexpr std::chrono::seconds GateLimit{30};

		// Polls every 2 ms until the gate opens, the optional cancel flag is set, or the limit
		// passes. It does not say which of these happened, so callers look at the gate or the flag
		// themselves. The steady clock is used because tests move the engine's clock forward.
		void WaitForGate(const FGate& Gate, const std::atomic<bool>* Cancel)
		{
			const auto Until = std::chrono::steady_clock::now() + GateLimit;
			while (!Gate.IsOpen() && !(Cancel && Cancel->load()) && std::chrono::steady_clock::now() < Until) { FPlatformProcess::SleepNoStats(0.002f); }
		}
	}

	TSharedPtr<FJsonObject> Parse(const std::string& Text)
	{
		TSharedPtr<FJsonObject> Object;
		if (!FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(FString(Text)), Object)) { return nullptr; }
		return Object;
	}

	std::string Condensed(const TSharedPtr<FJsonObject>& Object)
	{
		// ToSharedRef() needs a valid pointer. The placeholder also lets a failed comparison print
		// something readable.
		if (!Object.IsValid()) { return "<null>"; }
		FString Text;
		FJsonSerializer::Serialize(Object.ToSharedRef(), TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text));
		return Utf8(Text);
	}

	// The handlers capture the shared pointer by value, so the gate stays alive for a request
	// thread or job that is still using it after the fixture has let go.
	void RegisterCommands(const std::shared_ptr<FGate>& Gate)
	{
		FTeskuCommandBuilder(EchoCommand())
			.Params(FTeskuSchema::Object({MakeTuple(FString(TEXT("name")), FTeskuSchema::String(TEXT("A name.")))}, {}))
			.Handler([Gate](const TSharedPtr<FJsonObject>& Params) -> FAnswer
				{
					Gate->EchoCalls.fetch_add(1);
					TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
					Result->SetObjectField(TEXT("echo"), Params);
					// Three kinds of value for checking what leaves the machine: a local path
					// under a path key, a content path that is not a local file, and a local path
					// under a key that does not look like one.
					Result->SetStringField(TEXT("file_path"), TEXT("/home/artist/Secret/chair.usdz"));
					Result->SetStringField(TEXT("asset_path"), TEXT("/Game/Tesku/Chair"));
					Result->SetStringField(TEXT("preview"), TEXT("/home/artist/Renders/preview.png"));
					return MakeValue(Result);
				})
			.Register();

		FTeskuCommandBuilder(BlobCommand())
			.Params(FTeskuSchema::Object({MakeTuple(FString(TEXT("size")), FTeskuSchema::Integer(TEXT("Characters."), 0))}, {}))
			.Handler([](const TSharedPtr<FJsonObject>& Params) -> FAnswer
				{
					const int32 Size = FTeskuParams::Int(Params, TEXT("size"), 0);
					TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
					Result->SetStringField(TEXT("blob"), FString::ChrN(Size, TEXT('x')));
					return MakeValue(Result);
				})
			.Register();

		// Runs off the game thread because it blocks: on the game thread it would hold up the very
		// loop the test pumps while waiting to open the gate.
		FTeskuCommandBuilder(BlockingCommand())
			.MainThread(false)
			.Handler([Gate](const TSharedPtr<FJsonObject>&) -> FAnswer
				{
					const int Now = Gate->Running.fetch_add(1) + 1;
					int Most = Gate->MostRunning.load();
					// Raises the recorded maximum without a lock. A failed exchange reloads Most,
					// so if threads with Now 2 and 3 race and 3 is stored first, the other one
					// reads 3, sees that 2 is not greater, and leaves it.
					while (Now > Most && !Gate->MostRunning.compare_exchange_weak(Most, Now)) {}
					WaitForGate(*Gate, nullptr);
					Gate->Running.fetch_sub(1);
					Gate->Finished.fetch_add(1);
					TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
					Result->SetBoolField(TEXT("done"), true);
					return MakeValue(Result);
				})
			.Register();

		FTeskuCommandBuilder(JobCommand())
			.ReturnsJob(true)
			.Handler([Gate](const TSharedPtr<FJsonObject>&) -> FAnswer
				{
					auto Started = FTeskuJobManager::Get().Start(TEXT("relay_test"), nullptr, NAME_None, FString(), TEXT("Starting..."),
						[Gate](FTeskuJobContext& Context) -> FAnswer
						{
							Context.Info(TEXT("Working"));
							WaitForGate(*Gate, Context.CancelFlag());
							// Cancellation is checked before the outcome, so a cancelled job ends
							// as cancelled even when the gate says Fail. If the time limit passes
							// with the gate still closed, the job succeeds.
							if (Context.IsCancelled()) { return MakeError(FTeskuError::Cancelled()); }
							if (Gate->State.load() == (int)EGate::Fail) { return MakeError(FTeskuError::Service(Gate->FailMessage, TEXT("mesh_failed"))); }
							TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
							Result->SetStringField(TEXT("output_dir"), TEXT("/home/artist/Tesku/out"));
							Result->SetStringField(TEXT("asset_path"), TEXT("/Game/Tesku/Crate"));
							return MakeValue(Result);
						});
					if (Started.HasError()) { return MakeError(Started.StealError()); }
					// The handler answers as soon as the job has started, while the job itself
					// still waits at the gate. The id is kept so that a test can find the job.
					Gate->LastJobId = Started.GetValue()->Id;
					TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
					Result->SetStringField(TEXT("job_id"), Started.GetValue()->Id);
					Result->SetStringField(TEXT("file_path"), TEXT("/home/artist/Tesku/out/crate.png"));
					Result->SetStringField(TEXT("kind"), TEXT("pbr"));
					return MakeValue(Result);
				})
			.Register();

		FTeskuCommandBuilder(LocalCommand())
			.LocalOnly(true)
			.Handler([](const TSharedPtr<FJsonObject>&) -> FAnswer { return MakeValue(MakeShared<FJsonObject>()); })
			.Register();
	}
}

// The registry and the client are singletons, so leftovers from an earlier test are cleared here:
// commands, the interceptor, the undo hook, a running client and changed tuning. The back-off list
// is the one the state tests spell out in their messages.
void FRelayTest::SetUp()
{
	FTeskuTest::SetUp();
	FTeskuCommandRegistry::Get().Reset();
	FTeskuCommandRegistry::Get().SetInterceptor(nullptr);
	FTeskuCommandRegistry::Get().SetUndoHook(nullptr);
	Gate = std::make_shared<RelayTest::FGate>();
	RelayTest::RegisterCommands(Gate);

	Service = std::make_unique<FFakeService>();
	Relay = std::make_unique<FFakeRelay>(*Service);
	ASSERT_NE(Service->Start(), 0);
	Client().Stop();
	Client().SetBackoffSeconds({2.0, 5.0, 10.0, 30.0, 60.0});
	Client().SetPollWaitSeconds(25);
}

void FRelayTest::TearDown()
{
	// Has to come first: a request still blocked at the gate could otherwise hold on for up to 30
	// s, longer than the 10 s that the wait below allows.
	Gate->Open(RelayTest::EGate::Succeed);
	Client().Stop();
	EXPECT_TRUE(Until([]() { return Client().InFlightCount() == 0; })) << "a relayed request never ended";
	for (const TSharedRef<FTeskuJob>& Job : FTeskuJobManager::Get().List(true)) { FTeskuJobManager::Get().Cancel(Job->Id); }
	EXPECT_TRUE(Until([]() { return FTeskuJobManager::Get().List(true).IsEmpty(); }));
	Relay->Release();
	Service->Stop();
	// Request threads that have ended are joined, so none is left over at exit.
	(void)UE::Testing::JoinAllThreadsExcept(2.0, {TEXT("HttpManagerThread")});
	(void)UE::Testing::JoinAllThreads(0.0);
	FTeskuCommandRegistry::Get().Reset();
	FTeskuTest::TearDown();
}

FString FRelayTest::Endpoint() const
{
	return FString(Service->Origin());
}

void FRelayTest::StartRelay()
{
	const TValueOrError<void, FTeskuError> Started = Client().Start(Endpoint(), FString(RelayTest::ApiKey()));
	// A gtest ASSERT leaves just the function it stands in. The test that called this helper is
	// marked as failed but carries on with its next line.
	ASSERT_TRUE(Started.HasValue()) << Utf8(Started.GetError().Message);
}

void FRelayTest::StartConnected()
{
	StartRelay();
	ASSERT_TRUE(Until([]() { return Client().IsConnected(); })) << Utf8(Client().GetStatus().Message);
}

bool FRelayTest::Until(TFunctionRef<bool()> Condition, double TimeoutSeconds)
{
	return UE::Testing::PumpUntil(Condition, TimeoutSeconds);
}

TSharedPtr<FJsonObject> FRelayTest::ResultFor(const std::string& Id) const
{
	for (const FFakeRequest& Request : Relay->Results())
	{
		const TSharedPtr<FJsonObject> Message = RelayTest::Parse(Request.Body);
		// Compared as std::string because FString's == ignores case, and ids must match exactly.
		// Bodies that are not a JSON object are skipped.
		if (Message.IsValid() && Utf8(Message->GetStringField(TEXT("id"))) == Id) { return Message; }
	}
	return nullptr;
}
