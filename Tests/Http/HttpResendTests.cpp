// A connection lost after the server took a request and before any answer: the transport sends
// again by itself only what may repeat (reads, and what the caller allows); everything else goes
// out once, on a connection of its own, and fails as a lost answer.
#include "CoreMinimal.h"

#include <memory>
#include <gtest/gtest.h>
#include "FakeService.h"
#include "HttpTestHelpers.h"
#include "TeskuTestHelpers.h"
#include "Testing/HttpTesting.h"

namespace
{
	class HttpResend : public testing::Test
	{
	protected:
		void TearDown() override { UE::Testing::SetSendOnceOnFreshConnection(true); }

		/** A fake of its own (so no connection to it is kept yet) that answers every request. */
		static std::unique_ptr<FFakeService> NewService()
		{
			auto Service = std::make_unique<FFakeService>();
			EXPECT_NE(Service->Start(), 0);
			Service->Route("*", "*", FFakeResponse::Text(200, "ok"));
			return Service;
		}

		/** A read the fake answers, which leaves its connection kept alive; that connection's id. */
		static int KeepAConnection(FFakeService& Service)
		{
			FRecordedRequest Read;
			Read.Request->SetURL(FString(Service.Url("/read")));
			EXPECT_TRUE(Read.Request->ProcessRequest());
			EXPECT_TRUE(Read.Wait());
			EXPECT_TRUE(Read.bConnected);
			const std::vector<FFakeRequest> Seen = Service.Requests("GET", "/read");
			return Seen.empty() ? 0 : Seen.back().ConnectionId;
		}

		/** Sends one request of the verb to /once (with the option when given) and waits for its end. */
		static void Send(FFakeService& Service, FRecordedRequest& Call, const TCHAR* Verb, const TCHAR* AllowResend)
		{
			Call.Request->SetVerb(Verb);
			Call.Request->SetURL(FString(Service.Url("/once")));
			if (FString(Verb) != TEXT("GET") && FString(Verb) != TEXT("DELETE")) { Call.Request->SetContentAsString(TEXT("{\"run\":1}")); }
			if (AllowResend) { Call.Request->SetOption(FName(HttpRequestOptions::AllowResend), AllowResend); }
			ASSERT_TRUE(Call.Request->ProcessRequest());
			ASSERT_TRUE(Call.Wait());
		}
	};
}

TEST_F(HttpResend, ALostAnswerIsSentAgainByTheTransportOnlyWhereARepeatChangesNothing)
{
	struct FCase
	{
		const TCHAR* Verb;
		const TCHAR* AllowResend;
		bool bKeptConnection;
		bool bSentAgain;
	};
	const FCase Cases[] = {
		{TEXT("GET"), nullptr, true, true},
		{TEXT("PUT"), nullptr, true, true},
		{TEXT("DELETE"), nullptr, true, true},
		{TEXT("POST"), TEXT("true"), true, true},
		{TEXT("POST"), nullptr, true, false},
		{TEXT("PATCH"), nullptr, true, false},
		{TEXT("PUT"), TEXT("false"), true, false},
		{TEXT("GET"), TEXT("false"), true, false},
		{TEXT("POST"), nullptr, false, false},
		{TEXT("POST"), TEXT("true"), false, false},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Utf8(FString::Printf(TEXT("%s, AllowResend %s, %s"), Case.Verb, Case.AllowResend ? Case.AllowResend : TEXT("unset"),
			Case.bKeptConnection ? TEXT("after a read") : TEXT("first request"))));
		const std::unique_ptr<FFakeService> Service = NewService();
		const int Kept = Case.bKeptConnection ? KeepAConnection(*Service) : 0;
		Service->Enqueue("*", "/once", FFakeResponse::Dropped());
		FRecordedRequest Call;
		Send(*Service, Call, Case.Verb, Case.AllowResend);

		const std::vector<FFakeRequest> Seen = Service->Requests("*", "/once");
		if (Case.bSentAgain)
		{
			// The library's own send again, on a new connection, answered there.
			ASSERT_EQ(Seen.size(), 2u);
			EXPECT_EQ(Seen[0].ConnectionId, Kept) << "the kept connection was reused first";
			EXPECT_NE(Seen[1].ConnectionId, Kept);
			EXPECT_TRUE(Call.bConnected);
			EXPECT_EQ(ContentOf(Call.Response), "ok");
			continue;
		}
		ASSERT_EQ(Seen.size(), 1u);
		if (Case.bKeptConnection) { EXPECT_NE(Seen[0].ConnectionId, Kept) << "a connection of its own"; }
		EXPECT_FALSE(Call.bConnected);
		EXPECT_EQ(Call.Request->GetStatus(), EHttpRequestStatus::Failed);
		EXPECT_EQ(Call.Request->GetFailureReason(), EHttpFailureReason::ConnectionError);
		EXPECT_FALSE(Call.Response.IsValid()) << "no answer at all";
	}
}

TEST_F(HttpResend, ARequestThatMustNotRepeatIsNeverSentAgainEvenOnAReusedConnection)
{
	// Where it would reuse the kept connection after all, the send again is refused.
	UE::Testing::SetSendOnceOnFreshConnection(false);
	const std::unique_ptr<FFakeService> Service = NewService();
	const int Kept = KeepAConnection(*Service);
	Service->Enqueue("*", "/once", FFakeResponse::Dropped());
	FRecordedRequest Call;
	Send(*Service, Call, TEXT("POST"), nullptr);
	const std::vector<FFakeRequest> Seen = Service->Requests("*", "/once");
	ASSERT_EQ(Seen.size(), 1u);
	EXPECT_EQ(Seen[0].ConnectionId, Kept);
	EXPECT_FALSE(Call.bConnected);
	EXPECT_EQ(Call.Request->GetFailureReason(), EHttpFailureReason::ConnectionError);

	// A redirect is the server's answer, not a lost one: it is followed.
	Service->Enqueue("POST", "/moved", FFakeResponse::Text(307, "").WithHeader("Location", Service->Url("/target")));
	FRecordedRequest Moved;
	Moved.Request->SetVerb(TEXT("POST"));
	Moved.Request->SetURL(FString(Service->Url("/moved")));
	Moved.Request->SetContentAsString(TEXT("{\"run\":2}"));
	Moved.Request->SetOption(FName(HttpRequestOptions::FollowRedirects), TEXT("true"));
	ASSERT_TRUE(Moved.Request->ProcessRequest());
	ASSERT_TRUE(Moved.Wait());
	EXPECT_TRUE(Moved.bConnected);
	EXPECT_EQ(ContentOf(Moved.Response), "ok");
	ASSERT_EQ(Service->Count("POST", "/target"), 1u);
	EXPECT_EQ(Service->Requests("POST", "/target")[0].Body, "{\"run\":2}");
}

TEST_F(HttpResend, AKeptConnectionTheServerClosedBetweenRequestsCostsNoRequest)
{
	// A server's idle time-out closes kept connections: what follows is sent once and answered.
	for (const TCHAR* Verb : {TEXT("POST"), TEXT("GET")})
	{
		SCOPED_TRACE(Utf8(Verb));
		const std::unique_ptr<FFakeService> Service = NewService();
		Service->Enqueue("GET", "/read", FFakeResponse::Text(200, "ok").ThenClosingQuietly());
		KeepAConnection(*Service);
		FRecordedRequest Call;
		Send(*Service, Call, Verb, nullptr);
		EXPECT_TRUE(Call.bConnected);
		EXPECT_EQ(ContentOf(Call.Response), "ok");
		EXPECT_EQ(Service->Count("*", "/once"), 1u);
	}
}
