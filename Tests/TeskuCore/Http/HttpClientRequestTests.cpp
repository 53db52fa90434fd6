// The shape of the client's requests (verbs, addresses, headers, bodies), where the key goes,
// and how answers are read.
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "Dom/JsonObject.h"
#include "HttpClientTestSupport.h"
#include "Http/TeskuRateLimiter.h"
#include "Serialization/JsonSerializer.h"
#include "TeskuTestHelpers.h"
#include "TeskuVersion.h"

namespace
{
	// Object must be set, since ToSharedRef asserts on a null pointer. The condensed policy puts
	// in no line breaks or indentation, so the text can be compared byte for byte with a body the
	// service received.
	std::string Condensed(const TSharedPtr<FJsonObject>& Object)
	{
		FString Text;
		FJsonSerializer::Serialize(Object.ToSharedRef(), TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text));
		return Utf8(Text);
	}
}

TEST(FTeskuHttpClientUnits, JoinsPathsToTheApiRoot)
{
	// The three trailing slashes test the trimming of the root: a path is then joined with exactly
	// one slash, whether or not it brings its own. An address that already has an http or https
	// scheme, in upper or lower case, comes back unchanged, and an empty path gives the root
	// followed by a slash.
	const FTeskuHttpClient Client(TEXT("k"), TEXT("https://api.tesku.example/api/public/v1///"));
	EXPECT_EQ(Utf8(Client.BaseUrl()), "https://api.tesku.example/api/public/v1");
	EXPECT_EQ(Utf8(Client.Url(TEXT("/assets"))), "https://api.tesku.example/api/public/v1/assets");
	EXPECT_EQ(Utf8(Client.Url(TEXT("assets?limit=1"))), "https://api.tesku.example/api/public/v1/assets?limit=1");
	EXPECT_EQ(Utf8(Client.Url(TEXT("https://cdn.example/x.usdz?sig=1"))), "https://cdn.example/x.usdz?sig=1");
	EXPECT_EQ(Utf8(Client.Url(TEXT("HTTP://Other.example/y"))), "HTTP://Other.example/y");
	EXPECT_EQ(Utf8(Client.Url(TEXT(""))), "https://api.tesku.example/api/public/v1/");
	EXPECT_TRUE(Client.HasApiKey());
	EXPECT_FALSE(FTeskuHttpClient(TEXT(""), TEXT("https://a.example")).HasApiKey());
}

// The key goes out only when scheme, host and port all match the root's; the path plays no part.
// The check needs no service, because SendsKeyTo decides from the two addresses alone.
TEST(FTeskuHttpClientUnits, SendsTheKeyOnlyToTheApiRootsOwnOrigin)
{
	struct FCase
	{
		const TCHAR* Root;
		const TCHAR* Url;
		bool bKey;
	};
	const FCase Cases[] = {
		{TEXT("https://api.tesku.example/api/public/v1"), TEXT("https://api.tesku.example/api/public/v1/assets"), true},
		{TEXT("https://api.tesku.example/api/public/v1"), TEXT("HTTPS://API.TESKU.EXAMPLE:443/other/path"), true},
		{TEXT("https://api.tesku.example/api/public/v1"), TEXT("https://cdn.tesku.example/x.usdz"), false},
		{TEXT("https://api.tesku.example/api/public/v1"), TEXT("https://api.tesku.example:8443/x"), false},
		{TEXT("https://api.tesku.example/api/public/v1"), TEXT("http://api.tesku.example/x"), false},
		{TEXT("https://api.tesku.example/api/public/v1"), TEXT("https://api.tesku.example@evil.example/x"), false},
		{TEXT("https://api.tesku.example/api/public/v1"), TEXT("https://api.tesku.example.evil.example/x"), false},
		{TEXT("https://api.tesku.example/api/public/v1"), TEXT("https://evil.example\\@api.tesku.example/x"), false},
		{TEXT("https://api.tesku.example/api/public/v1"), TEXT("https://evil.example/?https://api.tesku.example/"), false},
		{TEXT("http://127.0.0.1:9000/api/public/v1"), TEXT("http://127.0.0.1:9000/api/public/v1/x"), true},
		{TEXT("http://127.0.0.1:9000/api/public/v1"), TEXT("http://127.0.0.1:9001/x"), false},
		{TEXT("http://127.0.0.1:9000/api/public/v1"), TEXT("http://localhost:9000/x"), false},
		{TEXT("http://localhost:9000/api/public/v1"), TEXT("http://localhost:9000/x"), true},
		// Plain http to another computer would carry the key in clear.
		{TEXT("http://api.tesku.example/api/public/v1"), TEXT("http://api.tesku.example/api/public/v1/x"), false},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(FTeskuHttpClient(TEXT("k"), Case.Root).SendsKeyTo(Case.Url), Case.bKey) << Utf8(Case.Root) << " -> " << Utf8(Case.Url);
		// This holds for the rows marked true as well: a matching origin is not enough when the
		// key is empty.
		EXPECT_FALSE(FTeskuHttpClient(TEXT(""), Case.Root).SendsKeyTo(Case.Url)) << "no key, nothing to send";
	}
}

TEST(FTeskuHttpClientUnits, ParsesAnswersAsOneObject)
{
	// Whitespace alone is a success with an empty object, not an error or a null pointer, so a
	// caller can look up fields without a special case for answers that have no content.
	const auto Blank = FTeskuHttpClient::ParseJsonObject(TEXT("  \n "));
	ASSERT_TRUE(Blank.HasValue());
	EXPECT_EQ(Blank.GetValue()->Values.Num(), 0);

	const auto Object = FTeskuHttpClient::ParseJsonObject(TEXT("{\"a\":5}"));
	ASSERT_TRUE(Object.HasValue());
	EXPECT_EQ(Object.GetValue()->GetNumberField(TEXT("a")), 5.0);

	struct FCase
	{
		const TCHAR* Text;
		const char* Message;
	};
	// Valid JSON of another type and text that does not parse get different messages. "{}
	// trailing" begins with a complete object and still fails, so the parser has to account for
	// the whole text and not stop at the first closing brace.
	const FCase Failures[] = {
		{TEXT("[1,2]"), "Unexpected non-object JSON response."},
		{TEXT("\"text\""), "Unexpected non-object JSON response."},
		{TEXT("{nope"), "Malformed JSON response."},
		{TEXT("{} trailing"), "Malformed JSON response."},
		{TEXT("<html>"), "Malformed JSON response."},
	};
	for (const FCase& Case : Failures)
	{
		const auto Result = FTeskuHttpClient::ParseJsonObject(Case.Text);
		ASSERT_TRUE(Result.HasError()) << Utf8(Case.Text);
		EXPECT_EQ(Result.GetError().Kind, ETeskuErrorKind::Json);
		EXPECT_EQ(Utf8(Result.GetError().Code), "json");
		// The parser is given only text, so there is no HTTP status to report and the field stays
		// 0.
		EXPECT_EQ(Result.GetError().Status, 0);
		EXPECT_EQ(Utf8(Result.GetError().Message), Case.Message) << Utf8(Case.Text);
	}
}

TEST(FTeskuHttpClientUnits, ReadsOnlyTheErrorObjectOfAnErrorBody)
{
	struct FCase
	{
		const TCHAR* Body;
		const char* Code;
		const char* Message;
	};
	// Code and message count only as strings inside a top-level "error" object. The number 7 and
	// the value true are dropped rather than converted, the same fields at the top level are
	// ignored, and an array around the object hides it. A missing message leaves the code usable
	// on its own.
	const FCase Cases[] = {
		{TEXT("{\"error\":{\"code\":\"X\",\"message\":\"Boom\"}}"), "X", "Boom"},
		{TEXT("{\"error\":{\"code\":\"ONLY_CODE\"}}"), "ONLY_CODE", ""},
		{TEXT("{\"error\":{\"code\":7,\"message\":true}}"), "", ""},
		{TEXT("{\"code\":\"TOP\",\"message\":\"level\"}"), "", ""},
		{TEXT("{\"error\":\"flat\"}"), "", ""},
		{TEXT("[{\"error\":{\"code\":\"X\"}}]"), "", ""},
		{TEXT("<Error>xml</Error>"), "", ""},
		{TEXT(""), "", ""},
	};
	for (const FCase& Case : Cases)
	{
		// Both outputs start with a leftover value, so a path through ErrorBody that returned
		// without writing them would show up as "stale" where the table expects an empty text.
		FString Code = TEXT("stale");
		FString Message = TEXT("stale");
		FTeskuHttpClient::ErrorBody(Case.Body, Code, Message);
		EXPECT_EQ(Utf8(Code), Case.Code) << Utf8(Case.Body);
		EXPECT_EQ(Utf8(Message), Case.Message) << Utf8(Case.Body);
	}
}

TEST_F(FTeskuHttpTest, JsonRequestsCarryVerbHeadersAndACondensedBody)
{
	Service.Route("*", Api("/things"), FFakeResponse::Json(200, "{\"ok\":true,\"n\":3}"));
	const TSharedPtr<FJsonObject> Body = MakeShared<FJsonObject>();
	// The accented letter and the quotes make the body depend on UTF-8 encoding and JSON escaping,
	// which plain ASCII would not exercise.
	Body->SetStringField(TEXT("name"), TEXT("caf\u00e9 \"quoted\""));
	Body->SetNumberField(TEXT("count"), 2);
	const TSharedPtr<FJsonObject> Nested = MakeShared<FJsonObject>();
	Nested->SetBoolField(TEXT("deep"), true);
	Body->SetObjectField(TEXT("nested"), Nested);

	struct FCase
	{
		const TCHAR* Verb;
		TSharedPtr<FJsonObject> Body;
		std::string ExpectedBody;
	};
	const FCase Cases[] = {
		{TEXT("POST"), Body, Condensed(Body)},
		{TEXT("PATCH"), Body, Condensed(Body)},
		{TEXT("GET"), nullptr, ""},
		{TEXT("DELETE"), nullptr, ""},
	};
	const FTeskuHttpClient TheClient = Client();
	for (const FCase& Case : Cases)
	{
		// Without this, Seen would also hold the requests of earlier verbs, and both the count of
		// 1 and index 0 would be wrong from the second case on.
		Service.ClearRequests();
		const auto Result = OffGameThread([&]() { return TheClient.JsonRequest(Case.Verb, TEXT("things"), Case.Body); });
		ASSERT_TRUE(Result.HasValue()) << Utf8(Result.GetError().Message);
		EXPECT_TRUE(Result.GetValue()->GetBoolField(TEXT("ok")));
		const std::vector<FFakeRequest> Seen = Service.Requests();
		ASSERT_EQ(Seen.size(), 1u);
		EXPECT_EQ(Seen[0].Verb, Utf8(Case.Verb));
		EXPECT_EQ(Seen[0].Path, Api("/things"));
		EXPECT_EQ(Seen[0].Body, Case.ExpectedBody);
		// Expected for GET and DELETE too, although they send an empty body: the JSON headers do
		// not depend on there being one.
		EXPECT_EQ(Seen[0].Header("Content-Type"), "application/json");
		EXPECT_EQ(Seen[0].Header("Accept"), "application/json");
		EXPECT_EQ(Seen[0].Header("Authorization"), "Bearer " + Utf8(TestKey));
		EXPECT_EQ(Seen[0].Header("User-Agent"), Utf8(FTeskuVersion::UserAgent()));
		EXPECT_EQ(Seen[0].Body.find('\n'), std::string::npos);
	}
	// The loop compares bodies with what Condensed yields, so this literal pins Condensed itself:
	// the accented letter becomes the two bytes C3 A9, quotes are escaped, fields keep the order
	// they were added in, and 2 is written without decimals.
	EXPECT_EQ(Condensed(Body), "{\"name\":\"caf\xC3\xA9 \\\"quoted\\\"\",\"count\":2,\"nested\":{\"deep\":true}}");
}

TEST_F(FTeskuHttpTest, QueryStringsPassThroughTheJoin)
{
	Service.Route("GET", Api("/assets"), FFakeResponse::Json(200, "{}"));
	const FTeskuHttpClient TheClient = Client();
	ASSERT_TRUE(OffGameThread([&]() { return TheClient.JsonRequest(TEXT("GET"), TEXT("assets?limit=1&q=a%20b"), nullptr); }).HasValue());
	// Target is the address as it was sent. The %20 must arrive untouched, because escaping it a
	// second time would turn it into %2520; QueryParam below then decodes it to a space.
	EXPECT_EQ(Service.Requests().at(0).Target, Api("/assets?limit=1&q=a%20b"));
	EXPECT_EQ(Service.Requests().at(0).QueryParam("q"), "a b");
}

TEST_F(FTeskuHttpTest, BlankAndNonObjectAnswers)
{
	struct FCase
	{
		const char* Name;
		FFakeResponse Response;
		bool bOk;
		const char* Message;
	};
	const FCase Cases[] = {
		{"empty 204", FFakeResponse::Text(204, "", "application/json"), true, ""},
		{"blank 200", FFakeResponse::Json(200, "  \r\n"), true, ""},
		{"array", FFakeResponse::Json(200, "[1,2]"), false, "Unexpected non-object JSON response."},
		{"html", FFakeResponse::Text(200, "<html>hi</html>", "text/html"), false, "Malformed JSON response."},
		{"object", FFakeResponse::Json(201, "{\"id\":\"a1\"}"), true, ""},
	};
	const FTeskuHttpClient TheClient = Client();
	for (const FCase& Case : Cases)
	{
		// Each case queues one answer and makes one request that uses it up, which keeps the
		// answers in step with the table.
		Service.Enqueue(Case.Response);
		const auto Result = OffGameThread([&]() { return TheClient.JsonRequest(TEXT("GET"), TEXT("/x"), nullptr); });
		// Success takes more than a 2xx status: the array and the HTML page both arrive with 200
		// and still end as Json errors, while an empty 204 succeeds.
		ASSERT_EQ(Result.HasValue(), Case.bOk) << Case.Name;
		if (!Case.bOk)
		{
			EXPECT_EQ(Result.GetError().Kind, ETeskuErrorKind::Json) << Case.Name;
			EXPECT_EQ(Utf8(Result.GetError().Message), Case.Message) << Case.Name;
		}
	}
}

TEST_F(FTeskuHttpTest, TheKeyReachesNoOtherOriginAndAnEmptyKeySendsNoHeader)
{
	FFakeService Other;
	ASSERT_NE(Other.Start(), 0);
	Service.Route("GET", "*", FFakeResponse::Json(200, "{}"));
	Other.Route("GET", "*", FFakeResponse::Json(200, "{}"));

	const FTeskuHttpClient Keyed = Client();
	const FTeskuHttpClient Keyless = Client(TEXT(""));
	// The two addresses are near misses of the API root: this one differs in its port, while the
	// next reaches the very same service and port under another host name. Requests to the second
	// are therefore recorded by Service, not by Other.
	const FString OtherPort = FString(Other.Url("/thumb.webp?sig=abc"));
	const FString Localhost = FString("http://localhost:" + std::to_string(Service.Port()) + "/x");
	// The limiter is shared by all tests in the process, so its count is compared with this
	// starting value and not with zero.
	const int64 GrantedBefore = FTeskuRateLimiter::Api().Granted();

	OffGameThread([&]() { return Keyless.JsonRequest(TEXT("GET"), TEXT("/no-key"), nullptr); });
	EXPECT_EQ(FTeskuRateLimiter::Api().Granted(), GrantedBefore) << "a request without the key skips the limiter";
	OffGameThread([&]() { return Keyed.JsonRequest(TEXT("GET"), OtherPort, nullptr); });
	OffGameThread([&]() { return Keyed.JsonRequest(TEXT("GET"), Localhost, nullptr); });
	OffGameThread([&]() { return Keyed.DownloadBytes(OtherPort, true); });
	EXPECT_EQ(FTeskuRateLimiter::Api().Granted(), GrantedBefore) << "nor does one the key does not go with";
	OffGameThread([&]() { return Keyed.JsonRequest(TEXT("GET"), TEXT("/with-key"), nullptr); });
	EXPECT_EQ(FTeskuRateLimiter::Api().Granted(), GrantedBefore + 1);

	for (const FFakeRequest& Seen : Other.Requests()) { EXPECT_FALSE(Seen.HasHeader("Authorization")) << Seen.Target; }
	// The JSON request and the download both arrived, so the loop above did not pass merely
	// because the list was empty.
	EXPECT_EQ(Other.Count(), 2u);
	for (const FFakeRequest& Seen : Service.Requests())
	{
		// Service saw /no-key, /x through localhost, and /with-key; only the last may carry the
		// header.
		EXPECT_EQ(Seen.HasHeader("Authorization"), Seen.Path == Api("/with-key")) << Seen.Target;
	}
}

TEST_F(FTeskuHttpTest, ThePlainHttpApiOfAnotherComputerIsRefusedRatherThanSentTheKey)
{
	// Nothing listens there: the refusal comes before any connection.
	const FTeskuHttpClient Insecure(TestKey, TEXT("http://api.tesku.invalid/api/public/v1"));
	const auto Result = OffGameThread([&]() { return Insecure.JsonRequest(TEXT("GET"), TEXT("/account/credits"), nullptr); });
	ASSERT_TRUE(Result.HasError());
	EXPECT_EQ(Result.GetError().Kind, ETeskuErrorKind::Network);
	// A service that cannot be reached also gives a Network error, so this text is what tells the
	// refusal from a failed connection. The .invalid domain is reserved and never resolves.
	EXPECT_TRUE(Result.GetError().Message.Contains(TEXT("only sent over https")));
	// The refusal is about the key but must not quote it.
	EXPECT_FALSE(Result.GetError().Message.Contains(TestKey));
}

TEST_F(FTeskuHttpTest, RefusesToBlockTheGameThread)
{
	// In this style the child process runs the test binary anew up to the death statement, instead
	// of going on from a bare fork, which is unreliable once a process has several threads.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	const FTeskuHttpClient TheClient = Client();
	// Called directly and not through OffGameThread, because the thread that runs the test body is
	// the one the client must refuse. The text is matched against what the dying child writes to
	// stderr.
	EXPECT_DEATH(TheClient.JsonRequest(TEXT("GET"), TEXT("/x"), nullptr), "FTeskuHttpClient blocks; call it from a job thread");
}
