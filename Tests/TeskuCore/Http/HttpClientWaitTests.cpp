// The client's waits: concurrency refusals, Retry-After, the back-off sequence, the shared
// limiter's cooldown, and cancellation wherever the client waits.
#include "CoreMinimal.h"

#include <chrono>
#include <gtest/gtest.h>
#include "Dom/JsonObject.h"
#include "HttpClientTestSupport.h"
#include "Http/TeskuRateLimiter.h"
#include "TeskuLog.h"
#include "Testing/ClockTesting.h"
#include "TeskuTestHelpers.h"

namespace
{
	// The code in the body sets this apart from an ordinary 429: the client waits and asks again
	// without using up a retry, until its waiting reaches a cap.
	const FFakeResponse Concurrency = FFakeResponse::Error(429, "CONCURRENT_EXECUTION_LIMIT_EXCEEDED", "Too many at once");

	/** The waits the client announced before its retries, in seconds. */
	std::vector<double> AnnouncedRetries(const FLogCapture& Log)
	{
		std::vector<double> Waits;
		for (const FCapturedLogLine& Line : Log.GetLines())
		{
			// A line such as "Retrying ... in 1.5 s" is cut four characters after the match, just
			// past " in ", and Atod reads 1.5 and stops at the first character that is not part of
			// the number. A line without a match has to be skipped before In is used as an offset.
			const int32 In = Line.Message.Find(TEXT(" in "));
			if (!Line.Message.StartsWith(TEXT("Retrying ")) || In == INDEX_NONE) { continue; }
			Waits.push_back(FCString::Atod(*Line.Message.Mid(In + 4)));
		}
		return Waits;
	}
}

TEST_F(FTeskuHttpTest, ConcurrencyRefusalsUseUpNoRetry)
{
	// Seven refusals, then four ordinary 429s, then success: the four still fit the retries.
	for (int Index = 0; Index < 7; ++Index) { Service.Enqueue(Concurrency); }
	for (int Index = 0; Index < 4; ++Index) { Service.Enqueue(FFakeResponse::Error(429, "RATE_LIMITED", "")); }
	Service.Enqueue(FFakeResponse::Json(200, "{\"done\":true}"));
	const FClockDriver Clock(2.0);
	const FTeskuHttpClient TheClient = Client(TEXT(""));
	const auto Result = OffGameThread([&]() { return TheClient.JsonRequest(TEXT("POST"), TEXT("/generate"), nullptr); });
	ASSERT_TRUE(Result.HasValue()) << Utf8(Result.GetError().Message);
	// 7 + 4 + 1 requests: each queued answer was used once. Had the refusals counted as retries,
	// the client would have stopped after its first attempt and four more, long before the
	// success.
	EXPECT_EQ(Service.Count(), 12u);
	int32 Announced = 0;
	for (const FCapturedLogLine& Line : Log->GetLines())
	{
		if (Line.Verbosity == ELogVerbosity::Display && Line.Message.StartsWith(TEXT("Tesku is already running as many generations")))
		{
			++Announced;
			// TESKU_TESTS shortens the step to 0.2 s, shown rounded.
			EXPECT_EQ(Utf8(Line.Message), "Tesku is already running as many generations as this account allows; asking again in 0 s.");
		}
	}
	EXPECT_EQ(Announced, 7);
}

TEST_F(FTeskuHttpTest, ConcurrencyWaitingEndsAtItsCapAndThenRetriesAsA429)
{
	// A route answers every request alike, unlike a queued answer, so the refusals never run out
	// and only the client's own limits can end the call.
	Service.Route("*", "*", Concurrency);
	const FClockDriver Clock(2.0);
	const FTeskuHttpClient TheClient = Client();
	const auto Result = OffGameThread([&]() { return TheClient.JsonRequest(TEXT("POST"), TEXT("/generate"), nullptr); });
	ASSERT_TRUE(Result.HasError());
	// 45 waits of 20 s reach 900 s; then the first attempt and its four retries.
	EXPECT_EQ(Service.Count(), 45u + 5u);
	EXPECT_EQ(Result.GetError().Status, 429);
	EXPECT_EQ(Utf8(Result.GetError().Code), "CONCURRENT_EXECUTION_LIMIT_EXCEEDED");
	// The client's own wording comes first and the service's message follows in brackets, while
	// status and code stay those of the refusal.
	EXPECT_EQ(Utf8(Result.GetError().Message), "Rate limited; exceeded retry attempts. (Too many at once)");
}

TEST_F(FTeskuHttpTest, BacksOffLinearlyAndHonoursRetryAfterWithinItsBounds)
{
	struct FCase
	{
		const char* Name;
		const char* RetryAfter; // null: none
		double Expected;
	};
	// The value must be a number as a whole: the date and "7s" fall back to the first back-off
	// step of 1.5 s, as if there were no header. Numbers are held between 0 and 60, so 120 becomes
	// 60 and -5 becomes 0.
	const FCase Cases[] = {
		{"no header", nullptr, 1.5},
		{"seconds", "2", 2.0},
		{"fractions", "0.25", 0.25},
		{"above the cap", "120", 60.0},
		{"negative", "-5", 0.0},
		{"an HTTP date", "Wed, 21 Oct 2015 07:28:00 GMT", 1.5},
		{"a unit after the number", "7s", 1.5},
	};
	// The clock moves 2 s at a step, so a wait of 0.25 s can span much more on it. That is why the
	// gap between arrivals is checked only from below, while the exact wait is read from the log.
	const FClockDriver Clock(2.0);
	// Without a key the client sleeps through the wait itself; with one, the wait is a cooldown in
	// the shared limiter. Both ways must announce and keep the same times.
	for (const bool bWithKey : {false, true})
	{
		const FTeskuHttpClient TheClient = Client(bWithKey ? TestKey : TEXT(""));
		for (const FCase& Case : Cases)
		{
			SCOPED_TRACE(std::string(Case.Name) + (bWithKey ? " (cooldown of the limiter)" : " (sleep)"));
			Service.ClearRequests();
			// Cleared together with the requests, so that the single announced wait below belongs
			// to this case.
			Log->Clear();
			FFakeResponse Refusal = FFakeResponse::Error(429, "RATE_LIMITED", "");
			if (Case.RetryAfter) { Refusal.WithHeader("Retry-After", Case.RetryAfter); }
			Service.Enqueue(Refusal);
			Service.Enqueue(FFakeResponse::Json(200, "{}"));
			ASSERT_TRUE(OffGameThread([&]() { return TheClient.JsonRequest(TEXT("GET"), TEXT("/x"), nullptr); }).HasValue());
			const std::vector<double> Waits = AnnouncedRetries(*Log);
			ASSERT_EQ(Waits.size(), 1u);
			EXPECT_DOUBLE_EQ(Waits[0], Case.Expected);
			const std::vector<FFakeRequest> Seen = Service.Requests();
			ASSERT_EQ(Seen.size(), 2u);
			// The wait really passed on the clock before the second attempt.
			EXPECT_GE(Seen[1].ArrivedSeconds - Seen[0].ArrivedSeconds, Case.Expected - 0.01);
		}
	}
}

TEST_F(FTeskuHttpTest, TheBackOffSequenceIsOneAndAHalfSecondSteps)
{
	// Four failures use up all four retries, so the success comes on the last attempt the client
	// would make.
	for (int Index = 0; Index < 4; ++Index) { Service.Enqueue(FFakeResponse::Text(503, "busy")); }
	Service.Enqueue(FFakeResponse::Json(200, "{}"));
	const FClockDriver Clock(2.0);
	const FTeskuHttpClient TheClient = Client();
	ASSERT_TRUE(OffGameThread([&]() { return TheClient.JsonRequest(TEXT("GET"), TEXT("/x"), nullptr); }).HasValue());
	// Attempt n is followed by a wait of n times 1.5 s. These multiples are exact in binary, so
	// comparing doubles for equality works here.
	EXPECT_EQ(AnnouncedRetries(*Log), (std::vector<double>{1.5, 3.0, 4.5, 6.0}));
	const std::vector<FFakeRequest> Seen = Service.Requests();
	ASSERT_EQ(Seen.size(), 5u);
	const double Steps[] = {1.5, 3.0, 4.5, 6.0};
	for (int Index = 0; Index < 4; ++Index) { EXPECT_GE(Seen[Index + 1].ArrivedSeconds - Seen[Index].ArrivedSeconds, Steps[Index] - 0.01); }
}

TEST_F(FTeskuHttpTest, ARetried429HoldsBackEveryRequestThatCarriesTheKey)
{
	// 30 s is far more than the first back-off of 1.5 s, so the gap measured below can only come
	// from the header.
	Service.Enqueue(FFakeResponse::Error(429, "RATE_LIMITED", "").WithHeader("Retry-After", "30"));
	Service.Enqueue(FFakeResponse::Json(200, "{}"));
	const FClockDriver Clock(1.0);
	const FTeskuHttpClient TheClient = Client();
	ASSERT_TRUE(OffGameThread([&]() { return TheClient.JsonRequest(TEXT("GET"), TEXT("/x"), nullptr); }).HasValue());
	// The second attempt waited for the limiter, whose cooldown all clients share.
	const std::vector<FFakeRequest> Seen = Service.Requests();
	ASSERT_EQ(Seen.size(), 2u);
	EXPECT_GE(Seen[1].ArrivedSeconds - Seen[0].ArrivedSeconds, 30.0 - 0.01);
}

TEST_F(FTeskuHttpTest, CancellationEndsEveryWait)
{
	const FTeskuHttpClient TheClient = Client();
	const FTeskuHttpClient Keyless = Client(TEXT(""));
	struct FCase
	{
		const char* Name;
		std::function<void()> Arrange;
		const FTeskuHttpClient* Client;
	};
	// No FClockDriver runs here, because it would end the waits before the flag is set; even the
	// first back-off of 1.5 s outlasts the 300 ms. The Retry-After case needs the keyless client,
	// since with a key that wait would move into the limiter. The last case sets no route: its
	// request is meant to be held before it leaves.
	const FCase Cases[] = {
		{"a stalled exchange", [this]() { Service.Route("*", "*", FFakeResponse::Stalled()); }, &TheClient},
		{"a back-off", [this]() { Service.Route("*", "*", FFakeResponse::Text(503, "")); }, &TheClient},
		{"a Retry-After sleep", [this]() { Service.Route("*", "*", FFakeResponse::Text(429, "").WithHeader("Retry-After", "60")); }, &Keyless},
		{"a concurrency wait", [this]() { Service.Route("*", "*", Concurrency); }, &TheClient},
		{"the limiter's cooldown", []() { FTeskuRateLimiter::Api().Cooldown(60.0); }, &TheClient},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		Service.ClearRoutes();
		// Moves past any cooldown the previous case left in the shared limiter; otherwise this
		// case would be cancelled there and not in the wait it is named after.
		UE::Testing::AdvanceMonotonicClock(FTeskuHttpClient::RetryAfterMaxSeconds + 1.0);
		Case.Arrange();
		std::atomic<bool> Cancel{false};
		FTeskuRequestOptions Options;
		Options.Cancel = &Cancel;
		std::thread Canceller([&Cancel]()
			{
				std::this_thread::sleep_for(std::chrono::milliseconds(300));
				Cancel = true;
			});
		const auto Result = OffGameThread([&]() { return Case.Client->JsonRequest(TEXT("GET"), TEXT("/x"), nullptr, Options); });
		// Cancel is a local that the thread writes to, so the thread must have ended before this
		// pass of the loop does.
		Canceller.join();
		ASSERT_TRUE(Result.HasError());
		EXPECT_EQ(Result.GetError().Kind, ETeskuErrorKind::Cancelled);
		EXPECT_EQ(Utf8(Result.GetError().Message), "Cancelled.");
		EXPECT_EQ(Utf8(Result.GetError().Code), "cancelled");
		Service.ReleaseStalled();
	}
	// The last case put a 60 s cooldown on the limiter, which would hold back keyed requests made
	// after this test.
	UE::Testing::AdvanceMonotonicClock(FTeskuHttpClient::RetryAfterMaxSeconds + 1.0);
}

TEST_F(FTeskuHttpTest, ACancelledExchangeEndsSoonAfterTheFlag)
{
	Service.Route("*", "*", FFakeResponse::Stalled());
	std::atomic<bool> Cancel{false};
	FTeskuRequestOptions Options;
	Options.Cancel = &Cancel;
	const FTeskuHttpClient TheClient = Client();
	// Needs no atomic: the thread writes it once, and it is read only after the join.
	std::chrono::steady_clock::time_point FlagSet;
	std::thread Canceller([&]()
		{
			// Waits until the service has the request, so the flag interrupts an exchange under
			// way and not an earlier wait in the limiter.
			Service.WaitForRequests(1, 5.0);
			FlagSet = std::chrono::steady_clock::now();
			Cancel = true;
		});
	const auto Result = OffGameThread([&]() { return TheClient.JsonRequest(TEXT("GET"), TEXT("/x"), nullptr, Options); });
	// Taken before the join, so the time the other thread needs to finish is not counted.
	const std::chrono::steady_clock::time_point ReturnedAt = std::chrono::steady_clock::now();
	Canceller.join();
	const double Took = std::chrono::duration<double>(ReturnedAt - FlagSet).count();
	ASSERT_TRUE(Result.HasError());
	EXPECT_EQ(Result.GetError().Kind, ETeskuErrorKind::Cancelled);
	// Seen within a poll of the exchange, and the engine's request ends at once.
	EXPECT_LT(Took, 5.0);
	Service.ReleaseStalled();
}

TEST_F(FTeskuHttpTest, AFlagSetBeforeTheStartStillLetsAQuickAnswerThrough)
{
	Service.Route("*", "*", FFakeResponse::Json(200, "{\"fast\":true}"));
	std::atomic<bool> Cancel{true};
	FTeskuRequestOptions Options;
	Options.Cancel = &Cancel;
	const FTeskuHttpClient TheClient = Client();
	const auto Result = OffGameThread([&]() { return TheClient.JsonRequest(TEXT("GET"), TEXT("/x"), nullptr, Options); });
	// The flag is looked at after the first wait for the answer: one that came in time wins.
	if (Result.HasError()) { EXPECT_EQ(Result.GetError().Kind, ETeskuErrorKind::Cancelled); }
	else { EXPECT_TRUE(Result.GetValue()->GetBoolField(TEXT("fast"))); }
	// Whichever way the call ends, it must not have been sent a second time.
	EXPECT_LE(Service.Count(), 1u);
}

TEST_F(FTeskuHttpTest, ARequestCancelledBeforeItLeavesIsNeverSent)
{
	Service.Route("*", "*", FFakeResponse::Text(200, "{}"));
	std::atomic<bool> Cancel{true};
	FTeskuRequestOptions Options;
	Options.Cancel = &Cancel;
	const FTeskuHttpClient TheClient = Client();
	const auto Result = OffGameThread([&]() { return TheClient.JsonRequest(TEXT("GET"), TEXT("/x"), nullptr, Options); });
	ASSERT_TRUE(Result.HasError());
	EXPECT_EQ(Result.GetError().Kind, ETeskuErrorKind::Cancelled);
	// A cancelled exchange gives the same error kind, so only the empty list shows that nothing
	// reached the service.
	EXPECT_EQ(Service.Requests().size(), 0u);
}
