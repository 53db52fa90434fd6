// How every answer of the service becomes the client's result: kind, code, status and message,
// and how many times the fake service was asked.
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "Dom/JsonObject.h"
#include "HttpClientTestSupport.h"
#include "Storage/TeskuDiagnostics.h"
#include "TeskuTestHelpers.h"

namespace
{
	// Expected for a 401 with or without a body, and for a 403 whose code speaks of the key.
	const char* const InvalidKey = "Invalid API key. Update it in Editor Preferences > Plugins > Tesku.";

	struct FErrorCase
	{
		const char* Name;
		// Handed out in order, one to each request. The cases that fail to the end queue six
		// answers though only five requests are expected, so a sixth try would find an answer and
		// show up in the count.
		std::vector<FFakeResponse> Answers;
		bool bRetry;
		/** Expected result: bOk, else kind, code (as stored), status and message. */
		bool bOk;
		// This field and the three after it are compared only when bOk is false; successful cases
		// fill them with placeholders.
		ETeskuErrorKind Kind;
		const char* Code;
		int32 Status;
		// Null skips the comparison, as for the long 422 body, whose text has a test of its own
		// below.
		const char* Message;
		// The total number of requests, the first one included: 5 means one try and four retries.
		size_t Requests;
	};

	// Written as a table so that a new rule needs only a row. Rows do not depend on each other,
	// since the loop clears the service before each one.
	std::vector<FErrorCase> ErrorCases()
	{
		const FFakeResponse Retry429 = FFakeResponse::Error(429, "RATE_LIMITED", "Slow down");
		const FFakeResponse Plain503 = FFakeResponse::Error(503, "UNAVAILABLE", "Try later");
		// A 403 splits three ways: a key code gives Auth, another code gives Plan under the fixed
		// code PLAN_FEATURE_REQUIRED, and a body without a code gives Api. A 429 for quota or the
		// PBR cap ends after one request, while other 429 answers are tried up to five times even
		// with bRetry off. 500, 502, 503, 504 and cut answers are repeated only with bRetry on,
		// and 501 is not repeated at all.
		return {
			{"401 whatever its body", {FFakeResponse::Error(401, "ANYTHING", "nope")}, true, false, ETeskuErrorKind::Auth, "auth", 401, InvalidKey, 1},
			{"401 with an empty body", {FFakeResponse::Text(401, "")}, true, false, ETeskuErrorKind::Auth, "auth", 401, InvalidKey, 1},
			{"403 with a key code", {FFakeResponse::Error(403, "api_key_revoked", "revoked")}, true, false, ETeskuErrorKind::Auth, "auth", 403, InvalidKey, 1},
			{"403 UNAUTHORIZED", {FFakeResponse::Error(403, "UNAUTHORIZED", "")}, true, false, ETeskuErrorKind::Auth, "auth", 403, InvalidKey, 1},
			{"403 with a plan code and message", {FFakeResponse::Error(403, "PLAN_FEATURE_REQUIRED", "x")}, true, false, ETeskuErrorKind::Plan, "PLAN_FEATURE_REQUIRED", 403,
				"Your Tesku plan does not include this. Check your plan at https://www.tesku.example. (x)", 1},
			{"403 with another code and no message", {FFakeResponse::Error(403, "PRO_ONLY", "")}, true, false, ETeskuErrorKind::Plan, "PLAN_FEATURE_REQUIRED", 403,
				"Your Tesku plan does not include this. Check your plan at https://www.tesku.example. (PRO_ONLY)", 1},
			{"403 with an XML body", {FFakeResponse::Text(403, "<Error>expired</Error>", "application/xml")}, true, false, ETeskuErrorKind::Api, "", 403,
				"Request refused: HTTP 403 Forbidden.", 1},
			{"429 quota", {FFakeResponse::Error(429, "QUOTA_EXCEEDED", "Monthly limit")}, true, false, ETeskuErrorKind::Api, "QUOTA_EXCEEDED", 429,
				"Your Tesku account has reached a usage limit. (Monthly limit)", 1},
			{"429 quota, code only", {FFakeResponse::Error(429, "quota_exceeded", "")}, true, false, ETeskuErrorKind::Api, "quota_exceeded", 429,
				"Your Tesku account has reached a usage limit. (quota_exceeded)", 1},
			{"429 PBR cap", {FFakeResponse::Error(429, "PBR_FAILURE_CAP_EXCEEDED", "3 failures")}, true, false, ETeskuErrorKind::Api, "PBR_FAILURE_CAP_EXCEEDED", 429,
				"Tesku has paused new PBR runs on this account after several failed ones; check the input and try again later. (3 failures)", 1},
			{"429 every time", {Retry429, Retry429, Retry429, Retry429, Retry429, Retry429}, true, false, ETeskuErrorKind::Api, "RATE_LIMITED", 429,
				"Rate limited; exceeded retry attempts. (Slow down)", 5},
			{"429 without a body, retried even without retries", {FFakeResponse::Text(429, ""), FFakeResponse::Text(429, ""), FFakeResponse::Text(429, ""),
				FFakeResponse::Text(429, ""), FFakeResponse::Text(429, "")}, false, false, ETeskuErrorKind::Api, "", 429, "Rate limited; exceeded retry attempts.", 5},
			{"429 then success", {Retry429, Retry429, FFakeResponse::Json(200, "{\"v\":1}")}, false, true, ETeskuErrorKind::Api, "", 0, "", 3},
			{"404 with an error body", {FFakeResponse::Error(404, "ASSET_NOT_FOUND", "No such asset")}, true, false, ETeskuErrorKind::Api, "ASSET_NOT_FOUND", 404,
				"Request failed: HTTP 404\nNo such asset", 1},
			{"422 with a plain body", {FFakeResponse::Text(422, std::string(600, 'e'))}, true, false, ETeskuErrorKind::Api, "", 422, nullptr, 1},
			{"402 keeps the service's code", {FFakeResponse::Error(402, "INSUFFICIENT_CREDITS", "Top up")}, true, false, ETeskuErrorKind::Api, "INSUFFICIENT_CREDITS", 402,
				"Request failed: HTTP 402\nTop up", 1},
			{"501 is not retried", {FFakeResponse::Error(501, "", "Not here")}, true, false, ETeskuErrorKind::Api, "", 501, "Request failed: HTTP 501\nNot here", 1},
			{"503 with retries", {Plain503, Plain503, Plain503, Plain503, Plain503, Plain503}, true, false, ETeskuErrorKind::Api, "UNAVAILABLE", 503,
				"Request failed: HTTP 503\nTry later", 5},
			{"503 without retries", {Plain503, FFakeResponse::Json(200, "{}")}, false, false, ETeskuErrorKind::Api, "UNAVAILABLE", 503, "Request failed: HTTP 503\nTry later", 1},
			{"500, 502 and 504 then success", {FFakeResponse::Text(500, "a"), FFakeResponse::Text(502, "b"), FFakeResponse::Text(504, "c"), FFakeResponse::Json(200, "{}")},
				true, true, ETeskuErrorKind::Api, "", 0, "", 4},
			{"a cut answer is a transport failure, retried", {FFakeResponse::Json(200, "{\"a\":1}").ClosingAfter(3), FFakeResponse::Json(200, "{\"a\":2}")}, true, true,
				ETeskuErrorKind::Api, "", 0, "", 2},
			{"a cut answer without retries", {FFakeResponse::Json(200, "{\"a\":1}").ClosingAfter(3)}, false, false, ETeskuErrorKind::Network, "network", 0, nullptr, 1},
			{"2xx that is not JSON", {FFakeResponse::Text(200, "{nope", "application/json")}, true, false, ETeskuErrorKind::Json, "json", 0, "Malformed JSON response.", 1},
			{"3xx is not followed", {FFakeResponse::Text(302, "moved").WithHeader("Location", "https://elsewhere.example/")}, true, false, ETeskuErrorKind::Api, "", 302,
				"Request failed: HTTP 302\nmoved", 1},
		};
	}
}

TEST_F(FTeskuHttpTest, MapsEveryAnswerToItsError)
{
	const FClockDriver Clock(2.0);
	// The same results are expected with and without a key, so the mapping rests on the answer
	// alone. Even the text about an invalid key is the same.
	for (const bool bWithKey : {true, false})
	{
		const FTeskuHttpClient TheClient = Client(bWithKey ? TestKey : TEXT(""));
		for (const FErrorCase& Case : ErrorCases())
		{
			SCOPED_TRACE(std::string(Case.Name) + (bWithKey ? " (with key)" : " (without key)"));
			// Drops answers that the case before left unused, such as the sixth 429, which would
			// otherwise be given to this case.
			Service.ClearRoutes();
			// Sets the count back, so that Case.Requests is compared with this case alone.
			Service.ClearRequests();
			for (const FFakeResponse& Answer : Case.Answers) { Service.Enqueue(Answer); }
			FTeskuRequestOptions Options;
			Options.bRetry = Case.bRetry;
			// The call runs away from the game thread, and its result is handed back here. The
			// lambda holds references to locals, which is fine because they outlive the call.
			const auto Result = OffGameThread([&]() { return TheClient.JsonRequest(TEXT("GET"), TEXT("/thing"), nullptr, Options); });
			// Checked before the ASSERT below, so a wrong number of tries is reported even when
			// the outcome is wrong too.
			EXPECT_EQ(Service.Count(), Case.Requests);
			// Has to be fatal: the lines after it read the error, which is there only if the
			// request failed.
			ASSERT_EQ(Result.HasValue(), Case.bOk) << (Result.HasError() ? Utf8(Result.GetError().Message) : "");
			if (Case.bOk) { continue; }
			const FTeskuError& Error = Result.GetError();
			EXPECT_EQ(Error.Kind, Case.Kind);
			EXPECT_EQ(Utf8(Error.Code), Case.Code);
			EXPECT_EQ(Error.Status, Case.Status);
			if (Case.Message) { EXPECT_EQ(Utf8(Error.Message), Case.Message); }
		}
	}
}

TEST_F(FTeskuHttpTest, ShowsTheFirstCharactersOfABodyWithoutAnErrorMessage)
{
	// The change of letter marks the limit: 500 times e and then 100 times f, so a single f in the
	// message would show that more than 500 characters were kept.
	Service.Enqueue(FFakeResponse::Text(422, std::string(500, 'e') + std::string(100, 'f')));
	const FTeskuHttpClient TheClient = Client();
	const auto Result = OffGameThread([&]() { return TheClient.JsonRequest(TEXT("POST"), TEXT("/thing"), nullptr); });
	ASSERT_TRUE(Result.HasError());
	EXPECT_EQ(Utf8(Result.GetError().Message), "Request failed: HTTP 422\n" + std::string(500, 'e'));
}

TEST_F(FTeskuHttpTest, AnUnreachableServiceIsANetworkErrorNamingTheAddressWithoutItsQuery)
{
	const FClockDriver Clock(2.0);
	// The port is read while the service still runs. After the stop nothing answers there, so each
	// try fails as a transport error and not with an HTTP status.
	const uint16_t Port = Service.Port();
	Service.Stop();
	const FTeskuHttpClient Gone(TestKey, FString("http://127.0.0.1:" + std::to_string(Port) + "/api/public/v1"));
	const auto Result = OffGameThread([&]() { return Gone.JsonRequest(TEXT("GET"), TEXT("/thing?token=secret"), nullptr); });
	ASSERT_TRUE(Result.HasError());
	EXPECT_EQ(Result.GetError().Kind, ETeskuErrorKind::Network);
	// The message ends at /thing. The query may carry a token and must not reach a text that is
	// shown or logged.
	EXPECT_EQ(Utf8(Result.GetError().Message), "Could not reach http://127.0.0.1:" + std::to_string(Port) + "/api/public/v1/thing");
	// One Verbose line is expected for each retry: five tries give four lines, since the last
	// failure is returned and not retried.
	EXPECT_EQ(Log->Count(ELogVerbosity::Verbose, FName(TEXT("LogTesku"))), 4) << "four retries of the transport failure";
}

TEST_F(FTeskuHttpTest, ALongServiceTextIsCutAndMarkedBeforeItTravelsOn)
{
	const FClockDriver Clock(2.0);
	// Close to the most of an error body the client keeps.
	const std::string Long(900 * 1024, 'm');
	// Builds the expected text from the limit itself, so it follows a change of MaxTextChars. With
	// a limit of 2000, for example, it would be 2000 times m followed by "... [919600 characters
	// cut]".
	const std::string Cut = std::string(FTeskuDiagnostics::MaxTextChars, 'm') + "... [" + std::to_string(Long.size() - FTeskuDiagnostics::MaxTextChars) + " characters cut]";
	// The long text is put in each place it can travel through: the message, a code shown inside
	// the message because there is no other text, and the code field itself. In the second case
	// the stored code stays short, since a plan refusal uses the fixed one.
	const struct
	{
		const char* Name;
		FFakeResponse Answer;
		std::string Message;
		std::string Code;
	} Cases[] = {
		{"message", FFakeResponse::Error(422, "BAD_INPUT", Long), "Request failed: HTTP 422\n" + Cut, "BAD_INPUT"},
		{"code without a message", FFakeResponse::Error(403, Long, ""),
			"Your Tesku plan does not include this. Check your plan at https://www.tesku.example. (" + Cut + ")", "PLAN_FEATURE_REQUIRED"},
		{"code beside a message", FFakeResponse::Error(404, Long, "gone"), "Request failed: HTTP 404\ngone", Cut},
	};
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		Service.ClearRoutes();
		Service.Enqueue(Case.Answer);
		const auto Result = OffGameThread([&]() { return Client().JsonRequest(TEXT("GET"), TEXT("/thing"), nullptr); });
		ASSERT_TRUE(Result.HasError());
		const std::string Message = Utf8(Result.GetError().Message);
		const std::string Code = Utf8(Result.GetError().Code);
		// Compares with == inside EXPECT_TRUE because EXPECT_EQ would print both long texts on a
		// failure. The size and the first 120 characters are enough to see what went wrong.
		EXPECT_TRUE(Message == Case.Message) << Message.size() << " characters: " << Message.substr(0, 120);
		EXPECT_TRUE(Code == Case.Code) << Code.size() << " characters: " << Code.substr(0, 120);
	}
}
