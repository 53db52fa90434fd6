// Download resolution against the fake library account: files per asset in batches, per-asset
// errors beside the result, package addresses, and one asset's package through its detail.
#include "CoreMinimal.h"

#include <atomic>
#include <gtest/gtest.h>
#include "Dom/JsonObject.h"
#include "LibraryTestSupport.h"
#include "TeskuTestHelpers.h"

namespace
{
	// Each brace list in Files gives a role, an address and a map name, in that order; the last is
	// left empty where the role needs none. Extra goes unparsed into the asset's JSON, so it must
	// be written as raw members.
	FFakeLibraryAsset WithFiles(const std::string& Id, std::vector<FFakeLibraryFile> Files, const std::string& Extra = "")
	{
		FFakeLibraryAsset Asset;
		Asset.Id = Id;
		Asset.Name = "Asset " + Id;
		Asset.Files = std::move(Files);
		Asset.ExtraJson = Extra;
		return Asset;
	}

	// Sets bResolveFails, so the account lists the asset among the errors instead of the files.
	// Code and Message may both be empty, which is how the "unknown error" text is reached.
	FFakeLibraryAsset Failing(const std::string& Id, const std::string& Code, const std::string& Message)
	{
		FFakeLibraryAsset Asset;
		Asset.Id = Id;
		Asset.bResolveFails = true;
		Asset.ErrorCode = Code;
		Asset.ErrorMessage = Message;
		return Asset;
	}

	// Keeps the order given. The tests rely on that when they compare a whole request body, or an
	// error message built from several ids.
	TArray<FString> Ids(std::initializer_list<const TCHAR*> Texts)
	{
		TArray<FString> Out;
		for (const TCHAR* Text : Texts) { Out.Add(Text); }
		return Out;
	}

	using LibraryTest::BatchSizes;

	// Turns retries off so that a failing call makes one attempt per request, which keeps request
	// counts exact and a time-out short.
	FTeskuRequestOptions Once()
	{
		FTeskuRequestOptions Options;
		Options.bRetry = false;
		return Options;
	}
}

TEST_F(FTeskuLibraryTest, AssetFilesAreReadByRoleWithTheFirstAddressOfEachKept)
{
	// The first usdz file has no address and is passed over, the second matches although its role
	// is in capitals, and the third comes too late, so m1.usdz is kept. The glb file adds nothing
	// that is checked below.
	Library.AddAsset(WithFiles("model", {{"usdz", "", ""}, {"USDZ", "https://cdn.example/m1.usdz", ""}, {"usdz", "https://cdn.example/m2.usdz", ""},
		{"texture", "https://cdn.example/albedo.png", "albedo"}, {"glb", "https://cdn.example/m.glb", ""}}));
	// A basic package counts as a package, but its address is not put into UsdzUrl.
	Library.AddAsset(WithFiles("basic", {{"basic_usdz", "https://cdn.example/b.usdz", ""}}));
	// "Albedo" and "ALBEDO" are one key, so a1.png stays and a2.png is dropped. The first normal
	// map has no address and does not block n.png, and x.png has no map name to be stored under.
	// Five files therefore give two maps.
	Library.AddAsset(WithFiles("material", {{"texture", "https://cdn.example/a1.png", "Albedo"}, {"texture", "https://cdn.example/a2.png", "ALBEDO"},
		{"texture", "", "normal"}, {"texture", "https://cdn.example/n.png", "normal"}, {"texture", "https://cdn.example/x.png", ""}}));
	Library.AddAsset(WithFiles("empty", {}));
	const FTeskuHttpClient TheClient = Keyless();
	const FTeskuLibraryApi TheApi(TheClient);

	TMap<FString, FString> Errors;
	// This entry is planted so that the count of zero below proves the map was replaced, not
	// merely left without additions.
	Errors.Add(TEXT("stale"), TEXT("from before"));
	const auto Result = OffGameThread([&]() { return TheApi.FetchAssetFiles(Ids({TEXT("model"), TEXT("basic"), TEXT("material"), TEXT("empty"), TEXT("unknown")}), {}, &Errors); });
	ASSERT_TRUE(Result.HasValue()) << Utf8(Result.GetError().Message);
	const std::vector<FFakeRequest> Sent = Seen("POST", "/assets/download");
	// This stops the test before Sent[0] is read from an empty vector. One request also shows that
	// five ids travel together rather than one by one.
	ASSERT_EQ(Sent.size(), 1u);
	EXPECT_EQ(Sent[0].Body, "{\"asset_ids\":[\"model\",\"basic\",\"material\",\"empty\",\"unknown\"]}");
	EXPECT_EQ(Errors.Num(), 0) << "replaced by the service's errors, of which there were none";

	const TMap<FString, FTeskuAssetFiles>& Files = Result.GetValue();
	EXPECT_EQ(Files.Num(), 4) << "an id the service names nowhere has no entry";
	// Unreal's TMap lookup by operator[] requires the key to be present, so presence is asserted
	// before the entries are read.
	ASSERT_TRUE(Files.Contains(TEXT("MODEL"))) << "keys ignore case";
	const FTeskuAssetFiles& Model = Files[TEXT("model")];
	EXPECT_TRUE(Model.bHasPackage);
	EXPECT_EQ(Utf8(Model.UsdzUrl), "https://cdn.example/m1.usdz");
	EXPECT_EQ(Model.Maps.Num(), 1);
	EXPECT_FALSE(Model.IsMaterial()) << "a package makes a model, maps or not";

	const FTeskuAssetFiles& Basic = Files[TEXT("basic")];
	EXPECT_TRUE(Basic.bHasPackage);
	// The flag and the address are separate facts: a caller that sees bHasPackage must still
	// expect an empty UsdzUrl.
	EXPECT_EQ(Utf8(Basic.UsdzUrl), "");
	EXPECT_FALSE(Basic.IsMaterial());

	const FTeskuAssetFiles& Material = Files[TEXT("material")];
	EXPECT_FALSE(Material.bHasPackage);
	EXPECT_TRUE(Material.IsMaterial());
	ASSERT_EQ(Material.Maps.Num(), 2);
	EXPECT_EQ(Utf8(Material.Maps[TEXT("albedo")]), "https://cdn.example/a1.png");
	EXPECT_EQ(Utf8(Material.Maps[TEXT("normal")]), "https://cdn.example/n.png");

	const FTeskuAssetFiles& Empty = Files[TEXT("empty")];
	// With neither package nor maps both answers are false, so IsMaterial is not simply the
	// opposite of bHasPackage.
	EXPECT_FALSE(Empty.bHasPackage);
	EXPECT_FALSE(Empty.IsMaterial());
}

TEST_F(FTeskuLibraryTest, ServiceErrorsPerAssetGoBesideTheResultWithTheirCodeElseMessage)
{
	// The answer is written by hand because it needs rows that WithFiles and Failing do not build:
	// empty or missing ids, a missing file list, and entries that are not objects. The same page
	// answers both calls of this test.
	FakeLibraryJson::ServePages(Service, "POST", Api("/assets/download"), {{"", R"({
		"assets": [{"asset_id": "both", "files": [{"role": "usdz", "download_url": "https://cdn.example/both.usdz"}]},
		           {"asset_id": "", "files": []}, {"files": []}, {"asset_id": "nofiles"}, 3],
		"errors": [{"asset_id": "coded", "code": "NOT_MINTED", "message": "Not minted yet"},
		           {"asset_id": "said", "code": "", "message": "Storage is down"},
		           {"asset_id": "bare"},
		           {"asset_id": "both", "code": "PARTIAL"},
		           {"asset_id": "coded", "code": "REPLACED"},
		           {"code": "NO_ID"}, "x"]})"}});
	const FTeskuHttpClient TheClient = Keyless();
	const FTeskuLibraryApi TheApi(TheClient);
	TMap<FString, FString> Errors;
	const auto Files = OffGameThread([&]() { return TheApi.FetchAssetFiles(Ids({TEXT("both"), TEXT("coded")}), {}, &Errors); });
	ASSERT_TRUE(Files.HasValue()) << Utf8(Files.GetError().Message);
	// Of the five asset rows only "both" has a usable id and a file list, so the other four are
	// skipped without failing the call.
	EXPECT_EQ(Files.GetValue().Num(), 1);
	// Seven error rows come down to four: "coded" appears twice under one key, one row has no id,
	// and one is a string. "said" and "bare" were never asked for, so errors are not filtered by
	// the requested ids.
	ASSERT_EQ(Errors.Num(), 4);
	// For a repeated id the later row wins, so NOT_MINTED gives way to REPLACED.
	EXPECT_EQ(Utf8(Errors[TEXT("coded")]), "REPLACED");
	// An empty code counts as missing, so the message is used instead.
	EXPECT_EQ(Utf8(Errors[TEXT("said")]), "Storage is down");
	// With neither code nor message a fixed text is stored, so the entry is never blank.
	EXPECT_EQ(Utf8(Errors[TEXT("bare")]), "unknown error");
	EXPECT_EQ(Utf8(Errors[TEXT("both")]), "PARTIAL") << "listed under both";

	// Addresses: the resolved one succeeds, the failures only go to the error map.
	TMap<FString, FString> UrlErrors;
	const auto Urls = OffGameThread([&]() { return TheApi.FetchDownloadUrls(Ids({TEXT("both"), TEXT("coded")}), {}, &UrlErrors); });
	ASSERT_TRUE(Urls.HasValue()) << Utf8(Urls.GetError().Message);
	ASSERT_EQ(Urls.GetValue().Num(), 1);
	EXPECT_EQ(Utf8(Urls.GetValue()[TEXT("both")]), "https://cdn.example/both.usdz");
	EXPECT_EQ(UrlErrors.Num(), 4);
}

TEST_F(FTeskuLibraryTest, AddressesFailOnlyWhenNothingResolvedAndSomethingFailed)
{
	// The two failures cover both ends of the error text: e1 has a code, which is preferred to its
	// message, while e2 has neither.
	Library.AddAsset(Failing("e1", "NOT_MINTED", "Not minted"));
	Library.AddAsset(Failing("e2", "", ""));
	Library.AddAsset(WithFiles("basic", {{"basic_usdz", "https://cdn.example/b.usdz", ""}}));
	Library.AddAsset(WithFiles("good", {{"usdz", "https://cdn.example/g.usdz", ""}}));
	const FTeskuHttpClient TheClient = Keyless();
	const FTeskuLibraryApi TheApi(TheClient);

	TMap<FString, FString> Errors;
	// "basic" gives neither an address nor an error. That leaves no address and two errors, which
	// is the combination that turns the call into a failure.
	const auto Failed = OffGameThread([&]() { return TheApi.FetchDownloadUrls(Ids({TEXT("e1"), TEXT("basic"), TEXT("e2")}), {}, &Errors); });
	ASSERT_TRUE(Failed.HasError());
	EXPECT_EQ(Failed.GetError().Kind, ETeskuErrorKind::Service);
	EXPECT_EQ(Utf8(Failed.GetError().Code), "download_resolve_failed");
	// The entries follow the order of the ids and are joined by "; ". "basic" is not mentioned,
	// since nothing was reported against it.
	EXPECT_EQ(Utf8(Failed.GetError().Message), "Download resolve failed: e1: NOT_MINTED; e2: unknown error");
	EXPECT_EQ(Errors.Num(), 2) << "the errors are handed over with the failure";

	// A basic package alone gives no address, and without errors that is an empty success.
	const auto None = OffGameThread([&]() { return TheApi.FetchDownloadUrls(Ids({TEXT("basic"), TEXT("unknown")}), {}, nullptr); });
	// This call passed null for the error map, so a caller that does not want the errors may leave
	// the map out.
	ASSERT_TRUE(None.HasValue());
	EXPECT_EQ(None.GetValue().Num(), 0);

	// Errors still holds the two entries of the first call. Finding one afterwards shows that it
	// was replaced here as well, and one resolved address is enough for success.
	const auto Mixed = OffGameThread([&]() { return TheApi.FetchDownloadUrls(Ids({TEXT("e1"), TEXT("good")}), {}, &Errors); });
	ASSERT_TRUE(Mixed.HasValue());
	EXPECT_EQ(Mixed.GetValue().Num(), 1);
	EXPECT_EQ(Errors.Num(), 1);
	EXPECT_EQ(Utf8(Errors[TEXT("e1")]), "NOT_MINTED");
}

TEST_F(FTeskuLibraryTest, ResolutionGoesInBatchesOfAHundredAndALaterFailureDropsEverything)
{
	// 150 ids are more than one batch and less than two full ones, so the split has to be 100 and
	// 50.
	TArray<FString> AssetIds;
	for (int32 Index = 0; Index < 150; ++Index)
	{
		const std::string Id = "asset " + std::to_string(Index);
		Library.AddAsset(WithFiles(Id, {{"usdz", "https://cdn.example/" + std::to_string(Index) + ".usdz", ""}}));
		AssetIds.Add(FString(Id));
	}
	const FTeskuHttpClient TheClient = Keyless();
	const FTeskuLibraryApi TheApi(TheClient);

	TMap<FString, FString> Errors;
	const auto Urls = OffGameThread([&]() { return TheApi.FetchDownloadUrls(AssetIds, {}, &Errors); });
	ASSERT_TRUE(Urls.HasValue()) << Utf8(Urls.GetError().Message);
	EXPECT_EQ(BatchSizes(TEXT("asset_ids"), Seen("POST", "/assets/download")), (std::vector<size_t>{100, 50}));
	EXPECT_EQ(Urls.GetValue().Num(), 150) << "merged over both batches";
	// Indices 100 to 149 travel in the second batch, so asset 120 can only have come from there.
	EXPECT_EQ(Utf8(Urls.GetValue()[TEXT("asset 120")]), "https://cdn.example/120.usdz");
	EXPECT_EQ(Errors.Num(), 0);

	// The second batch fails: the call fails, and the caller's error map stays as it was.
	Service.ClearRequests();
	// The route captures this counter by reference, so it has to stay alive for as long as the
	// route may be called.
	int Batch = 0;
	Service.Route("POST", Api("/assets/download"), [&Batch](const FFakeRequest&)
		{
			// The first batch succeeds but reports an error for "asset 1"; each later request is
			// refused. That error is what must not leak into the caller's map.
			return ++Batch == 1 ? FFakeResponse::Json(200, "{\"assets\":[],\"errors\":[{\"asset_id\":\"asset 1\",\"code\":\"X\"}]}")
								: FFakeResponse::Error(400, "BAD_BATCH", "Bad batch");
		});
	TMap<FString, FString> Held;
	Held.Add(TEXT("earlier"), TEXT("kept"));
	// Held is written only once every batch has succeeded. The error from the first batch is
	// therefore discarded together with its files.
	const auto Files = OffGameThread([&]() { return TheApi.FetchAssetFiles(AssetIds, Once(), &Held); });
	ASSERT_TRUE(Files.HasError());
	EXPECT_EQ(Files.GetError().Status, 400);
	EXPECT_EQ(Utf8(Files.GetError().Code), "BAD_BATCH");
	ASSERT_EQ(Held.Num(), 1);
	EXPECT_EQ(Utf8(Held[TEXT("earlier")]), "kept");
	// Both batches were really sent, so the failure came from the second one and not from an early
	// stop.
	EXPECT_EQ(Batch, 2);

	// No ids: nothing is sent, the error map is emptied.
	Service.ClearRequests();
	// The route above is still installed and would answer 400 to a third request, so a success
	// here already implies that none was made.
	const auto Nothing = OffGameThread([&]() { return TheApi.FetchAssetFiles({}, {}, &Held); });
	ASSERT_TRUE(Nothing.HasValue());
	EXPECT_EQ(Nothing.GetValue().Num(), 0);
	EXPECT_EQ(Held.Num(), 0);
	EXPECT_EQ(Service.Count(), 0u);
}

TEST_F(FTeskuLibraryTest, OnePackageAddressComesFromTheDetailFirst)
{
	struct FCase
	{
		const char* Name;
		std::string Detail;
		const char* Url;
		// The value expected in the out parameter, which does not simply mirror enriched_status.
		bool bMinted;
		// How many batch resolutions may follow the detail: 0 when it holds a link, 1 when it does
		// not.
		size_t Resolutions;
	};
	// Within a package object download_url is preferred to url, and usdz is preferred to
	// basic_usdz. In the fourth case the status is "succeeded" but the link is the basic one, so
	// minted stays false. In the last case usdz is a string rather than an object and counts as
	// absent.
	const FCase Cases[] = {
		{"usdz with its download address, minted", R"({"id":"a b","enriched_status":"SUCCEEDED","usdz":{"download_url":"https://cdn.example/u.usdz","url":"https://cdn.example/other"}})",
			"https://cdn.example/u.usdz", true, 0},
		{"usdz with only a url, minting", R"({"id":"a b","enriched_status":"processing","usdz":{"url":"https://cdn.example/u2.usdz"}})",
			"https://cdn.example/u2.usdz", false, 0},
		{"usdz without a status", R"({"id":"a b","usdz":{"download_url":"https://cdn.example/u3.usdz"}})", "https://cdn.example/u3.usdz", false, 0},
		{"only a basic package, minted all the same", R"({"id":"a b","enriched_status":"succeeded","usdz":{},"basic_usdz":{"url":"https://cdn.example/b.usdz"}})",
			"https://cdn.example/b.usdz", false, 0},
		{"no package in the detail", R"({"id":"a b","usdz":"https://cdn.example/not-an-object"})", "https://cdn.example/batch.usdz", false, 1},
	};
	// Only the last case reaches this address; its distinct name shows which route answered.
	Library.AddAsset(WithFiles("a b", {{"usdz", "https://cdn.example/batch.usdz", ""}}));
	const FTeskuHttpClient TheClient = Keyless();
	const FTeskuLibraryApi TheApi(TheClient);
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		Service.ClearRequests();
		Service.Enqueue("GET", Api("/assets/:id"), FFakeResponse::Json(200, Case.Detail));
		// Starts as the opposite of the expected value, so the check passes only if the call
		// itself wrote the flag, whichever path it took.
		bool bMinted = !Case.bMinted;
		const auto Url = OffGameThread([&]() { return TheApi.FetchUsdzDownloadUrl(TEXT("a b"), bMinted); });
		ASSERT_TRUE(Url.HasValue()) << Utf8(Url.GetError().Message);
		EXPECT_EQ(Utf8(Url.GetValue()), Case.Url);
		EXPECT_EQ(bMinted, Case.bMinted);
		ASSERT_FALSE(Seen("GET", "/assets/:id").empty());
		// The space in the id must arrive as %20, and the detail is asked for in the usdz format.
		EXPECT_EQ(Seen("GET", "/assets/:id")[0].Target, std::string(FFakeService::ApiPath) + "/assets/a%20b?format=usdz");
		EXPECT_EQ(Seen("POST", "/assets/download").size(), Case.Resolutions);
	}
}

TEST_F(FTeskuLibraryTest, ADetailTheServiceRefusesFallsBackWhileOtherFailuresAnswerAtOnce)
{
	// The three assets give the three outcomes of the batch resolution: an address, an error, and
	// neither of the two, because the basic file has no address.
	Library.AddAsset(WithFiles("fallback", {{"usdz", "https://cdn.example/f.usdz", ""}}));
	Library.AddAsset(Failing("refused", "NOT_MINTED", ""));
	Library.AddAsset(WithFiles("nothing", {{"basic_usdz", "", ""}}));
	const FTeskuHttpClient TheClient = Keyless();
	const FTeskuLibraryApi TheApi(TheClient);
	// Starts true so that the false expected after the fallback has to be written by the call.
	bool bMinted = true;

	// The service refuses the detail (an Api error): the batch resolution answers.
	Service.Enqueue("GET", Api("/assets/:id"), FFakeResponse::Error(409, "CONFLICT", "No detail now"));
	const auto Fallback = OffGameThread([&]() { return TheApi.FetchUsdzDownloadUrl(TEXT("fallback"), bMinted); });
	ASSERT_TRUE(Fallback.HasValue()) << Utf8(Fallback.GetError().Message);
	EXPECT_EQ(Utf8(Fallback.GetValue()), "https://cdn.example/f.usdz");
	EXPECT_FALSE(bMinted);

	// The detail's 404 does not reach the caller. The batch resolution is tried next, and its own
	// failure becomes the answer.
	Service.Enqueue("GET", Api("/assets/:id"), FFakeResponse::Error(404, "ASSET_NOT_FOUND", ""));
	const auto Unresolved = OffGameThread([&]() { return TheApi.FetchUsdzDownloadUrl(TEXT("refused"), bMinted); });
	ASSERT_TRUE(Unresolved.HasError());
	EXPECT_EQ(Utf8(Unresolved.GetError().Code), "download_resolve_failed");
	EXPECT_EQ(Utf8(Unresolved.GetError().Message), "Download resolve failed: refused: NOT_MINTED");

	// The batch resolution reports no error for this asset and has no address either. For a list
	// of ids that is an empty success, but a caller asking for one package needs a reason, so it
	// becomes the no_usd error.
	const auto Nothing = OffGameThread([&]() { return TheApi.FetchUsdzDownloadUrl(TEXT("nothing"), bMinted); });
	ASSERT_TRUE(Nothing.HasError());
	EXPECT_EQ(Nothing.GetError().Kind, ETeskuErrorKind::Service);
	EXPECT_EQ(Utf8(Nothing.GetError().Code), "no_usd");
	EXPECT_EQ(Utf8(Nothing.GetError().Message), "No USD package available for asset nothing.");

	// Refused sign-in, a time-out or a cancel is the answer: no resolution is asked for.
	Service.ClearRequests();
	Service.Enqueue("GET", Api("/assets/:id"), FFakeResponse::Error(401, "UNAUTHORIZED", "No"));
	const auto Refused = OffGameThread([&]() { return TheApi.FetchUsdzDownloadUrl(TEXT("fallback"), bMinted); });
	ASSERT_TRUE(Refused.HasError());
	// A 401 is classed as Auth and not as Api, and the fallback is taken only for Api errors.
	EXPECT_EQ(Refused.GetError().Kind, ETeskuErrorKind::Auth);
	Service.Enqueue("GET", Api("/assets/:id"), FFakeResponse::Stalled());
	// Without Once() a retry could repeat the stalled request and lengthen the wait beyond the 0.3
	// seconds set here.
	FTeskuRequestOptions Short = Once();
	Short.TimeoutSeconds = 0.3f;
	const auto TimedOut = OffGameThread([&]() { return TheApi.FetchUsdzDownloadUrl(TEXT("fallback"), bMinted, Short); });
	ASSERT_TRUE(TimedOut.HasError());
	// Only the kind that would lead to the fallback is ruled out; the exact kind is left open.
	EXPECT_NE(TimedOut.GetError().Kind, ETeskuErrorKind::Api);
	// Lets go of the held request before the next stalled answer is queued.
	Service.ReleaseStalled();
	Service.Enqueue("GET", Api("/assets/:id"), FFakeResponse::Stalled());
	// Already set before the call starts, so the outcome does not depend on timing. The options
	// hold only its address, so it must outlive the call.
	const std::atomic<bool> Cancelled{true};
	FTeskuRequestOptions Cancelling;
	Cancelling.Cancel = &Cancelled;
	const auto Cancel = OffGameThread([&]() { return TheApi.FetchUsdzDownloadUrl(TEXT("fallback"), bMinted, Cancelling); });
	ASSERT_TRUE(Cancel.HasError());
	EXPECT_EQ(Cancel.GetError().Kind, ETeskuErrorKind::Cancelled);
	// Counted since the requests were cleared, so this covers the sign-in, time-out and cancel
	// calls together.
	EXPECT_EQ(Seen("POST", "/assets/download").size(), 0u);
}

TEST(FTeskuLibraryApiUnits, PackageLinksAndMintStatesOfADetail)
{
	// Takes the value without checking for an error, so the texts given to it must be valid JSON
	// objects.
	const auto Parse = [](const char* Text) { return FTeskuHttpClient::ParseJsonObject(FString(Text)).GetValue(); };
	struct FCase
	{
		const char* Detail;
		const char* Usdz;
		const char* Basic;
		const char* Mint;
	};
	// An empty download_url gives way to url, and a package that is a string gives no link. The
	// status is compared without regard to case, and one that is a number or missing reads as
	// not_minted.
	const FCase Cases[] = {
		{R"({"usdz":{"download_url":"d","url":"u"},"enriched_status":"Succeeded"})", "d", "", "minted"},
		{R"({"usdz":{"download_url":"","url":"u"},"basic_usdz":{"url":"b"},"enriched_status":"in_progress"})", "u", "b", "minting"},
		{R"({"usdz":"text","basic_usdz":{"download_url":"b"},"enriched_status":"failed"})", "", "b", "failed"},
		{R"({"enriched_status":5})", "", "", "not_minted"},
		{"{}", "", "", "not_minted"},
	};
	for (const FCase& Case : Cases)
	{
		const TSharedPtr<FJsonObject> Detail = Parse(Case.Detail);
		EXPECT_EQ(Utf8(FTeskuLibraryApi::UsdzLinkOf(Detail, FTeskuLibraryApi::UsdzRole())), Case.Usdz) << Case.Detail;
		EXPECT_EQ(Utf8(FTeskuLibraryApi::UsdzLinkOf(Detail, FTeskuLibraryApi::BasicUsdzRole())), Case.Basic) << Case.Detail;
		EXPECT_EQ(Utf8(FTeskuLibraryApi::MintStateFromDetail(Detail)), Case.Mint) << Case.Detail;
	}
	// A null detail is a valid argument and reads like an empty object: no link, not minted.
	EXPECT_EQ(Utf8(FTeskuLibraryApi::UsdzLinkOf(nullptr, FTeskuLibraryApi::UsdzRole())), "");
	EXPECT_EQ(Utf8(FTeskuLibraryApi::MintStateFromDetail(nullptr)), "not_minted");
}
