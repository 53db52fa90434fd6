// The key check against the fake service: the core commands registered, the session's key and API
// root pointed at the fake, and the check forgotten around each test.
#pragma once

#include <gtest/gtest.h>
#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuCoreCommands.h"
#include "FakeAccountEndpoints.h"
#include "FakeService.h"
#include "Http/TeskuHttpClient.h"
#include "Integration/TeskuKeyCheck.h"
#include "Settings/TeskuConfig.h"
#include "Styling/ISlateStyle.h"
#include "TeskuJobDrain.h"
#include "TeskuTestHelpers.h"
#include "TempFolder.h"
#include "Testing/ClockTesting.h"
#include "Testing/EngineLoopTesting.h"
#include "UI/Kit/TeskuStyle.h"

class FTeskuKeyCheckTest : public testing::Test
{
protected:
	static constexpr const TCHAR* TestKey = TEXT("qoj_test_0123456789abcdef0123456789abcdef");

	void SetUp() override
	{
		ASSERT_NE(Service.Start(), 0);
		// Well past any cooldown an earlier test left in the shared request limiter.
		UE::Testing::AdvanceMonotonicClock(FTeskuHttpClient::RetryAfterMaxSeconds + 60.0);
		UseKey(TestKey);
		FTeskuCommandRegistry::Get().Reset();
		FTeskuCoreCommands::RegisterAll();
		FTeskuStyle::Create();
		ForgetCheck();
	}

	void TearDown() override
	{
		Service.ReleaseStalled();
		DrainTeskuJobs();
		FTeskuKeyCheck::Get().Shutdown();
		ForgetCheck();
		FTeskuCommandRegistry::Get().SetInterceptor(nullptr);
		FTeskuCommandRegistry::Get().Reset();
		FTeskuConfig::ClearRuntimeOverrides();
		FTeskuStyle::Shutdown();
		Service.Stop();
	}

	/** The session's key; empty for none. */
	void UseKey(const FString& Key)
	{
		FTeskuConfig::ClearRuntimeOverrides();
		TMap<FString, FString> Overrides = {{TEXT("api_endpoint"), FString(Service.ApiRoot().c_str())}, {TEXT("cache_dir"), Cache.Path()}};
		if (!Key.IsEmpty()) { Overrides.Add({TEXT("api_key"), Key}); }
		FTeskuConfig::SetRuntimeOverrides(Overrides);
	}

	static void ForgetCheck()
	{
		FTeskuKeyCheck& Check = FTeskuKeyCheck::Get();
		Check.Reset();
		Check.bStarted = false;
	}

	/** Pumps the engine loop until the check has its answer. */
	static bool UntilAnswered()
	{
		return UE::Testing::PumpUntil([] { return FTeskuKeyCheck::Get().State != ETeskuKeyCheckState::Checking; }, 30.0);
	}

	static FLinearColor StyleColor(const TCHAR* Name) { return FTeskuStyle::Get().GetColor(Name); }

	FFakeService Service;
	FTempFolder Cache;
};
