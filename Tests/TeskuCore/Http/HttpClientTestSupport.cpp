/*
 * Gives each client test its own fake service, log capture and folder, and supplies the thread
 * that drives the test clock. SetUp starts the service before a test asks for a client, because
 * the client's root is built from the running service. The monotonic clock and the limiter outlive
 * a test, so SetUp moves time on instead of resetting them.
 */
#include "HttpClientTestSupport.h"

#include <chrono>
#include "HAL/FileManager.h"
#include "HAL/PlatformMisc.h"
#include "Misc/Guid.h"
#include "Misc/Paths.h"
#include "TeskuLog.h"
#include "Testing/ClockTesting.h"

// The thread reads bStop as soon as it starts, so bStop must stay declared before Thread in the
// class.
FClockDriver::FClockDriver(double StepSeconds)
	: Thread([this, StepSeconds]()
		{
			while (!bStop.load())
			{
				UE::Testing::AdvanceMonotonicClock(StepSeconds);
				std::this_thread::sleep_for(std::chrono::milliseconds(1));
			}
		})
{
}

FClockDriver::~FClockDriver()
{
	// Set before the join, which would otherwise wait forever on the loop.
	bStop = true;
	Thread.join();
}

void FTeskuHttpTest::SetUp()
{
	ASSERT_NE(Service.Start(), 0);
	// Well past any cooldown an earlier test left in the shared limiter, and its bucket full.
	UE::Testing::AdvanceMonotonicClock(FTeskuHttpClient::RetryAfterMaxSeconds + 60.0);
	// Lets verbose lines reach the capture; TearDown restores the default.
	LogTesku.SetVerbosity(ELogVerbosity::Verbose);
	Log = MakeUnique<FLogCapture>();
	Folder = FPaths::Combine(FPlatformMisc::GetEnvironmentVariable(TEXT("TESKU_TEST_HOME")), TEXT("http"), FGuid::NewGuid().ToString());
	IFileManager::Get().MakeDirectory(*Folder, true);
}

void FTeskuHttpTest::TearDown()
{
	Service.Stop();
	Log.Reset();
	LogTesku.ResetToDefault();
}

FTeskuHttpClient FTeskuHttpTest::Client(const TCHAR* Key) const
{
	return FTeskuHttpClient(Key, FString(Service.ApiRoot()));
}

FString FTeskuHttpTest::Url(const std::string& PathAndQuery) const
{
	return FString(Service.Url(PathAndQuery));
}

std::string FTeskuHttpTest::Api(const std::string& Path)
{
	return std::string(FFakeService::ApiPath) + Path;
}

TArray<uint8> FTeskuHttpTest::Bytes(const std::string& Text)
{
	TArray<uint8> Out;
	Out.Append(reinterpret_cast<const uint8*>(Text.data()), (int32)Text.size());
	return Out;
}

std::string FTeskuHttpTest::Text(const TArray<uint8>& Data)
{
	return std::string(reinterpret_cast<const char*>(Data.GetData()), (size_t)Data.Num());
}

FString FTeskuHttpTest::TempDir() const
{
	return Folder;
}
