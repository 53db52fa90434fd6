// The Create request fixed from the state, its credit cost, the row of new image nodes, the
// catalogue refresh, and the texts every run's start and finish leave behind.
#include <atomic>
#include <memory>
#include <gtest/gtest.h>
#include "Commands/CommandTestHelpers.h"
#include "Commands/TeskuAccountState.h"
#include "FakeAccountEndpoints.h"
#include "GenerateTestSupport.h"
#include "HAL/PlatformProcess.h"
#include "Jobs/TeskuJobContext.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/ScopeLock.h"
#include "Settings/TeskuProjectUserState.h"

namespace
{
	// Puts both price documents into the shared account state. A null argument clears its
	// document, so each case sets the whole pair and nothing carries over from the case before.
	void SetPrices(const char* General, const char* Studio)
	{
		FTeskuAccountState& Account = FTeskuAccountState::Get();
		// One lock spans both writes, so a reader that takes the same lock can't see a new general
		// document next to an old studio one.
		FScopeLock Lock(&Account.Lock);
		Account.Pricing = General ? ObjectOf(General) : nullptr;
		Account.StudioPricing = Studio ? ObjectOf(Studio) : nullptr;
	}
}

class FGenerateRequestTest : public FGenerateTest
{
protected:
	// Fills in what BuildCreateRequest needs to accept that an image is held. The project p-img is
	// where the image's node lives, not the save target, so a request is still refused with
	// no_project until UseProject has run.
	void HoldImage()
	{
		FTeskuGenerateState& State = Access::State();
		State.ProjectId = TEXT("p-img");
		State.GraphId = TEXT("root");
		State.SourceNodeId = TEXT("n1");
		State.ImageAssetId = TEXT("img-1");
		State.Row = 2;
	}
};

TEST_F(FGenerateRequestTest, ChecksComeInOrderConditionImageThenImageThenProject)
{
	FTeskuConditionRequest Bad;
	Bad.Path = FString(TEXT("/no/such/condition.png"));
	auto Code = [](const TValueOrError<FTeskuCreateRequest, FTeskuError>& Built) { return Built.HasError() ? Utf8(Built.GetError().Code) : std::string("ok"); };

	// Three things are wrong at this point: the condition path doesn't exist, no image is held and
	// no target is set. The reported code shows which check comes first, and repeating the call
	// once an image is held shows that the order stays the same.
	EXPECT_EQ(Code(Access::BuildCreateRequest({}, FString(), 0, FString(), Bad)), "invalid_condition_image");
	const auto NoImage = Access::BuildCreateRequest({}, FString(), 0, FString(), FTeskuConditionRequest());
	EXPECT_EQ(Code(NoImage), "no_image");
	EXPECT_EQ(Utf8(NoImage.GetError().Message), "Generate or import an image first.");
	HoldImage();
	EXPECT_EQ(Code(Access::BuildCreateRequest({}, FString(), 0, FString(), Bad)), "invalid_condition_image");
	// The condition request has no path and an image is held, so the missing save target is what
	// remains to be refused.
	EXPECT_EQ(Code(Access::BuildCreateRequest({}, FString(), 0, FString(), FTeskuConditionRequest())), "no_project");
	EXPECT_TRUE(Generate().GetState().ConditionImage.IsEmpty()) << "a refused path is not stored";

	UseProject("Props");
	const FString Condition = WriteFile("cond.png", PngBytes());
	FTeskuConditionRequest Good;
	Good.Path = Condition;
	const auto Built = Access::BuildCreateRequest(true, TEXT("meshy_6"), 0, FString(), Good);
	ASSERT_TRUE(Built.HasValue()) << Utf8(Built.GetError().Message);
	const FTeskuCreateRequest& Request = Built.GetValue();
	EXPECT_EQ(Request.Project.Name, TEXT("Props"));
	// The request carries two places: the graph that holds the source node (p-img) and the project
	// that new work is saved to (Props). Mixing them up would look for node n1 in the wrong
	// project.
	EXPECT_EQ(Request.Graph, FTeskuGraphRef(TEXT("p-img"), TEXT("root")));
	EXPECT_EQ(Request.SourceNodeId, TEXT("n1"));
	EXPECT_EQ(Request.Label, TEXT("Tesku Asset")) << "no label stored";
	EXPECT_EQ(Request.Row, 2);
	EXPECT_TRUE(Request.bWaitForMint);
	EXPECT_EQ(Request.Selection.Model.Id, TEXT("meshy_6"));
	EXPECT_EQ(Request.Condition.Path, Condition);
	EXPECT_EQ(Generate().GetState().ConditionImage, Condition) << "a path that was picked is stored";

	Access::State().PolygonCount = 30000;
	Access::State().bWaitForMint = true;
	// The stored state says wait and 30000 polygons, while the call says false and -5. False is a
	// real choice and wins, but a count of -5 means not given, so the stored 30000 is used. The
	// empty condition request falls back to the stored path in the same way.
	const auto Stored = Access::BuildCreateRequest(false, FString(), -5, FString(), FTeskuConditionRequest());
	ASSERT_TRUE(Stored.HasValue());
	EXPECT_FALSE(Stored.GetValue().bWaitForMint) << "the caller's choice wins";
	// The expected count goes through Selection as well, so the check holds however the chosen
	// model treats 30000.
	EXPECT_EQ(Stored.GetValue().Selection.PolygonCount, Generate().Selection(FString(), 30000, FString()).PolygonCount);
	EXPECT_EQ(Stored.GetValue().Condition.Path, Condition) << "the stored condition image is used again";
}

TEST_F(FGenerateRequestTest, TheCreateCostAddsTheTexturePriceToTheModelsPrice)
{
	// Built from empty arguments, which should match what CreateCost without an argument works out
	// from the untouched state. Both forms are checked against the same number for each case.
	const FTeskuGen3dSelection Chosen = Generate().Selection(FString(), 0, FString());
	struct FCase
	{
		const char* Name;
		const char* General;
		const char* Studio;
		int32 Credits;
	};
	// The model's price is required and the texture price is an extra. Studio prices alone give
	// 50; the general prices add 30, which makes 80; 30.9 is cut to 30 and gives 80 again. A cost
	// of -1 means unknown, also when prices are loaded but don't list the chosen model.
	const FCase Cases[] = {
		{"no prices", nullptr, nullptr, -1},
		{"general prices only", FakeAccount::PricingBody, nullptr, -1},
		{"studio prices only", nullptr, FakeAccount::StudioPricingBody, 50},
		{"both", FakeAccount::PricingBody, FakeAccount::StudioPricingBody, 80},
		{"a fraction is cut", R"({"execution_costs":{"mesh_to_pbr":30.9}})", FakeAccount::StudioPricingBody, 80},
		{"the model is not priced", FakeAccount::PricingBody, R"({"generation_3d_costs":[{"model":"other","default_credit_cost":5}]})", -1},
	};
	for (const FCase& Case : Cases)
	{
		SetPrices(Case.General, Case.Studio);
		EXPECT_EQ(Generate().CreateCost(Chosen), Case.Credits) << Case.Name;
		EXPECT_EQ(Generate().CreateCost(), Case.Credits) << Case.Name;
	}
	// The account state is shared by the whole process, so the last case's prices are cleared for
	// whatever runs next.
	SetPrices(nullptr, nullptr);
}

TEST_F(FGenerateRequestTest, NewImageNodesGoBelowTheImageAndEveryCandidate)
{
	FTeskuGenerateState& State = Access::State();
	State.Row = 2;
	// With no source node the stored row is still free, so it is used as it stands and not raised
	// by one.
	EXPECT_EQ(Access::NextRow(), 2) << "no image node yet";
	State.SourceNodeId = TEXT("n1");
	State.Candidates.Add(FTeskuImageCandidate{TEXT("a"), TEXT("i"), TEXT("/p"), TEXT("l"), TEXT("p"), 3});
	State.Candidates.Add(FTeskuImageCandidate{TEXT("b"), TEXT("j"), TEXT("/p"), TEXT("l"), TEXT("p"), 5});
	// The new row is one below the lowest row in use: the largest of 2, 3 and 5 is 5, which gives
	// 6.
	EXPECT_EQ(Access::NextRow(), 6);
	// Now the held image is lower than both candidates, so the largest of 9, 3 and 5 gives 10.
	// Looking at the candidates alone would put a new node at row 6, above the image.
	State.Row = 9;
	EXPECT_EQ(Access::NextRow(), 10);
}

TEST_F(FGenerateRequestTest, TheCatalogueRefreshReplacesTheModelsOrKeepsThemOnFailure)
{
	const int32 Before = Generate().GetCatalogue().Models.Num();
	// The same answer that a project listing tolerates makes this job fail, since reading the
	// capabilities is its whole task. The models already loaded stay.
	Service.Enqueue("GET", FFakeStudio::Api("/mcp/capabilities"), FFakeResponse::Error(400, "NOPE", "no"));
	const TSharedRef<FTeskuJob> Failed = Finished(Generate().RefreshCatalogue());
	EXPECT_EQ(Failed->GetStatus(), ETeskuJobStatus::Failed);
	EXPECT_EQ(Generate().GetCatalogue().Models.Num(), Before);

	// The answer holds a single model, so a count of 1 afterwards shows that the list is replaced
	// and not merged with the earlier one.
	Service.Enqueue("GET", FFakeStudio::Api("/mcp/capabilities"), FFakeResponse::Json(200,
		R"({"generation_3d_models":[{"model":"solo_model","display_name":"Solo","polygon_count_options":[1000],"default_polygon_count":1000}]})"));
	int32 Changes = 0;
	// Added after the failed refresh, so Changes counts the successful one alone. The lambda holds
	// a reference to a local variable, so it must be removed before the test returns.
	const FDelegateHandle Handle = Generate().OnChanged.AddLambda([&Changes]() { ++Changes; });
	const TSharedRef<FTeskuJob> Done = Finished(Generate().RefreshCatalogue());
	Generate().OnChanged.Remove(Handle);
	ASSERT_EQ(Done->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Done->GetError().Message);
	EXPECT_EQ(JsonOf(Done->GetResult()), R"({"models":1})");
	ASSERT_EQ(Generate().GetCatalogue().Models.Num(), 1);
	EXPECT_EQ(Generate().GetCatalogue().Models[0].Id, TEXT("solo_model"));
	EXPECT_EQ(Changes, 1);
	EXPECT_EQ(Utf8(Done->Kind), "refresh_capabilities");
	EXPECT_TRUE(Done->BusyKey.IsNone());
}

TEST_F(FGenerateRequestTest, EachRunsEndLeavesItsTextsAndRefreshesTheCreditsOnce)
{
	enum class EOutcome
	{
		Succeeded,
		Failed,
		Cancelled
	};
	struct FCase
	{
		const char* Name;
		FName Key;
		EOutcome Outcome;
		const char* Status;
		const char* ImageStatus;
		const char* CreateStatus;
		bool bCreateFailed;
	};
	const FName Create = FTeskuGenerateService::BusyKey();
	const FName Image = FTeskuGenerateService::ImageBusyKey();
	// Status follows the latest run, while the image and create texts are kept apart. The flag in
	// the last column is set by a failed create, not by a cancelled one. The image rows expect
	// true because the create run made beforehand failed, and an image run leaves that flag alone.
	const FCase Cases[] = {
		{"create succeeded", Create, EOutcome::Succeeded, "All done.", "before", "All done.", false},
		{"create failed", Create, EOutcome::Failed, "Failed. It broke.", "before", "Failed. It broke.", true},
		{"create cancelled", Create, EOutcome::Cancelled, "Cancelled.", "before", "Cancelled.", false},
		{"image succeeded", Image, EOutcome::Succeeded, "All done.", "All done.", "before", true},
		{"image failed", Image, EOutcome::Failed, "Failed. It broke.", "Failed. It broke.", "before", true},
		{"image cancelled", Image, EOutcome::Cancelled, "Cancelled.", "Cancelled.", "before", true},
	};
	for (const FCase& Case : Cases)
	{
		// The texts a run of the other kind left behind.
		const TSharedRef<FTeskuJob> Before = Finished(Access::StartRun(TEXT("before"), Case.Key == Create ? Image : Create, TEXT("before"),
			[](FTeskuJobContext& Context) -> FTeskuGenerateService::FObjectResult
			{
				Context.Progress(TEXT("before"), 1.0f);
				// A failed run's text is "Failed. " followed by the error message, so this leaves
				// "Failed. before" for the other kind. The checks below expect that text to
				// outlast the run under test.
				return MakeError(FTeskuError::Service(TEXT("before"), TEXT("x")));
			}));
		WaitJobs();
		// Counted after WaitJobs, so that the credit refresh caused by the earlier run is already
		// included. Otherwise it could be added to the run under test and make the difference 2.
		const size_t Refreshes = FakeAccount::CreditsRequests(Service);

		const EOutcome Outcome = Case.Outcome;
		// The worker writes its next text only once the starting one has been read.
		const std::shared_ptr<std::atomic<bool>> bStartRead = std::make_shared<std::atomic<bool>>(false);
		// The worker captures the shared pointer by value, so the flag stays alive for as long as
		// the worker does, even if a failed assertion leaves the test early.
		const FTeskuGenerateService::FJobResult Started = Access::StartRun(TEXT("test_run"), Case.Key, TEXT("Starting..."),
			[Outcome, bStartRead](FTeskuJobContext& Context) -> FTeskuGenerateService::FObjectResult
			{
				while (!bStartRead->load()) { FPlatformProcess::Sleep(0.001f); }
				if (Outcome == EOutcome::Cancelled)
				{
					// Waiting for the cancel, not racing it, makes sure that the run ends as
					// cancelled and doesn't reach the "All done." step.
					while (!Context.IsCancelled()) { FPlatformProcess::Sleep(0.001f); }
					return MakeError(FTeskuError::Cancelled());
				}
				Context.Progress(TEXT("All done."), 1.0f);
				// The error comes after "All done." has been reported, so the case also shows that
				// the failure text replaces the last progress text.
				if (Outcome == EOutcome::Failed) { return MakeError(FTeskuError::Service(TEXT("It broke."), TEXT("broken"))); }
				return MakeValue(MakeShared<FJsonObject>());
			});
		ASSERT_TRUE(Started.HasValue()) << Case.Name;
		EXPECT_EQ(Utf8(Generate().GetStatus()), "Starting...") << Case.Name;
		*bStartRead = true;
		// The worker's first loop watches just the flag. It notices this cancel in its second
		// loop, after the flag set above has let it through.
		if (Outcome == EOutcome::Cancelled) { FTeskuJobManager::Get().Cancel(Started.GetValue()->Id); }
		Finished(Started);
		// The end of a run starts a credit refresh as a job of its own. Waiting for it here makes
		// the request count below complete.
		WaitJobs();

		EXPECT_EQ(Utf8(Generate().GetStatus()), Case.Status) << Case.Name;
		EXPECT_EQ(Utf8(Generate().GetImageStatus()), Case.Key == Image ? Case.ImageStatus : "Failed. before") << Case.Name;
		EXPECT_EQ(Utf8(Generate().GetCreateStatus()), Case.Key == Create ? Case.CreateStatus : "Failed. before") << Case.Name;
		EXPECT_EQ(Generate().IsCreateFailed(), Case.bCreateFailed) << Case.Name;
		EXPECT_EQ(FakeAccount::CreditsRequests(Service), Refreshes + 1) << Case.Name << ": one credit refresh per ended run";
		(void)Before;
	}
}

TEST_F(FGenerateRequestTest, AStartTheJobManagerRefusesLeavesTheTextsAsTheyWere)
{
	std::atomic<bool> bRelease{false};
	// The holder takes the Create key and brings its own busy text. The start below is refused
	// with that text, "Held.", and its lambda doesn't run.
	const TSharedRef<FTeskuJob> Holder = JobTest::StartJob(TEXT("holder"), JobTest::WaitsFor(bRelease), FTeskuGenerateService::BusyKey(), TEXT("Held."));
	const FString Status = Generate().GetStatus();
	const FTeskuGenerateService::FJobResult Refused = Access::StartRun(TEXT("test_run"), FTeskuGenerateService::BusyKey(), TEXT("Generating mesh..."),
		[](FTeskuJobContext&) -> FTeskuGenerateService::FObjectResult { return MakeValue(MakeShared<FJsonObject>()); });
	ASSERT_TRUE(Refused.HasError());
	EXPECT_EQ(Refused.GetError().Kind, ETeskuErrorKind::Busy);
	EXPECT_EQ(Utf8(Refused.GetError().Message), "Held.");
	// The holder waits on this local flag, so it must be released and the job waited for before
	// the test returns.
	bRelease = true;
	JobTest::WaitFinalized(Holder);
	// The holder wasn't started through StartRun and leaves no texts behind. Anything but an empty
	// text here would be the "Generating mesh..." of the refused start.
	EXPECT_EQ(Utf8(Generate().GetStatus()), "");
	EXPECT_EQ(Utf8(Generate().GetCreateStatus()), "");
	EXPECT_FALSE(Generate().IsCreateFailed());
	EXPECT_EQ(Generate().StateJson()->GetStringField(TEXT("create_status")), TEXT(""));
	(void)Status;
}

TEST_F(FGenerateRequestTest, RunningJobsLendTheirMessagesAndBusyTexts)
{
	std::atomic<bool> bRelease{false};
	const TSharedRef<FTeskuJob> Image = JobTest::StartJob(TEXT("holder"), JobTest::WaitsFor(bRelease), FTeskuGenerateService::ImageBusyKey());
	FString Message;
	EXPECT_TRUE(Generate().IsRunning(&Message));
	// The job has reported no message yet. IsRunning hands that back as an empty text, while the
	// status getters below put "Starting..." in its place so that a running job isn't shown as
	// blank.
	EXPECT_EQ(Utf8(Message), "");
	EXPECT_EQ(Utf8(Generate().GetImageStatus()), "Starting...");
	EXPECT_EQ(Utf8(Generate().GetStatus()), "Starting...");
	EXPECT_FALSE(Generate().IsCreateRunning());
	// A job under the key with no busy text of its own gets the key's.
	const auto Refused = Generate().GenerateImage(TEXT("a chair"), true, 1);
	ASSERT_TRUE(Refused.HasError());
	EXPECT_EQ(Utf8(Refused.GetError().Message), "Images are already being made.");
	// The image job still holds its key at this point, and this one starts beside it. The two keys
	// are independent, so image and Create work can run at the same time, while a second run under
	// either key is refused.
	const TSharedRef<FTeskuJob> Create = JobTest::StartJob(TEXT("holder"), JobTest::WaitsFor(bRelease), FTeskuGenerateService::BusyKey());
	const auto CreateRefused = Generate().Create3dAsset({}, FString(), 0, FString(), true, FString(), FString(), FTeskuConditionRequest(), false);
	ASSERT_TRUE(CreateRefused.HasError());
	EXPECT_EQ(Utf8(CreateRefused.GetError().Message), "A Create run is already in progress.");
	EXPECT_TRUE(Generate().StateJson()->GetBoolField(TEXT("create_running")));
	// One flag frees both holders. Both are waited for, because both watch this local variable.
	bRelease = true;
	JobTest::WaitFinalized(Image);
	JobTest::WaitFinalized(Create);
}
