// The client against a service that misbehaves: answers over their cap, a service that never
// answers, and transport failures told apart by what happened.
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "Dom/JsonObject.h"
#include "HttpClientTestSupport.h"
#include "TeskuTestHelpers.h"

namespace
{
	std::string JsonOfSize(size_t Bytes)
	{
		std::string Body = "{\"pad\":\"";
		Body.append(Bytes > 10 ? Bytes - 10 : 0, 'p');
		Body += "\"}";
		return Body;
	}
}

TEST_F(FTeskuHttpTest, AnAnswerOverItsCapIsRefusedOnceAndNotAskedForAgain)
{
	const struct
	{
		const char* Name;
		int64 Cap;
		size_t Bytes;
		const char* Size;
	} Cases[] = {
		{"the caller's cap", 256 * 1024, 300 * 1024, "262144 bytes"},
		{"the cap of JSON answers", 0, (size_t)FTeskuHttpClient::MaxJsonBodyBytes + 1, "16 MiB"},
	};
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		Service.ClearRequests();
		Service.Route("GET", Api("/big"), FFakeResponse::SharedBytes(std::make_shared<const std::string>(JsonOfSize(Case.Bytes)), "application/json"));
		FTeskuRequestOptions Options;
		Options.MaxBodyBytes = Case.Cap;
		const auto Result = OffGameThread([&]() { return Client().JsonRequest(TEXT("GET"), TEXT("/big"), nullptr, Options); });
		ASSERT_TRUE(Result.HasError());
		EXPECT_EQ(Utf8(Result.GetError().Code), "too_large");
		EXPECT_NE(Utf8(Result.GetError().Message).find(std::string("is larger than ") + Case.Size), std::string::npos) << Utf8(Result.GetError().Message);
		EXPECT_EQ(Service.Count(), 1u) << "an answer refused for its size is not asked for again";
	}
	// Within the cap it is read as usual.
	Service.Route("GET", Api("/small"), FFakeResponse::Json(200, JsonOfSize(1000)));
	FTeskuRequestOptions Options;
	Options.MaxBodyBytes = 256 * 1024;
	EXPECT_TRUE(OffGameThread([&]() { return Client().JsonRequest(TEXT("GET"), TEXT("/small"), nullptr, Options); }).HasValue());
}

TEST_F(FTeskuHttpTest, AServiceThatNeverAnswersEndsWithinTheCallsBoundAsATimeOut)
{
	Service.Route("GET", Api("/stalled"), FFakeResponse::Stalled());
	FTeskuRequestOptions Options;
	Options.TimeoutSeconds = 0.3f;
	Options.DeadlineSeconds = 2.0;
	// Two attempts of 0.3 s and the pause of 1.5 s between them fill the bound of 2 s; the clock
	// runs fast so the pause is not waited for.
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Result = MakeError(FTeskuError());
	{
		FClockDriver Clock;
		Result = OffGameThread([&]() { return Client().JsonRequest(TEXT("GET"), TEXT("/stalled"), nullptr, Options); });
	}
	Service.ReleaseStalled();
	ASSERT_TRUE(Result.HasError());
	EXPECT_NE(Utf8(Result.GetError().Message).find("did not answer within 0.3 s. Gave up after 2 attempt(s) within 2 s."), std::string::npos)
		<< Utf8(Result.GetError().Message);
	EXPECT_EQ(Service.Count(), 2u);
}

TEST_F(FTeskuHttpTest, AServiceThatGoesSilentEndsTheAttemptAtTheActivityTimeOut)
{
	// A silent service costs an attempt its activity time-out, not its whole time-out.
	EXPECT_EQ(FTeskuRequestOptions().ActivityTimeoutSeconds, 30.0f);
	Service.Route("GET", Api("/silent"), FFakeResponse::Stalled());
	FTeskuRequestOptions Options;
	Options.TimeoutSeconds = 120.0f;
	Options.ActivityTimeoutSeconds = 1.0f;
	Options.bRetry = false;
	const auto Result = OffGameThread([&]() { return Client().JsonRequest(TEXT("GET"), TEXT("/silent"), nullptr, Options); });
	Service.ReleaseStalled();
	ASSERT_TRUE(Result.HasError());
	EXPECT_EQ(Result.GetError().Kind, ETeskuErrorKind::Network);
	EXPECT_NE(Utf8(Result.GetError().Message).find("sent nothing for 1 s."), std::string::npos) << Utf8(Result.GetError().Message);
	EXPECT_EQ(Service.Count(), 1u);
}

TEST_F(FTeskuHttpTest, AResetAndAnUnreachableServiceAreToldApart)
{
	FTeskuRequestOptions Options;
	Options.bRetry = false;
	Service.Route("GET", Api("/cut"), FFakeResponse::Json(200, JsonOfSize(5000)).ClosingAfter(100));
	const auto Cut = OffGameThread([&]() { return Client().JsonRequest(TEXT("GET"), TEXT("/cut"), nullptr, Options); });
	ASSERT_TRUE(Cut.HasError());
	EXPECT_NE(Utf8(Cut.GetError().Message).find("was closed before the answer was complete"), std::string::npos) << Utf8(Cut.GetError().Message);

	// A service that is not there at all keeps "Could not reach" (HttpClientErrorTests); every
	// transport failure keeps the one wire code "network".
	EXPECT_EQ(Utf8(Cut.GetError().EnvelopeCode()), "network");
}
