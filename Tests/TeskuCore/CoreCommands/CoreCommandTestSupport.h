// What the core command suites share: the core commands registered in an otherwise empty
// registry, the configuration pointed at a fake service with a test key and a fresh cache, an
// empty account state, and commands run through the registry as every caller runs them.
#pragma once

#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "CoreMinimal.h"
#include "Commands/TeskuEnvelope.h"
#include "FakeAccountEndpoints.h"
#include "FakeService.h"
#include "Jobs/JobTestSupport.h"

/** The object's keys in their order. */
std::vector<std::string> Keys(const TSharedPtr<FJsonObject>& Object);

class FTeskuCoreCommandsTest : public FTeskuJobTest
{
protected:
	static constexpr const TCHAR* TestKey = TEXT("qoj_test_0123456789abcdef0123456789abcdef");

	void SetUp() override;
	void TearDown() override;

	/** Runs a command in the local scope, as the panels and local servers do. */
	static FTeskuEnvelope Run(const TCHAR* Name, const char* ParamsJson = "{}");
	/** The result of a command that must succeed (a test failure otherwise). */
	static TSharedPtr<FJsonObject> Result(const TCHAR* Name, const char* ParamsJson = "{}");
	/** The error's code of a command that must fail. */
	static std::string ErrorCode(const FTeskuEnvelope& Envelope);
	static std::string ErrorMessage(const FTeskuEnvelope& Envelope);
	/** The job a job-starting command answered, waited for until it is finalized. */
	static TSharedRef<FTeskuJob> FinishedJob(const TSharedPtr<FJsonObject>& StartReply);

	/** Drops the session's key (the environment and key store have none in tests). */
	static void ForgetKey();
	/** The account state as at editor start. */
	static void ResetAccountState();

	FFakeService Service;
	FString CacheDir;
};
