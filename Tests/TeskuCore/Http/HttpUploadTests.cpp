// Uploads: the multipart form byte for byte, and presigned PUTs with exactly the given headers.
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "Dom/JsonObject.h"
#include "HttpClientTestSupport.h"
#include "Http/TeskuRateLimiter.h"
#include "TeskuTestHelpers.h"
#include "TeskuVersion.h"

namespace
{
	// The length is given because the data contains zero bytes, at which the plain constructor
	// would stop. It also contains CR LF pairs, so an upload that treated the file as text would
	// show up in the byte comparison.
	const std::string TinyPng("\x89PNG\r\n\x1A\n\x00\x00\x00\rIHDR\x00\x00\x00\x01\x00\x00\x00\x01\x08\x06\x00\x00\x00\x1F\x15\xC4\x89", 33);

	// Gives an empty string when the header does not start with the expected prefix, and the
	// length check in the test then fails.
	std::string BoundaryOf(const FFakeRequest& Request)
	{
		const std::string Type = Request.Header("Content-Type");
		const std::string Prefix = "multipart/form-data; boundary=";
		return Type.rfind(Prefix, 0) == 0 ? Type.substr(Prefix.size()) : std::string();
	}
}

// The path is given here without a leading slash and further down with one, and both must reach
// the same route.
TEST_F(FTeskuHttpTest, PostsOneFileAsAMultipartFormByteForByte)
{
	Service.Route("POST", Api("/search/image"), FFakeResponse::Json(200, "{\"results\":[{\"id\":\"a1\"}]}"));
	const FTeskuHttpClient TheClient = Client();
	const auto Result = OffGameThread([&]()
		{
			// The quote and the line break must be dropped, giving shot1.png. Left in, the quote
			// would end the filename parameter early and the line break would start a new header
			// line.
			return TheClient.PostMultipartFile(TEXT("search/image"), TEXT("image"), TEXT("sh\"ot\r\n1.png"), Bytes(TinyPng), TEXT("image/png"));
		});
	ASSERT_TRUE(Result.HasValue()) << Utf8(Result.GetError().Message);
	EXPECT_EQ(Result.GetValue()->GetArrayField(TEXT("results")).Num(), 1);

	const FFakeRequest Seen = Service.Requests().at(0);
	const std::string Boundary = BoundaryOf(Seen);
	// 21 fixed characters and 32 upper-case hex digits make 53.
	ASSERT_EQ(Boundary.size(), std::string("----TeskuFormBoundary").size() + 32);
	EXPECT_EQ(Boundary.substr(0, 21), "----TeskuFormBoundary");
	for (const char Digit : Boundary.substr(21)) { EXPECT_TRUE((Digit >= '0' && Digit <= '9') || (Digit >= 'A' && Digit <= 'F')) << Boundary; }
	// Each delimiter line puts two dashes before the boundary, which itself starts with four, so
	// the body opens with six. The closing delimiter has two more at its end.
	const std::string Expected = "--" + Boundary + "\r\nContent-Disposition: form-data; name=\"image\"; filename=\"shot1.png\"\r\nContent-Type: image/png\r\n\r\n" +
		TinyPng + "\r\n--" + Boundary + "--\r\n";
	EXPECT_EQ(Seen.Body, Expected);
	EXPECT_EQ(Seen.Header("Authorization"), "Bearer " + Utf8(TestKey));
	EXPECT_EQ(Seen.Header("User-Agent"), Utf8(FTeskuVersion::UserAgent()));

	// A new boundary for every post.
	ASSERT_TRUE(OffGameThread([&]() { return TheClient.PostMultipartFile(TEXT("/search/image"), TEXT("image"), TEXT("a.png"), Bytes(TinyPng), TEXT("image/png")); }).HasValue());
	EXPECT_NE(BoundaryOf(Service.Requests().at(1)), Boundary);
}

// Without a key the post takes no permit from the rate limiter either.
TEST_F(FTeskuHttpTest, AMultipartPostWithoutAKeySendsNoAuthorization)
{
	Service.Route("POST", Api("/uploads"), FFakeResponse::Json(200, ""));
	const FTeskuHttpClient Keyless = Client(TEXT(""));
	// The limiter is shared by the whole process and earlier tests may have used it, so the count
	// is compared with its value before the call and not with 0.
	const int64 GrantedBefore = FTeskuRateLimiter::Api().Granted();
	const auto Result = OffGameThread([&]() { return Keyless.PostMultipartFile(TEXT("/uploads"), TEXT("file"), TEXT("m.glb"), Bytes("glTF"), TEXT("model/gltf-binary")); });
	ASSERT_TRUE(Result.HasValue());
	EXPECT_EQ(Result.GetValue()->Values.Num(), 0) << "a blank answer is an empty object";
	EXPECT_FALSE(Service.Requests().at(0).HasHeader("Authorization"));
	EXPECT_EQ(FTeskuRateLimiter::Api().Granted(), GrantedBefore);
}

// A presigned address is signed over its query and chosen headers, so a reordered query or a
// changed signed header would make storage refuse the upload.
TEST_F(FTeskuHttpTest, PutsToAPresignedAddressWithExactlyTheGivenHeaders)
{
	Service.Route("PUT", "/bucket/:object", FFakeResponse::Text(200, "<ok/>", "application/xml"));
	const FTeskuHttpClient TheClient = Client();
	TMap<FString, FString> Headers;
	Headers.Add(TEXT("Content-Type"), TEXT("image/png"));
	Headers.Add(TEXT("x-amz-acl"), TEXT("private"));
	const int64 GrantedBefore = FTeskuRateLimiter::Api().Granted();
	const FString Presigned = Url("/bucket/up.png?X-Amz-Signature=abc&X-Amz-Expires=600");
	const auto Result = OffGameThread([&]() { return TheClient.PutPresigned(Presigned, Bytes(TinyPng), Headers); });
	ASSERT_TRUE(Result.HasValue()) << Utf8(Result.GetError().Message);
	EXPECT_EQ(FTeskuRateLimiter::Api().Granted(), GrantedBefore) << "storage is not the service: no permit";

	const FFakeRequest Seen = Service.Requests().at(0);
	EXPECT_EQ(Seen.Verb, "PUT");
	// The query must arrive unchanged, in the same order and with the same escaping.
	EXPECT_EQ(Seen.Target, "/bucket/up.png?X-Amz-Signature=abc&X-Amz-Expires=600");
	EXPECT_EQ(Seen.Body, TinyPng);
	std::vector<std::string> Names;
	for (const auto& Header : Seen.Headers) { Names.push_back(Header.first); }
	// The order of headers does not matter, so they are sorted. Capitals sort before small
	// letters, which puts x-amz-acl last.
	std::sort(Names.begin(), Names.end());
	// The complete list is compared, so any additional header fails, Authorization above all.
	// Beyond the two given headers only Content-Length, Host and User-Agent are allowed.
	EXPECT_EQ(Names, (std::vector<std::string>{"Content-Length", "Content-Type", "Host", "User-Agent", "x-amz-acl"}));
	EXPECT_EQ(Seen.Header("Content-Type"), "image/png");
	EXPECT_EQ(Seen.Header("x-amz-acl"), "private");
}

// Storage answers in XML. The message names only the status and leaves the XML out, unlike the
// JSON refusals, whose text is appended. An empty header map is accepted.
TEST_F(FTeskuHttpTest, APresignedPutThatStorageRefusesIsAnApiError)
{
	Service.Route("PUT", "/bucket/:object", FFakeResponse::Text(403, "<Error><Code>SignatureDoesNotMatch</Code></Error>", "application/xml"));
	const FTeskuHttpClient TheClient = Client();
	const auto Result = OffGameThread([&]() { return TheClient.PutPresigned(Url("/bucket/x?sig=1"), Bytes("x"), TMap<FString, FString>()); });
	ASSERT_TRUE(Result.HasError());
	EXPECT_EQ(Result.GetError().Kind, ETeskuErrorKind::Api);
	EXPECT_EQ(Result.GetError().Status, 403);
	EXPECT_EQ(Utf8(Result.GetError().Message), "Request refused: HTTP 403 Forbidden.");
}
