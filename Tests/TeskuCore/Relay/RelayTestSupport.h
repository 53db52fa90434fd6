// What the relay suites share: a fake hosted agent endpoint on loopback, the relay client started
// against it, the test commands the remote scope may run (and one it may not), jobs that end when
// the test says so, and waits that keep the engine loop running so commands reach the game thread.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <gtest/gtest.h>
#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Relay/FakeRelay.h"
#include "Server/TeskuRelayClient.h"
#include "Settings/TeskuTestEnvironment.h"
#include "TeskuTestHelpers.h"

namespace RelayTest
{
	/** The key the fake endpoint expects. */
	inline const char* ApiKey() { return "relay-test-key"; }

	/** Remote-allowed test commands. Echo answers {"echo": params} with a local path key and a
	 *  local absolute path beside a content path; Blob answers {"blob": "x" * size}; Blocking runs
	 *  off the game thread until the gate opens; StartJob starts a job that ends as the gate says. */
	inline const TCHAR* EchoCommand() { return TEXT("get_asset_info"); }
	inline const TCHAR* BlobCommand() { return TEXT("asset_card"); }
	inline const TCHAR* BlockingCommand() { return TEXT("model_info"); }
	inline const TCHAR* JobCommand() { return TEXT("import_assets"); }
	/** A local-only command. */
	inline const TCHAR* LocalCommand() { return TEXT("relay_connect"); }

	enum class EGate : int
	{
		Closed = 0,
		Succeed = 1,
		Fail = 2,
	};

	/** What the test commands and their jobs wait on, and what they count. */
	struct FGate
	{
		std::atomic<int> State{(int)EGate::Closed};
		std::atomic<int> EchoCalls{0};
		std::atomic<int> Running{0};
		std::atomic<int> MostRunning{0};
		std::atomic<int> Finished{0};
		FString FailMessage = TEXT("The mesh could not be made.");
		/** The id of the last job StartJob started; read after the command answered. */
		FString LastJobId;

		void Open(EGate Outcome) { State.store((int)Outcome); }
		bool IsOpen() const { return State.load() != (int)EGate::Closed; }
	};

	/** The object written in the text (UTF-8 JSON); null when it is none. */
	TSharedPtr<FJsonObject> Parse(const std::string& Text);
	/** Compact JSON text of the object. */
	std::string Condensed(const TSharedPtr<FJsonObject>& Object);

	/** Registers the test commands on a fresh registry; they use that gate. */
	void RegisterCommands(const std::shared_ptr<FGate>& Gate);
}

/** Each test gets its own folders, a fresh registry with the test commands, a fake endpoint on
 *  127.0.0.1 and the relay client with its default tuning; it ends stopped, with no job running. */
class FRelayTest : public FTeskuTest
{
protected:
	void SetUp() override;
	void TearDown() override;

	static FTeskuRelayClient& Client() { return FTeskuRelayClient::Get(); }
	/** "http://127.0.0.1:<port>" of the fake endpoint. */
	FString Endpoint() const;
	/** Starts the client against the fake with the expected key; fails the test when refused. */
	void StartRelay();
	/** Starts it and waits until it is connected. */
	void StartConnected();

	/** Runs the engine loop until the condition holds; false on time-out. */
	static bool Until(TFunctionRef<bool()> Condition, double TimeoutSeconds = 10.0);
	/** The client's state right now. */
	static ETeskuRelayState State() { return Client().GetStatus().State; }

	/** Requests of the fake seen so far for a verb and path. */
	size_t Count(const char* Verb, const char* Path) const { return Service->Count(Verb, Path); }
	/** The result message whose "id" is that; null when none was posted. */
	TSharedPtr<FJsonObject> ResultFor(const std::string& Id) const;

	std::unique_ptr<FFakeService> Service;
	std::unique_ptr<FFakeRelay> Relay;
	std::shared_ptr<RelayTest::FGate> Gate;
};
