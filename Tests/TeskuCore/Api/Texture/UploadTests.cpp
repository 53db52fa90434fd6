// Signed uploads against the fake service: registration, the PUT to the presigned address (never
// with the key, never in clear to another computer), readiness polls, rejections and time-outs.
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "Api/Studio/StudioTestSupport.h"
#include "TeskuTestHelpers.h"

namespace
{
	// The length is passed explicitly because the literal holds zero bytes: built from the pointer
	// alone, the string would stop after "glTF\x02", 5 bytes instead of 8. The tests compare this
	// 8 with size_bytes and with the stored content.
	const std::string Glb("glTF\x02\x00\x00\x00", 8);
}

// Follows one upload through its whole order: the registration yields an asset id and an address,
// the bytes go to that address, and only then is the id polled. The returned value is that same
// asset id, so it is used below to look up the stored bytes and the poll path.
TEST_F(FTeskuStudioTest, AMeshUploadRegistersPutsAndWaitsUntilReady)
{
	const FSleepClock Clock;
	FFakeStudio::FUploadScript Script;
	// One status is answered per poll, so these three must give exactly three polls. The
	// upper-case "READY" also shows that the status is compared without regard to case.
	Script.Statuses = {"pending", "processing", "READY"};
	Fake.ScriptNextUpload(Script);
	const auto Uploaded = OffGameThread([&]() { return Texture().UploadMesh(Bytes(Glb), TEXT("chair.glb")); });
	ASSERT_TRUE(Uploaded.HasValue()) << Utf8(Uploaded.GetError().Message);
	const std::string AssetId = Utf8(Uploaded.GetValue());

	const FFakeRequest Register = Only("POST", "/uploads");
	EXPECT_EQ(Register.Body, "{\"filename\":\"chair.glb\",\"size_bytes\":8}");
	EXPECT_EQ(Register.Header("Authorization"), "Bearer " + Utf8(TestKey));

	const std::vector<FFakeRequest> Puts = Service.Requests("PUT", "/storage/:id");
	ASSERT_EQ(Puts.size(), 1u);
	// Target includes the query, unlike the Path compared for the polls below. The signature has
	// to arrive unchanged, since it is what admits the PUT in place of the key.
	EXPECT_EQ(Puts[0].Target, "/storage/" + AssetId + "?X-Signature=presigned-secret");
	EXPECT_FALSE(Puts[0].HasHeader("Authorization")) << "the storage is not the service: it never gets the key, same origin or not";
	EXPECT_EQ(Puts[0].Header("Content-Type"), "model/gltf-binary");
	EXPECT_EQ(Puts[0].Header("x-amz-acl"), "private");
	EXPECT_EQ(Fake.StoredBytes(AssetId), Glb);

	const std::vector<FFakeRequest> Polls = Seen("GET", "/uploads/:id");
	ASSERT_EQ(Polls.size(), 3u);
	EXPECT_EQ(Polls[0].Path, FFakeStudio::Api("/uploads/" + AssetId));
	// Polling before the bytes have arrived would ask about an upload that has no content yet, so
	// the first poll may not precede the PUT.
	EXPECT_GE(Polls[0].ArrivedSeconds, Puts[0].ArrivedSeconds);
	for (const double Gap : Gaps(Polls)) { EXPECT_GE(Gap, FTeskuTextureApi::UploadPollInterval); }
	EXPECT_FALSE(Log->Contains(TEXT("presigned-secret"))) << "the presigned address's credentials stay out of the log";
}

// Checks that the type is derived from the file name and that three entry points share the studio
// route: the texture client's image and mesh uploads and the studio client's image upload.
TEST_F(FTeskuStudioTest, StudioUploadsUseTheStudioRouteAndTheImageType)
{
	struct FCase
	{
		const TCHAR* FileName;
		const char* ContentType;
	};
	// Each name tests one thing: an upper-case extension, a name with two dots where only the last
	// part counts, and the plain case.
	const FCase Cases[] = {
		{TEXT("SHOT.JPG"), "image/jpeg"},
		{TEXT("a.b.webp"), "image/webp"},
		{TEXT("x.png"), "image/png"},
	};
	for (const FCase& Case : Cases)
	{
		// Without clearing, .at(0) below would still return the first case's PUT, and the single
		// registration expected by Only would become two.
		Service.ClearRequests();
		const auto Uploaded = OffGameThread([&]() { return Texture().UploadStudioImage(Bytes("img"), Case.FileName); });
		ASSERT_TRUE(Uploaded.HasValue()) << Utf8(Case.FileName) << ": " << Utf8(Uploaded.GetError().Message);
		EXPECT_EQ(Only("POST", "/mcp/v2/uploads").Body, "{\"filename\":\"" + Utf8(Case.FileName) + "\",\"size_bytes\":3}");
		EXPECT_EQ(Service.Requests("PUT", "/storage/:id").at(0).Header("Content-Type"), Case.ContentType);
		// An upload with no script is ready at the first look, so one poll is enough and no
		// waiting is involved.
		EXPECT_EQ(CountSeen("GET", "/mcp/v2/uploads/:id"), 1u);
	}

	Service.ClearRequests();
	const auto Mesh = OffGameThread([&]() { return Texture().UploadStudioMesh(Bytes(Glb), TEXT("m.glb")); });
	ASSERT_TRUE(Mesh.HasValue());
	EXPECT_EQ(CountSeen("POST", "/mcp/v2/uploads"), 1u);
	EXPECT_EQ(Service.Requests("PUT", "/storage/:id").at(0).Header("Content-Type"), "model/gltf-binary");

	Service.ClearRequests();
	const auto Image = OffGameThread([&]() { return Studio().UploadImage(Bytes("img"), TEXT("ref.Jpeg")); });
	ASSERT_TRUE(Image.HasValue()) << Utf8(Image.GetError().Message);
	EXPECT_EQ(CountSeen("POST", "/mcp/v2/uploads"), 1u);
	EXPECT_EQ(Service.Requests("PUT", "/storage/:id").at(0).Header("Content-Type"), "image/jpeg");
}

TEST_F(FTeskuStudioTest, UnsupportedImageNamesAreRefusedBeforeAnythingIsSent)
{
	struct FCase
	{
		const TCHAR* FileName;
		const char* TextureMessage;
		const char* StudioMessage;
	};
	// The final dot of each message belongs to the sentence. For "trailing." the extension is a
	// lone ".", hence the two dots; for "noextension" the studio client has nothing to insert,
	// hence ": .".
	const FCase Cases[] = {
		{TEXT("anim.GIF"), "Unsupported image format: .gif.", "Unsupported image format: .GIF."},
		{TEXT("noextension"), "Unsupported image format: <none>.", "Unsupported image format: ."},
		{TEXT("trailing."), "Unsupported image format: ..", "Unsupported image format: .."},
	};
	for (const FCase& Case : Cases)
	{
		// The this-> is required: the new local is already in scope inside its own initializer, so
		// a bare Texture() would name the variable and not the fixture's method. The same holds
		// for Studio below.
		const auto Texture = OffGameThread([&]() { return this->Texture().UploadStudioImage(Bytes("x"), Case.FileName); });
		ASSERT_TRUE(Texture.HasError());
		EXPECT_EQ(Texture.GetError().Kind, ETeskuErrorKind::InvalidParams);
		EXPECT_EQ(Utf8(Texture.GetError().Message), Case.TextureMessage);
		const auto Studio = OffGameThread([&]() { return this->Studio().UploadImage(Bytes("x"), Case.FileName); });
		ASSERT_TRUE(Studio.HasError());
		EXPECT_EQ(Studio.GetError().Kind, ETeskuErrorKind::Service);
		EXPECT_EQ(Utf8(Studio.GetError().Code), "unsupported_format");
		EXPECT_EQ(Utf8(Studio.GetError().Message), Case.StudioMessage);
	}
	// Nothing is cleared in the loop, so this one count covers all six calls.
	EXPECT_EQ(Service.Count(), 0u);
}

// The headers returned by the registration go into the PUT, and the caller's content type is only
// a fallback for when they name none. UploadSigned is called directly so that route, type and
// headers can be varied freely.
TEST_F(FTeskuStudioTest, ThePutCarriesThePresignHeadersAsSent)
{
	struct FCase
	{
		const char* Headers;
		const TCHAR* ContentType;
		std::vector<std::pair<std::string, std::string>> Expected;
		std::vector<std::string> Absent;
	};
	// In the first case the lower-case content-type must win over the model/gltf-binary argument.
	// In the second, the number and the boolean become the texts "3" and "true", while the object,
	// the list and the null are dropped, and the argument fills in the missing Content-Type.
	const FCase Cases[] = {
		{"{\"content-type\":\"application/x-signed\",\"x-amz-meta\":\"m\"}", TEXT("model/gltf-binary"),
			{{"content-type", "application/x-signed"}, {"x-amz-meta", "m"}}, {}},
		{"{\"x-count\":3,\"x-flag\":true,\"x-object\":{\"a\":1},\"x-list\":[1],\"x-null\":null}", TEXT("model/gltf-binary"),
			{{"x-count", "3"}, {"x-flag", "true"}, {"Content-Type", "model/gltf-binary"}}, {"x-object", "x-list", "x-null"}},
	};
	for (const FCase& Case : Cases)
	{
		Service.ClearRequests();
		FFakeStudio::FUploadScript Script;
		Script.HeadersJson = Case.Headers;
		Fake.ScriptNextUpload(Script);
		const auto Uploaded = OffGameThread([&]() { return Texture().UploadSigned(TEXT("/uploads"), Bytes(Glb), TEXT("m.glb"), Case.ContentType, 120.0); });
		ASSERT_TRUE(Uploaded.HasValue()) << Utf8(Uploaded.GetError().Message);
		const FFakeRequest Put = Service.Requests("PUT", "/storage/:id").at(0);
		int ContentTypes = 0;
		// Counted by hand, ignoring case, because a lookup by name yields one value and would hide
		// a second header such as Content-Type beside content-type.
		for (const auto& Header : Put.Headers) { ContentTypes += FakeText::EqualsIgnoreCase(Header.first, "Content-Type") ? 1 : 0; }
		EXPECT_EQ(ContentTypes, 1) << Case.Headers;
		for (const auto& [Name, Value] : Case.Expected) { EXPECT_EQ(Put.Header(Name), Value) << Case.Headers; }
		for (const std::string& Name : Case.Absent) { EXPECT_FALSE(Put.HasHeader(Name)) << Name; }
	}

	Service.ClearRequests();
	FFakeStudio::FUploadScript Bare;
	// With neither headers nor a content type there is nothing to send, so the header must be
	// absent altogether and not present with an empty value.
	Bare.HeadersJson = "null";
	Fake.ScriptNextUpload(Bare);
	const auto Untyped = OffGameThread([&]() { return Texture().UploadSigned(TEXT("/uploads"), Bytes(Glb), TEXT("m.bin"), FString(), 120.0); });
	ASSERT_TRUE(Untyped.HasValue());
	EXPECT_FALSE(Service.Requests("PUT", "/storage/:id").at(0).HasHeader("Content-Type"));
}

TEST_F(FTeskuStudioTest, ARegistrationWithoutItsFieldsSendsNoBytes)
{
	// An empty upload_url counts as missing, just like an absent one. The second answer has an
	// address but no asset id: sending there would leave bytes that could not be polled for
	// afterwards.
	for (const char* Answer : {"{\"asset_id\":\"a1\",\"upload_url\":\"\"}", "{\"upload_url\":\"http://127.0.0.1:1/x\"}", "{}"})
	{
		Service.ClearRequests();
		Service.Enqueue("POST", FFakeStudio::Api("/uploads"), FFakeResponse::Json(200, Answer));
		const auto Uploaded = OffGameThread([&]() { return Texture().UploadMesh(Bytes(Glb), TEXT("m.glb")); });
		ASSERT_TRUE(Uploaded.HasError());
		EXPECT_EQ(Uploaded.GetError().Kind, ETeskuErrorKind::Json);
		EXPECT_EQ(Utf8(Uploaded.GetError().Message), "Upload registration response missing fields.");
		EXPECT_EQ(Service.Count(), 1u) << Answer;
	}
}

TEST_F(FTeskuStudioTest, TheFileIsNeverSentInClearToAnotherComputer)
{
	struct FCase
	{
		std::string Url;
		bool bAccepted;
	};
	const FCase Cases[] = {
		{"http://storage.example.com/bucket/up?X-Signature=abc", false},
		{"ftp://storage.example.com/up", false},
		{"/storage/relative", false},
		{"http://user@127.0.0.1/storage/x", false},
		{"http://localhost:" + std::to_string(Service.Port()) + "/storage/", true},
		{Service.Url("/storage/"), true},
	};
	for (const FCase& Case : Cases)
	{
		Service.ClearRequests();
		FFakeStudio::FUploadScript Script;
		Script.UploadUrl = Case.Url;
		Fake.ScriptNextUpload(Script);
		const auto Uploaded = OffGameThread([&]() { return Texture().UploadMesh(Bytes(Glb), TEXT("m.glb")); });
		if (!Case.bAccepted)
		{
			ASSERT_TRUE(Uploaded.HasError()) << Case.Url;
			EXPECT_EQ(Utf8(Uploaded.GetError().Code), "insecure_upload_url");
			EXPECT_EQ(Uploaded.GetError().Message.Contains(TEXT("X-Signature")), false) << "the address's credentials are not shown";
			EXPECT_EQ(Service.Count(), 1u) << Case.Url << ": nothing but the registration";
			continue;
		}
		// The fake's storage takes the PUT at /storage/<id> only; the upload names "/storage/",
		// so the storage refuses it, but it was sent, to this computer.
		EXPECT_EQ(Service.Requests("PUT", "*").size(), 1u) << Case.Url;
	}
	// An https address passes the check (the PUT then fails: nothing listens there).
	const FSleepClock Clock;
	FFakeStudio::FUploadScript Secure;
	Secure.UploadUrl = "https://127.0.0.1:1/storage/x";
	Fake.ScriptNextUpload(Secure);
	const auto Https = OffGameThread([&]() { return Texture().UploadMesh(Bytes(Glb), TEXT("m.glb")); });
	ASSERT_TRUE(Https.HasError());
	// Some error is certain, so the test only rules out the one that would mean the address check
	// had refused https.
	EXPECT_NE(Utf8(Https.GetError().Code), "insecure_upload_url");
}

// The status of the storage's answer is passed on to the caller, and no poll follows, since an
// upload whose bytes were refused cannot become ready.
TEST_F(FTeskuStudioTest, AFailedPutAbandonsTheUpload)
{
	Service.Enqueue("PUT", "/storage/:id", FFakeResponse::Text(403, "<Error>SignatureDoesNotMatch</Error>", "application/xml"));
	const auto Uploaded = OffGameThread([&]() { return Texture().UploadMesh(Bytes(Glb), TEXT("m.glb")); });
	ASSERT_TRUE(Uploaded.HasError());
	EXPECT_EQ(Uploaded.GetError().Status, 403);
	EXPECT_EQ(CountSeen("GET", "/uploads/:id"), 0u);
}

// The wording is chosen in order: the service's own message, trimmed, if anything is left of it;
// else a sentence for a known code, in either case; else the bare code; else a general text with
// the asset id.
TEST_F(FTeskuStudioTest, EachRejectionIsToldInWords)
{
	struct FCase
	{
		std::string Error;
		std::string Message;
	};
	// For example, "  " trims to nothing and falls back to the sentence for upload_expired, while
	// " Over 50 MB. " replaces the sentence for FILE_TOO_LARGE. NEW_RULE has no sentence and is
	// shown as it is.
	const std::vector<FCase> Cases = {
		{"{\"code\":\"upload_expired\",\"message\":\"  \"}", "Tesku rejected the upload: the upload did not finish within an hour. Try again."},
		{"{\"code\":\"UPLOAD_TIMEOUT\"}", "Tesku rejected the upload: the upload took too long. Try a smaller file or a faster connection."},
		{"{\"code\":\"VALIDATION_FAILED\"}", "Tesku rejected the upload: Tesku could not check the file. Try again."},
		{"{\"code\":\"MESH_REQUIREMENTS_NOT_MET\"}", "Tesku rejected the upload: the mesh does not meet Tesku's requirements."},
		{"{\"code\":\"IMAGE_RESOLUTION_EXCEEDED\"}", "Tesku rejected the upload: a texture is larger than Tesku accepts."},
		{"{\"code\":\"UNSUPPORTED_ASSET_FORMAT\"}", "Tesku rejected the upload: Tesku does not support this file format."},
		{"{\"code\":\"file_too_large\",\"message\":\"\"}", "Tesku rejected the upload: the file is too large."},
		{"{\"code\":\"FILE_TOO_LARGE\",\"message\":\" Over 50 MB. \"}", "Tesku rejected the upload: Over 50 MB."},
		{"{\"code\":\"NEW_RULE\"}", "Tesku rejected the upload: NEW_RULE"},
		{"{}", "Upload %s was rejected by the API."},
		{"", "Upload %s was rejected by the API."},
	};
	for (const FCase& Case : Cases)
	{
		FFakeStudio::FUploadScript Script;
		Script.Statuses = {"Rejected"};
		Script.ErrorJson = Case.Error;
		Fake.ScriptNextUpload(Script);
		const auto Uploaded = OffGameThread([&]() { return Texture().UploadMesh(Bytes(Glb), TEXT("m.glb")); });
		ASSERT_TRUE(Uploaded.HasError()) << Case.Error;
		const FTeskuError& Error = Uploaded.GetError();
		EXPECT_EQ(Error.Kind, ETeskuErrorKind::Api);
		// The rejection is read from the upload's status and not from a failed request, so the
		// error carries no HTTP status.
		EXPECT_EQ(Error.Status, 0);
		EXPECT_EQ(Utf8(Error.Code), "upload_rejected");
		std::string Expected = Case.Message;
		if (const size_t Hole = Expected.find("%s"); Hole != std::string::npos)
		{
			// Requests pile up over the cases, so the last poll is the one that belongs to this
			// upload. Its path ends in the asset id, which takes the place of the two characters
			// of "%s".
			const FFakeRequest LastPoll = Seen("GET", "/uploads/:id").back();
			Expected.replace(Hole, 2, LastPoll.Path.substr(LastPoll.Path.rfind('/') + 1));
		}
		EXPECT_EQ(Utf8(Error.Message), Expected) << Case.Error;
	}
}

TEST_F(FTeskuStudioTest, AnUploadThatNeverBecomesReadyTimesOutAfterItsBytesWereSent)
{
	const FSleepClock Clock;
	FFakeStudio::FUploadScript Script;
	// The last scripted status is repeated for every later poll, so this upload stays in
	// processing for good.
	Script.Statuses = {"processing"};
	Fake.ScriptNextUpload(Script);
	const auto Uploaded = OffGameThread([&]() { return Texture().UploadMesh(Bytes(Glb), TEXT("m.glb")); });
	ASSERT_TRUE(Uploaded.HasError());
	EXPECT_EQ(Uploaded.GetError().Kind, ETeskuErrorKind::Timeout);
	const std::vector<FFakeRequest> Polls = Seen("GET", "/uploads/:id");
	ASSERT_FALSE(Polls.empty());
	const std::string AssetId = Polls[0].Path.substr(Polls[0].Path.rfind('/') + 1);
	EXPECT_EQ(Utf8(Uploaded.GetError().Message), "Timed out waiting for upload " + AssetId + " to become ready.");
	const double PutAt = Service.Requests("PUT", "/storage/:id").at(0).ArrivedSeconds;
	// Guards the index below: with fewer than two polls, size() - 2 would wrap round to a huge
	// unsigned number.
	ASSERT_GE(Polls.size(), 2u);
	// The final poll may land after the limit, so the one before it is measured, counted from the
	// PUT and not from the registration.
	EXPECT_LE(Polls[Polls.size() - 2].ArrivedSeconds - PutAt, FTeskuTextureApi::UploadPollTimeout) << "it kept polling while there was time";
	for (const double Gap : Gaps(Polls)) { EXPECT_GE(Gap, FTeskuTextureApi::UploadPollInterval); }
}

TEST_F(FTeskuStudioTest, ACancelEndsTheReadinessWait)
{
	FFakeStudio::FUploadScript Script;
	Script.Statuses = {"processing"};
	Fake.ScriptNextUpload(Script);
	std::thread Canceller([&]()
		{
			// The third request is the first poll, after the registration and the PUT, so the
			// cancel falls into the readiness wait and not into the transfer.
			Service.WaitForRequests(3, 10.0);
			bCancel = true;
		});
	const auto Uploaded = OffGameThread([&]() { return Texture().UploadMesh(Bytes(Glb), TEXT("m.glb")); });
	// Joined before the first ASSERT: a failing ASSERT returns from the test, and destroying a
	// thread that is still joinable ends the whole process.
	Canceller.join();
	ASSERT_TRUE(Uploaded.HasError());
	EXPECT_EQ(Uploaded.GetError().Kind, ETeskuErrorKind::Cancelled);
	EXPECT_EQ(Utf8(Uploaded.GetError().Message), "Cancelled.");
}
