/*
 * Builds and clears the state the core command tests share, and unpacks command replies into
 * values they can compare. SetUp starts the fake service before its address goes into the runtime
 * overrides, then empties the registry and registers the core commands afresh. Run returns the raw
 * envelope; Result unwraps its result object, while ErrorCode and ErrorMessage read the error
 * object of the same body. Registry, configuration and account state are process-wide, so TearDown
 * clears them again for the next test.
 */
#include "CoreCommandTestSupport.h"

#include "Commands/CommandTestHelpers.h"
#include "Commands/TeskuAccountState.h"
#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuCoreCommands.h"
#include "Commands/TeskuParams.h"
#include "Http/TeskuHttpClient.h"
#include "Misc/ScopeLock.h"
#include "Settings/TeskuConfig.h"
#include "Testing/ClockTesting.h"

std::vector<std::string> Keys(const TSharedPtr<FJsonObject>& Object)
{
	std::vector<std::string> Out;
	for (const auto& Field : Object->Values)
	{
		Out.push_back(Utf8(Field.Key));
	}
	return Out;
}

void FTeskuCoreCommandsTest::SetUp()
{
	FTeskuJobTest::SetUp();
	// A fatal failure here ends SetUp, and gtest then skips the test body.
	ASSERT_NE(Service.Start(), 0);
	// Well past any cooldown an earlier suite left in the shared request limiter.
	UE::Testing::AdvanceMonotonicClock(FTeskuHttpClient::RetryAfterMaxSeconds + 60.0);
	CacheDir = TempDir(TEXT("core-commands"));
	FTeskuConfig::ClearRuntimeOverrides();
	FTeskuConfig::SetRuntimeOverrides({
		{TEXT("api_key"), TestKey},
		{TEXT("api_endpoint"), FString(Service.ApiRoot())},
		{TEXT("cache_dir"), CacheDir},
	});
	FTeskuCommandRegistry::Get().Reset();
	FTeskuCoreCommands::RegisterAll();
	ResetAccountState();
}

void FTeskuCoreCommandsTest::TearDown()
{
	FTeskuJobTest::TearDown();
	FTeskuCommandRegistry::Get().Reset();
	FTeskuConfig::ClearRuntimeOverrides();
	ResetAccountState();
	Service.Stop();
}

FTeskuEnvelope FTeskuCoreCommandsTest::Run(const TCHAR* Name, const char* ParamsJson)
{
	return FTeskuCommandRegistry::Get().Execute(FName(Name), JsonObject(ParamsJson), ETeskuScope::Local, 120.0);
}

TSharedPtr<FJsonObject> FTeskuCoreCommandsTest::Result(const TCHAR* Name, const char* ParamsJson)
{
	const FTeskuEnvelope Envelope = Run(Name, ParamsJson);
	EXPECT_TRUE(Envelope.Ok()) << Utf8(Name) << ": " << Condensed(Envelope.Body);
	const TSharedPtr<FJsonObject> Found = FTeskuParams::Obj(Envelope.Body, TEXT("result"));
	// After a failed command the caller gets an empty object, so its field reads fail as
	// expectations instead of dereferencing null.
	return Found.IsValid() ? Found : MakeShared<FJsonObject>();
}

std::string FTeskuCoreCommandsTest::ErrorCode(const FTeskuEnvelope& Envelope)
{
	return Utf8(FTeskuParams::Str(FTeskuParams::Obj(Envelope.Body, TEXT("error")), TEXT("code"), FString()));
}

std::string FTeskuCoreCommandsTest::ErrorMessage(const FTeskuEnvelope& Envelope)
{
	return Utf8(FTeskuParams::Str(FTeskuParams::Obj(Envelope.Body, TEXT("error")), TEXT("message"), FString()));
}

TSharedRef<FTeskuJob> FTeskuCoreCommandsTest::FinishedJob(const TSharedPtr<FJsonObject>& StartReply)
{
	const TSharedPtr<FTeskuJob> Job = FTeskuJobManager::Get().Find(FTeskuParams::Str(StartReply, TEXT("job_id"), FString()));
	// A TSharedRef cannot be null, so an unknown or missing job id has to stop here.
	check(Job.IsValid());
	EXPECT_TRUE(JobTest::WaitFinalized(Job.ToSharedRef()));
	return Job.ToSharedRef();
}

void FTeskuCoreCommandsTest::ForgetKey()
{
	FTeskuConfig::SetRuntimeOverrides({{TEXT("api_key"), FString()}});
}

void FTeskuCoreCommandsTest::ResetAccountState()
{
	FTeskuAccountState& State = FTeskuAccountState::Get();
	State.Forget();
	// Forget runs before the lock is taken; the lock covers the direct writes below, so a thread
	// holding it never sees them half reset.
	FScopeLock ScopeLock(&State.Lock);
	State.LatestVersion.Empty();
	State.bUpdateAvailable = false;
	State.bUpdateCheckStarted = false;
	State.UpdateCheckedAt = FDateTime();
	State.UpdateNote.Empty();
}
