// What the service client's suites share: a fake service per test, the client under test, a
// way to call it off the game thread, and a clock driver that makes long waits pass at once.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <gtest/gtest.h>
#include "CoreMinimal.h"
#include "FakeService.h"
#include "Http/TeskuHttpClient.h"
#include "Testing/ClockTesting.h"
#include "Testing/LogCapture.h"

/** Moves the monotonic clock forward in steps from a thread of its own while it lives, so the
 *  client's back-offs, cooldowns and concurrency waits end without being waited for. A wait of
 *  W seconds still spans at least W on the clock. */
class FClockDriver
{
public:
	explicit FClockDriver(double StepSeconds = 0.5);
	~FClockDriver();
	FClockDriver(const FClockDriver&) = delete;
	FClockDriver& operator=(const FClockDriver&) = delete;

private:
	std::atomic<bool> bStop{false};
	std::thread Thread;
};

/** While it lives, sleeps take no real time and move the monotonic clock by what they asked for,
 *  so the polls and pauses of a wait land on the clock where the wait put them, whatever the
 *  load; unlike FClockDriver, nothing moves the clock while a request is on its way. */
class FSleepClock
{
public:
	FSleepClock() { UE::Testing::SetSleepsMoveMonotonicClock(true); }
	~FSleepClock() { UE::Testing::SetSleepsMoveMonotonicClock(false); }
	FSleepClock(const FSleepClock&) = delete;
	FSleepClock& operator=(const FSleepClock&) = delete;
};

/** Runs Work on a thread of its own (the client refuses the game thread) and answers its result. */
template <typename WorkType>
auto OffGameThread(WorkType&& Work) -> decltype(Work())
{
	std::optional<decltype(Work())> Result;
	std::thread Worker([&Result, &Work]() { Result.emplace(Work()); });
	Worker.join();
	return MoveTemp(*Result);
}

class FTeskuHttpTest : public testing::Test
{
protected:
	static constexpr const TCHAR* TestKey = TEXT("tk_test_key_123");

	void SetUp() override;
	void TearDown() override;

	/** The client of the fake service's API root, with the test key (or another). */
	FTeskuHttpClient Client(const TCHAR* Key = TestKey) const;
	/** An address of the fake service (path and query). */
	FString Url(const std::string& PathAndQuery) const;
	/** The API root's path plus this path. */
	static std::string Api(const std::string& Path);
	/** The bytes of a text, for bodies. */
	static TArray<uint8> Bytes(const std::string& Text);
	static std::string Text(const TArray<uint8>& Bytes);
	/** A fresh folder for the test's files. */
	FString TempDir() const;

	FFakeService Service;
	TUniquePtr<FLogCapture> Log;
	FString Folder;
};
