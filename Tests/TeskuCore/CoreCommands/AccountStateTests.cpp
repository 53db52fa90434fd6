// The account state: balance and flat prices from cached answers, and the credits and pricing
// jobs against the fake service.
#include <gtest/gtest.h>
#include "Commands/CommandTestHelpers.h"
#include "Commands/TeskuAccountState.h"
#include "CoreCommandTestSupport.h"
#include "Dom/JsonValue.h"
#include "Misc/ScopeLock.h"
#include "Api/TeskuGen3dCatalogue.h"
#include "Services/TeskuGenerateService.h"

using namespace JobTest;

namespace
{
	// Replaces all three cached answers under the state's lock, so no other thread sees a mixture.
	// A null argument clears its answer, which lets a test start from a known cache even though
	// the state is one shared object.
	void SetCache(const char* Credits, const char* Pricing, const char* StudioPricing)
	{
		FTeskuAccountState& State = FTeskuAccountState::Get();
		FScopeLock ScopeLock(&State.Lock);
		State.Credits = Credits ? JsonObject(Credits) : nullptr;
		State.Pricing = Pricing ? JsonObject(Pricing) : nullptr;
		State.StudioPricing = StudioPricing ? JsonObject(StudioPricing) : nullptr;
	}

	// Displacement and the 2k normal are left out on purpose to show that a missing extra is
	// reported as null.
	const char* const SamplePricing =
		R"({"execution_costs":{"mesh_to_pbr":30,"mesh_to_pbr_batch_item":25,"image_to_pbr":20},"image_pbr_extras":{"tiling":10,"normal_1k":5}})";
	// The first 3D entry has no price, so the flat price has to come from the second one, 50.
	const char* const SampleStudio =
		R"({"execution_costs":{"image_generation":10,"3d_asset_edit":60},"generation_3d_costs":[{"model":"a"},{"default_credit_cost":50}]})";
}

// Adds nothing to the base fixture; the class exists so that gtest groups these tests under its
// name.
class FTeskuAccountStateTest : public FTeskuCoreCommandsTest
{
};

TEST_F(FTeskuAccountStateTest, BeforeAnyFetchEverythingIsUnknownAndNothingBlocksARun)
{
	// A balance of -1 means unknown, not empty. CanAfford lets any cost pass in that case, so a
	// run is not held back merely because nothing was fetched yet.
	EXPECT_EQ(FTeskuAccountState::Balance(), -1);
	EXPECT_TRUE(FTeskuAccountState::CanAfford(1000000));
	// Each price key is present from the start with null for unknown, so a reader can rely on the
	// shape of the object.
	EXPECT_EQ(Condensed(FTeskuAccountState::Get().Prices()),
		R"({"single_mesh":null,"batch_item":null,"image_pbr":null,"image_pbr_extras":{"tiling":null,"displacement":null,"normal_1k":null,"normal_2k":null},)"
		R"("image_generation":null,"generate_3d":null,"asset_edit_3d":null,"retexture_sequential":null,"image_edit":null})");
	EXPECT_EQ(Condensed(FTeskuAccountState::Get().ToJson()),
		R"({"credits":null,"pricing":null,"studio_pricing":null,"credits_at":"","latest_version":"","update_available":false,)"
		R"("update_checked_at":"","update_note":""})");
}

TEST_F(FTeskuAccountStateTest, TheBalanceIsTheWholeNumberOfCredits)
{
	struct FCase
	{
		const char* Credits;
		int64 Balance;
	};
	// The balance is cut, not rounded: 99.9 gives 99. Numeric text converts, while other text,
	// null and a missing key all give the unknown balance -1.
	const FCase Cases[] = {
		{R"({"total_credits":100})", 100},
		{R"({"total_credits":99.9})", 99},
		{R"({"total_credits":"42"})", 42},
		{R"({"total_credits":"lots"})", -1},
		{R"({"total_credits":null})", -1},
		{R"({"credits":5})", -1},
		// Beyond int64 the balance is held at its top instead of being undefined.
		{R"({"total_credits":1e30})", std::numeric_limits<int64>::max()},
	};
	for (const FCase& Case : Cases)
	{
		SetCache(Case.Credits, nullptr, nullptr);
		EXPECT_EQ(FTeskuAccountState::Balance(), Case.Balance) << Case.Credits;
	}

	SetCache(R"({"total_credits":100})", nullptr, nullptr);
	// A cost equal to the balance is affordable, 100 out of 100. A cost of -1 is an unknown price
	// and does not block.
	EXPECT_TRUE(FTeskuAccountState::CanAfford(100));
	EXPECT_FALSE(FTeskuAccountState::CanAfford(101));
	EXPECT_TRUE(FTeskuAccountState::CanAfford(-1));
}

TEST_F(FTeskuAccountStateTest, PricesAreFlatWholeNumbersFromBothLists)
{
	// The first three prices and the extras come from the public list, and the image and 3D prices
	// from the studio list. With no "3d_retexture" cost in the sample, asset_edit_3d takes the 60
	// of "3d_asset_edit".
	SetCache(nullptr, SamplePricing, SampleStudio);
	EXPECT_EQ(Condensed(FTeskuAccountState::Get().Prices()),
		R"({"single_mesh":30,"batch_item":25,"image_pbr":20,"image_pbr_extras":{"tiling":10,"displacement":null,"normal_1k":5,"normal_2k":null},)"
		R"("image_generation":10,"generate_3d":50,"asset_edit_3d":60,"retexture_sequential":null,"image_edit":null})");
	// The command reply must carry the same prices as the direct call.
	EXPECT_EQ(Condensed(Result(TEXT("get_state"))->GetObjectField(TEXT("prices"))), Condensed(FTeskuAccountState::Get().Prices()));

	// 12.7 is cut to 12. Both edit costs are present this time, and the retexture cost of 45 is
	// chosen over the 60. The text "7" is passed over, so the second entry gives 9.
	SetCache(nullptr, R"({"execution_costs":{"mesh_to_pbr":12.7}})",
		R"({"execution_costs":{"3d_retexture":45,"3d_asset_edit":60},"generation_3d_costs":[{"default_credit_cost":"7"},{"default_credit_cost":9}]})");
	const TSharedPtr<FJsonObject> Prices = FTeskuAccountState::Get().Prices();
	EXPECT_EQ(Prices->GetNumberField(TEXT("single_mesh")), 12);
	EXPECT_EQ(Prices->GetNumberField(TEXT("asset_edit_3d")), 45);
	// Only a JSON number counts as a 3D generation price.
	EXPECT_EQ(Prices->GetNumberField(TEXT("generate_3d")), 9);
}

TEST_F(FTeskuAccountStateTest, TheAccountBlockIsACopyOfTheCache)
{
	SetCache(R"({"total_credits":100})", SamplePricing, nullptr);
	const TSharedPtr<FJsonObject> Account = FTeskuAccountState::Get().ToJson();
	// This edits the object from ToJson, and the next line edits the one in the get_state reply.
	// If either shared data with the cache, the balance would become 1 or the mesh price would be
	// lost.
	Account->GetObjectField(TEXT("credits"))->SetNumberField(TEXT("total_credits"), 1);
	Result(TEXT("get_state"))->GetObjectField(TEXT("account"))->GetObjectField(TEXT("pricing"))->RemoveField(TEXT("execution_costs"));
	EXPECT_EQ(FTeskuAccountState::Balance(), 100);
	EXPECT_EQ(FTeskuAccountState::Get().Prices()->GetNumberField(TEXT("single_mesh")), 30);
}

TEST_F(FTeskuAccountStateTest, RefreshCreditsWithoutAKeyStartsNothing)
{
	ForgetKey();
	// Compared with the number before, not with zero, because the job manager is shared and may
	// already list other jobs.
	const int32 Before = FTeskuJobManager::Get().List(false).Num();
	const FTeskuEnvelope Envelope = Run(TEXT("refresh_credits"));
	EXPECT_FALSE(Envelope.Ok());
	EXPECT_EQ(ErrorCode(Envelope), "auth");
	EXPECT_EQ(ErrorMessage(Envelope), "Set your Tesku API key in Editor Preferences > Plugins > Tesku.");
	EXPECT_FALSE(Run(TEXT("refresh_pricing")).Ok());
	EXPECT_EQ(FTeskuJobManager::Get().List(false).Num(), Before);
	// Neither command may reach the service: the key is checked before a job is started.
	EXPECT_EQ(Service.Count(), 0u);
}

TEST_F(FTeskuAccountStateTest, RefreshCreditsAnswersAtOnceAndFillsTheBalance)
{
	// The delay keeps the first job running while the second call is made; with an immediate
	// answer the second call could find it finished and start a new one.
	FakeAccount::RouteCredits(Service, FFakeResponse::Json(200, FakeAccount::CreditsBody(1234)).WithDelay(0.3));
	const TSharedPtr<FJsonObject> First = Result(TEXT("refresh_credits"));
	EXPECT_EQ(Keys(First), (std::vector<std::string>{"job_id", "job"}));
	EXPECT_EQ(Utf8(First->GetObjectField(TEXT("job"))->GetStringField(TEXT("kind"))), "refresh_credits");
	EXPECT_TRUE(First->GetObjectField(TEXT("job"))->GetArrayField(TEXT("log")).IsEmpty());
	// A second call while the first runs joins it: no second thread, no second request.
	const TSharedPtr<FJsonObject> Second = Result(TEXT("refresh_credits"));
	EXPECT_EQ(Utf8(First->GetStringField(TEXT("job_id"))), Utf8(Second->GetStringField(TEXT("job_id"))));

	// Once the first job is finished there is nothing left to join, so the third call must get a
	// new id.
	const TSharedRef<FTeskuJob> Job = FinishedJob(First);
	const TSharedPtr<FJsonObject> Third = Result(TEXT("refresh_credits"));
	EXPECT_NE(Utf8(First->GetStringField(TEXT("job_id"))), Utf8(Third->GetStringField(TEXT("job_id"))));
	FinishedJob(Third);
	EXPECT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded);
	EXPECT_EQ(Job->GetResult()->GetNumberField(TEXT("total_credits")), 1234);
	EXPECT_EQ(FTeskuAccountState::Balance(), 1234);
	EXPECT_FALSE(FTeskuAccountState::Get().ToJson()->GetStringField(TEXT("credits_at")).IsEmpty());
	// Three calls but two requests, since the first two shared one job.
	EXPECT_EQ(FakeAccount::CreditsRequests(Service), 2u);
	const std::vector<FFakeRequest> Seen = Service.Requests("GET", FakeAccount::Api("/account/credits"));
	EXPECT_EQ(Seen[0].Header("Authorization"), "Bearer " + Utf8(TestKey));

	// The job's result and the cache are separate objects.
	Job->GetResult()->SetNumberField(TEXT("total_credits"), 1);
	EXPECT_EQ(FTeskuAccountState::Balance(), 1234);
}

TEST_F(FTeskuAccountStateTest, ARunningPricingRefreshIsJoinedByASecondCall)
{
	// Delaying the public list is enough to hold the whole job open, so the second call finds it
	// running.
	FakeAccount::RoutePricing(Service, FFakeResponse::Json(200, FakeAccount::PricingBody).WithDelay(0.3));
	FakeAccount::RouteStudioPricing(Service, FFakeResponse::Json(200, FakeAccount::StudioPricingBody));
	const TSharedPtr<FJsonObject> First = Result(TEXT("refresh_pricing"));
	const TSharedPtr<FJsonObject> Second = Result(TEXT("refresh_pricing"));
	EXPECT_EQ(Utf8(First->GetStringField(TEXT("job_id"))), Utf8(Second->GetStringField(TEXT("job_id"))));
	EXPECT_EQ(FinishedJob(First)->GetStatus(), ETeskuJobStatus::Succeeded);
	// Equal job ids alone would not show that the joined call sent no request of its own.
	EXPECT_EQ(FakeAccount::PricingRequests(Service), 1u);
}

TEST_F(FTeskuAccountStateTest, AFailedCreditsRequestFailsTheJobAndKeepsTheCache)
{
	// The known balance of 7 makes it visible that a failed fetch neither clears nor replaces the
	// cache.
	SetCache(R"({"total_credits":7})", nullptr, nullptr);
	FakeAccount::RouteCredits(Service, FFakeResponse::Error(401, "UNAUTHORIZED", "Bad key"));
	const TSharedRef<FTeskuJob> Job = FinishedJob(Result(TEXT("refresh_credits")));
	EXPECT_EQ(Job->GetStatus(), ETeskuJobStatus::Failed);
	EXPECT_EQ(Job->GetError().Kind, ETeskuErrorKind::Auth);
	EXPECT_EQ(FTeskuAccountState::Balance(), 7);
}

TEST_F(FTeskuAccountStateTest, RefreshPricingStoresBothListsAndTheirFlatPrices)
{
	FakeAccount::RoutePricing(Service, FFakeResponse::Json(200, FakeAccount::PricingBody));
	FakeAccount::RouteStudioPricing(Service, FFakeResponse::Json(200, FakeAccount::StudioPricingBody));
	const TSharedRef<FTeskuJob> Job = FinishedJob(Result(TEXT("refresh_pricing")));
	ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded);
	// With both requests answered, the result holds both lists; the next tests cover what it holds
	// when one fails.
	EXPECT_EQ(Keys(Job->GetResult()), (std::vector<std::string>{"pricing", "studio_pricing"}));
	// Here the prices come by way of the job instead of SetCache, and the two bodies together fill
	// in each key.
	EXPECT_EQ(Condensed(FTeskuAccountState::Get().Prices()),
		R"({"single_mesh":30,"batch_item":25,"image_pbr":20,"image_pbr_extras":{"tiling":10,"displacement":8,"normal_1k":5,"normal_2k":7},)"
		R"("image_generation":10,"generate_3d":50,"asset_edit_3d":45,"retexture_sequential":70,"image_edit":12})");
}

TEST_F(FTeskuAccountStateTest, AStudioPriceListWithTextureOptionsPricesACreateAsTheServiceCharges)
{
	// The texture options sit five levels down; each one prices its resolution.
	const char* const Studio =
		R"({"generation_3d_costs":[{"model":"meshy_6","default_credit_cost":40,"custom_polygon_credit_cost":45,"texture_options":[)"
		R"({"texture_resolution":"4k","default_credit_cost":40,"custom_polygon_credit_cost":45},)"
		R"({"texture_resolution":"8k","default_credit_cost":60,"custom_polygon_credit_cost":70}]}]})";
	FakeAccount::RoutePricing(Service, FFakeResponse::Json(200, FakeAccount::PricingBody));
	FakeAccount::RouteStudioPricing(Service, FFakeResponse::Json(200, Studio));
	ASSERT_EQ(FinishedJob(Result(TEXT("refresh_pricing")))->GetStatus(), ETeskuJobStatus::Succeeded);

	// The lock is held just long enough to copy the pointer. The shared pointer then keeps this
	// list alive, even if a later refresh puts another one in the cache.
	TSharedPtr<FJsonObject> Kept;
	{
		FTeskuAccountState& State = FTeskuAccountState::Get();
		FScopeLock ScopeLock(&State.Lock);
		Kept = State.StudioPricing;
	}
	EXPECT_EQ(Condensed(Kept), Condensed(JsonObject(Studio))) << "kept whole, as sent";
	struct FCase
	{
		const TCHAR* Texture;
		int32 Polygons;
		int32 Credits;
	};
	// Each row is a texture, a polygon count and the expected price. A polygon count of 0 takes
	// the default price and a given count the custom one, so 8k costs 60 or 70. 2k has no texture
	// option of its own, and its 45 equals the entry's own custom polygon price.
	const FCase Cases[] = {{TEXT("8k"), 0, 60}, {TEXT("8k"), 100000, 70}, {TEXT("4k"), 0, 40}, {TEXT("2k"), 100000, 45}};
	const FTeskuGen3dCatalogue Catalogue = FTeskuGen3dCatalogue::Fallback();
	for (const FCase& Case : Cases)
	{
		// Resolve turns the model, polygon count and texture into the selection that both price
		// calls take. Cost is handed the list, while CreateCost has to find the cached lists
		// itself. For 8k without a polygon count this gives 60, and 60 + 30 = 90 for a Create.
		const FTeskuGen3dSelection Selection = Catalogue.Resolve(TEXT("meshy_6"), Case.Polygons, Case.Texture);
		EXPECT_EQ(FTeskuGen3dCatalogue::Cost(Kept, Selection), Case.Credits) << Utf8(Case.Texture) << " " << Case.Polygons;
		// A Create adds the textures' own price from the public list (30).
		EXPECT_EQ(FTeskuGenerateService::Get().CreateCost(Selection), Case.Credits + 30) << Utf8(Case.Texture) << " " << Case.Polygons;
	}
}

TEST_F(FTeskuAccountStateTest, AStudioPriceFailureStillSucceedsAndKeepsTheLastStudioPrices)
{
	// Fills in older studio prices first, so that the test can tell keeping them from clearing
	// them.
	SetCache(nullptr, nullptr, SampleStudio);
	FakeAccount::RoutePricing(Service, FFakeResponse::Json(200, FakeAccount::PricingBody));
	FakeAccount::RouteStudioPricing(Service, FFakeResponse::Error(403, "PLAN_FEATURE_REQUIRED", "Studio is not in your plan."));
	const TSharedRef<FTeskuJob> Job = FinishedJob(Result(TEXT("refresh_pricing")));
	ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded);
	// The result names just what this job fetched. The older studio list is still in the cache but
	// is not reported as new.
	EXPECT_EQ(Keys(Job->GetResult()), (std::vector<std::string>{"pricing"}));
	TArray<FTeskuJobLogEntry> Lines;
	// Reading from 0 gives the whole log, which must hold the one warning and nothing else.
	Job->LogSince(0, Lines);
	ASSERT_EQ(Lines.Num(), 1);
	EXPECT_EQ(Lines[0].Level, ETeskuJobLogLevel::Warning);
	EXPECT_TRUE(Lines[0].Message.StartsWith(TEXT("Studio prices unavailable: ")));
	EXPECT_TRUE(Lines[0].Message.Contains(TEXT("Studio is not in your plan.")));

	// The prices now mix two fetches: 30 comes from the new public list, and 10 and 60 from the
	// older studio list.
	const TSharedPtr<FJsonObject> Prices = FTeskuAccountState::Get().Prices();
	EXPECT_EQ(Prices->GetNumberField(TEXT("single_mesh")), 30);
	EXPECT_EQ(Prices->GetNumberField(TEXT("image_generation")), 10);
	EXPECT_EQ(Prices->GetNumberField(TEXT("asset_edit_3d")), 60);
}

TEST_F(FTeskuAccountStateTest, APublicPriceFailureFailsTheJobWithoutAskingForStudioPrices)
{
	// The public list is fetched first and the job depends on it. Its failure ends the job before
	// the studio request, even though that route would have answered.
	FakeAccount::RoutePricing(Service, FFakeResponse::Error(400, "BAD_REQUEST", "No prices today."));
	FakeAccount::RouteStudioPricing(Service, FFakeResponse::Json(200, FakeAccount::StudioPricingBody));
	const TSharedRef<FTeskuJob> Job = FinishedJob(Result(TEXT("refresh_pricing")));
	EXPECT_EQ(Job->GetStatus(), ETeskuJobStatus::Failed);
	// One request shows that this failure is not tried again.
	EXPECT_EQ(FakeAccount::PricingRequests(Service), 1u);
	EXPECT_EQ(FakeAccount::StudioPricingRequests(Service), 0u);
	// The key is there with a JSON null, so the returned pointer can be followed to read its type.
	EXPECT_EQ(FTeskuAccountState::Get().Prices()->TryGetField(TEXT("image_generation"))->Type, EJson::Null);
}

TEST_F(FTeskuAccountStateTest, AFetchUnderWayWhenTheAccountChangesKeepsNothing)
{
	// The delay leaves time to change the account while the answer is still on its way.
	FakeAccount::RouteCredits(Service, FFakeResponse::Json(200, FakeAccount::CreditsBody(900)).WithDelay(0.5));
	const TSharedPtr<FJsonObject> Started = Result(TEXT("refresh_credits"));
	// Waits until the service has received the request. Without this the new key could be set
	// before the fetch began, and the 900 would then rightly belong to the new account and be
	// kept.
	ASSERT_TRUE(Service.WaitForRequests(1, 10.0));
	Result(TEXT("configure"), R"({"api_key":"qoj_test_ffffffffffffffffffffffffffffffff"})");

	const TSharedRef<FTeskuJob> Job = FinishedJob(Started);
	// The request itself went well, so the job succeeds. Its answer belongs to the former account,
	// though, so the balance stays unknown and a warning in the log is the one trace of it.
	EXPECT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded);
	EXPECT_EQ(FTeskuAccountState::Balance(), -1);
	TArray<FTeskuJobLogEntry> Lines;
	Job->LogSince(0, Lines);
	ASSERT_EQ(Lines.Num(), 1);
	EXPECT_EQ(Lines[0].Level, ETeskuJobLogLevel::Warning);
}

TEST_F(FTeskuAccountStateTest, AnOversizedCreditsAnswerFailsOnceAndKeepsNothing)
{
	// Credits answers are a few hundred bytes: a huge one is refused, not kept and echoed in
	// every get_state, and not asked for again.
	std::string Huge = R"({"total_credits":5,"pad":")" + std::string((size_t)FTeskuAccountState::MaxAnswerBytes, 'p') + R"("})";
	// The padding alone is as long as the limit, so the JSON around it takes the body just past
	// it. The 5 credits are there so that a kept answer would show up as a balance of 5 instead of
	// -1.
	FakeAccount::RouteCredits(Service, FFakeResponse::Json(200, Huge));
	const TSharedRef<FTeskuJob> Job = FinishedJob(Result(TEXT("refresh_credits")));
	EXPECT_EQ(Job->GetStatus(), ETeskuJobStatus::Failed);
	EXPECT_NE(Utf8(Job->GetError().Message).find("is larger than 262144 bytes"), std::string::npos) << Utf8(Job->GetError().Message);
	// The same request would bring the same oversized answer, so it is sent once.
	EXPECT_EQ(FakeAccount::CreditsRequests(Service), 1u);
	EXPECT_EQ(FTeskuAccountState::Balance(), -1);
}

// Uses TEST without the fixture because Kept works on the object it is given and needs neither the
// service nor the shared state. The answer mixes ordinary fields, which must survive unchanged,
// with one array that is too long and one chain that is too deep.
TEST(FTeskuAccountStateKept, TheCacheKeepsBoundedCopiesOfAnswers)
{
	const TSharedPtr<FJsonObject> Answer = JsonObject(R"({"total_credits":7,"plan":"pro","a":{"b":{"c":{"d":[{"e":1}]}}},"costs":{"x":1}})");
	TArray<TSharedPtr<FJsonValue>> Many;
	// 100 elements over the limit, so the copy has to stop at exactly MaxKeptMembers.
	for (int32 Index = 0; Index < FTeskuAccountState::MaxKeptMembers + 100; ++Index) { Many.Add(MakeShared<FJsonValueNumber>(Index)); }
	Answer->SetArrayField(TEXT("many"), Many);
	// Deeper than any document of the service nests.
	TSharedPtr<FJsonObject> Deep = MakeShared<FJsonObject>();
	Answer->SetObjectField(TEXT("deep"), Deep);
	// Each new object is attached to the previous one before Deep moves on to it. The variable
	// ends at the innermost object, while the answer still holds the chain from its top.
	for (int32 Level = 0; Level < FTeskuAccountState::MaxKeptDepth + 2; ++Level)
	{
		const TSharedPtr<FJsonObject> Next = MakeShared<FJsonObject>();
		Deep->SetObjectField(TEXT("next"), Next);
		Deep = Next;
	}

	const TSharedPtr<FJsonObject> Kept = FTeskuAccountState::Kept(Answer);
	EXPECT_EQ(Kept->GetNumberField(TEXT("total_credits")), 7);
	EXPECT_EQ(Utf8(Kept->GetStringField(TEXT("plan"))), "pro");
	EXPECT_EQ(Kept->GetObjectField(TEXT("costs"))->GetNumberField(TEXT("x")), 1);
	EXPECT_EQ(Condensed(Kept->GetObjectField(TEXT("a"))), R"({"b":{"c":{"d":[{"e":1}]}}})") << "what the documents hold is kept whole";
	EXPECT_EQ(Kept->GetArrayField(TEXT("many")).Num(), FTeskuAccountState::MaxKeptMembers);
	int32 Levels = 0;
	// Counts the objects below "deep" by following "next" until the key is gone. HasField is also
	// true for a null field, so the cut has to leave the key out, not set it to null.
	for (TSharedPtr<FJsonObject> Level = Kept->GetObjectField(TEXT("deep")); Level->HasField(TEXT("next")); Level = Level->GetObjectField(TEXT("next"))) { ++Levels; }
	// The answer itself and the "deep" object take the first two levels, which leaves MaxKeptDepth
	// - 2 for the chain. A bound of 8, for example, would keep 6 of its links.
	EXPECT_EQ(Levels, FTeskuAccountState::MaxKeptDepth - 2) << "a malformed answer is cut at the depth bound";
	// A copy: the answer is not shared.
	Kept->SetNumberField(TEXT("total_credits"), 1);
	EXPECT_EQ(Answer->GetNumberField(TEXT("total_credits")), 7);
}

