// The relay's request threads: the limit of four at once, a stop while requests still run, and
// the end of the process with requests in flight.
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <gtest/gtest.h>

#include "Relay/RelayTestSupport.h"
#include "Testing/EngineLoopTesting.h"

using namespace RelayTest;

TEST_F(FRelayTest, AtMostFourRequestsRunAtOnceAndNoPollIsMadeWhileAFifthWaits)
{
	StartConnected();
	ASSERT_TRUE(Until([this]() { return Relay->HeldPolls() == 1; }));
	std::vector<std::string> Requests;
	for (int Index = 0; Index < 6; ++Index) { Requests.push_back("{\"id\":\"b" + std::to_string(Index) + "\",\"command\":\"model_info\"}"); }
	Relay->Push(Requests);

	ASSERT_TRUE(Until([this]() { return Gate->Running.load() == 4; }));
	const size_t Polls = Count("GET", "/app/poll");
	UE::Testing::PumpFor(0.3);
	EXPECT_EQ(Gate->Running.load(), 4);
	EXPECT_EQ(Client().InFlightCount(), 4);
	EXPECT_EQ(Count("GET", "/app/poll"), Polls) << "the relay polls again only once every request of the answer has started";

	Gate->Open(EGate::Succeed);
	ASSERT_TRUE(Until([this]() { return Relay->ResultCount() == 6; }));
	EXPECT_EQ(Gate->MostRunning.load(), 4);
	EXPECT_TRUE(Until([this, Polls]() { return Count("GET", "/app/poll") == Polls + 1; }));
}

TEST_F(FRelayTest, StopWaitsABoundedTimeForARunningRequestAndDropsItsResult)
{
	StartConnected();
	Relay->Push(R"({"id":"slow","command":"model_info"})");
	ASSERT_TRUE(Until([this]() { return Gate->Running.load() == 1; }));

	const auto Began = std::chrono::steady_clock::now();
	Client().Stop();
	const double Took = std::chrono::duration<double>(std::chrono::steady_clock::now() - Began).count();
	EXPECT_LT(Took, FTeskuRelayClient::StopWaitSeconds + 3.0);
	EXPECT_EQ(Client().InFlightCount(), 1) << "the request is still in its command";
	EXPECT_EQ(Utf8(Client().GetStatus().Message), "Disconnected.");

	// A new connection meanwhile: the old request's result belongs to a channel that is gone.
	StartConnected();
	Gate->Open(EGate::Succeed);
	ASSERT_TRUE(Until([]() { return Client().InFlightCount() == 0; }));
	UE::Testing::PumpFor(0.3);
	EXPECT_EQ(Gate->Finished.load(), 1);
	EXPECT_EQ(Relay->ResultCount(), 0u);
}

TEST_F(FRelayTest, TheProcessEndsCleanlyWithRequestsInFlight)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// The child leaves a request thread behind on purpose; a thread-sanitizer build must not call that a failure.
	const char* Set = std::getenv("TSAN_OPTIONS");
	const std::optional<std::string> Previous = Set ? std::optional<std::string>(Set) : std::nullopt;
	const std::string TsanOptions = Previous.value_or("") + " report_thread_leaks=0";
	setenv("TSAN_OPTIONS", TsanOptions.c_str(), 1);
	EXPECT_EXIT(
		{
			StartConnected();
			Relay->Push(std::vector<std::string>{R"({"id":"slow","command":"model_info"})", R"({"id":"job","command":"import_assets","wait":true})"});
			Until([this]() { return Gate->Running.load() == 1 && !Gate->LastJobId.IsEmpty() && Client().InFlightCount() == 2; });
			// No stop: the statics go with the relay thread and both requests still running.
			std::exit(Client().InFlightCount() == 2 ? 0 : 3);
		},
		testing::ExitedWithCode(0), "");
	if (Previous) { setenv("TSAN_OPTIONS", Previous->c_str(), 1); }
	else { unsetenv("TSAN_OPTIONS"); }
}
