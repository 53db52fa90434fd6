// What the local-server suites share: a fixture with its own project, a free port and a token,
// requests over real loopback sockets served while the engine loop runs, and jobs that end when
// the test says so.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>
#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Jobs/TeskuJob.h"
#include "Settings/TeskuTestEnvironment.h"
#include "Support/HttpTestClient.h"
#include "TeskuTestHelpers.h"

namespace ServerTest
{
	/** A request's text exactly as given: no Host unless one is among the headers. */
	std::string RawRequest(const std::string& Verb, const std::string& Target, const std::vector<std::string>& Headers,
		const std::string& Body = std::string());

	/** Pumps the engine loop and the client until one reply is complete; status 0 when none came. */
	FTestResponse AwaitReply(FTestClient& Client, double TimeoutSeconds = 5.0);
	/** Sends the text on a new connection to the port and waits for the reply. */
	FTestResponse Exchange(uint16_t Port, const std::string& RequestText, double TimeoutSeconds = 5.0);

	/** The reply body as an object; null (and a test failure) when it is no JSON object. */
	TSharedPtr<FJsonObject> BodyObject(const FTestResponse& Response);
	/** The object as condensed JSON text. */
	std::string Condensed(const TSharedPtr<FJsonObject>& Object);
	/** The text as a JSON object (fails the test when it is none). */
	TSharedPtr<FJsonObject> ParseObject(const std::string& Text);

	/** How a gated job ends once released. */
	enum class EGateOutcome : int
	{
		Pending = 0,
		Succeed = 1,
		Fail = 2,
	};

	/** The switch a gated job waits on; a cancel ends it too. */
	struct FJobGate
	{
		std::atomic<int> Outcome{(int)EGateOutcome::Pending};
		FString FailMessage;
		/** Lines the job logs before it waits. */
		int32 LogLines = 0;

		void Release(EGateOutcome InOutcome) { Outcome.store((int)InOutcome); }
	};

	/** Starts a job that logs Gate->LogLines lines, then waits for the gate (or a cancel). */
	TSharedRef<FTeskuJob> StartGatedJob(const std::shared_ptr<FJobGate>& Gate, const FString& Kind = TEXT("server_test"));

	/** Name of a test command that starts a gated job on the suite's current gate and answers {"job_id", "kind"}. */
	inline const TCHAR* GatedJobCommand() { return TEXT("test_gated_job"); }
	/** Name of a test command that answers {"echo": params} at once. */
	inline const TCHAR* EchoCommand() { return TEXT("test_echo"); }
	/** The gate the gated-job command uses; set by the test. */
	std::shared_ptr<FJobGate>& CurrentGate();
	/** Registers the two test commands when they are missing. */
	void RegisterTestCommands();
}

/** Each test gets its own folders, no TESKU_* variables, a free port, a token, the test commands,
 *  and ends with the servers stopped and no job running. */
class FServerTest : public FTeskuTest
{
protected:
	void SetUp() override;
	void TearDown() override;

	/** Starts the host on Port with Token; fails the test when it does not start. */
	void StartHost();
	/** Starts the host and the control routes. */
	void StartControl();

	/** "Authorization: Bearer <Token>". */
	std::string Auth() const;
	/** A request with Host 127.0.0.1:<Port> and the bearer token. */
	std::string Authed(const std::string& Verb, const std::string& Target, const std::string& Body = std::string(),
		const std::vector<std::string>& Extra = {}) const;
	FTestResponse Get(const std::string& Target, double TimeoutSeconds = 5.0) const;
	FTestResponse Post(const std::string& Target, const std::string& Body, double TimeoutSeconds = 5.0) const;

	uint16_t Port = 0;
	FString Token;
	std::string TokenUtf8;
};
