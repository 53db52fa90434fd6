// Answers lost after the service took the request, on a connection kept from an earlier read:
// what the client sends with retries off goes out once and fails as a lost answer, while reads
// and requests it may retry are sent again.
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "Dom/JsonObject.h"
#include "HttpClientTestSupport.h"
#include "TeskuTestHelpers.h"

TEST_F(FTeskuHttpTest, WithRetriesOffOnlyAReadIsSentAgainAfterALostAnswer)
{
	Service.Route("*", "*", FFakeResponse::Json(200, "{\"id\":\"made\"}"));
	struct FCase
	{
		const TCHAR* Verb;
		bool bRetry;
		size_t Sent;
	};
	const FCase Cases[] = {
		{TEXT("POST"), false, 1},
		{TEXT("PUT"), false, 1},
		{TEXT("PATCH"), false, 1},
		{TEXT("DELETE"), false, 1},
		{TEXT("GET"), false, 2},
		{TEXT("POST"), true, 2},
		{TEXT("PUT"), true, 2},
	};
	const FTeskuHttpClient TheClient = Client();
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Utf8(FString::Printf(TEXT("%s, retries %s"), Case.Verb, Case.bRetry ? TEXT("on") : TEXT("off"))));
		Service.ClearRequests();
		// The read leaves its connection kept alive; the request would go on it.
		ASSERT_TRUE(OffGameThread([&]() { return TheClient.JsonRequest(TEXT("GET"), TEXT("/read"), nullptr); }).HasValue());
		Service.Enqueue("*", Api("/once"), FFakeResponse::Dropped());
		FTeskuRequestOptions Options;
		Options.bRetry = Case.bRetry;
		const bool bWithBody = FString(Case.Verb) != TEXT("GET") && FString(Case.Verb) != TEXT("DELETE");
		const TSharedPtr<FJsonObject> Body = bWithBody ? MakeShared<FJsonObject>() : TSharedPtr<FJsonObject>();
		const auto Answer = OffGameThread([&]() { return TheClient.JsonRequest(Case.Verb, TEXT("/once"), Body, Options); });

		EXPECT_EQ(Service.Count("*", Api("/once")), Case.Sent);
		if (Case.Sent == 2)
		{
			ASSERT_TRUE(Answer.HasValue()) << Utf8(Answer.GetError().Message);
			EXPECT_EQ(Utf8(Answer.GetValue()->GetStringField(TEXT("id"))), "made");
			continue;
		}
		ASSERT_TRUE(Answer.HasError());
		EXPECT_EQ(Answer.GetError().Kind, ETeskuErrorKind::Network);
		EXPECT_EQ(Answer.GetError().Status, 0);
		EXPECT_EQ(Utf8(Answer.GetError().Message).rfind("Could not reach ", 0), 0u) << Utf8(Answer.GetError().Message);
	}
}
