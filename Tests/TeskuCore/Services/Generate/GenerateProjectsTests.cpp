// The save-to project: the target, the default mode with its numbered projects and roll-over,
// the one-at-a-time default resolution, and the three project jobs.
#include <gtest/gtest.h>
#include "Commands/CommandTestHelpers.h"
#include "CoreGlobals.h"
#include "GenerateTestSupport.h"
#include "Jobs/TeskuJobManager.h"
#include "Settings/TeskuProjectUserState.h"
#include "Testing/EngineLoopTesting.h"

namespace
{
	// Gives the live settings object by reference. Tests use it both to set up the mode through
	// bSaveToDefault and to read back the number the service recorded in DefaultProjectNumber.
	UTeskuProjectUserState& User() { return *UTeskuProjectUserState::Get(); }
}

class FGenerateProjectsTest : public FGenerateTest
{
protected:
	/** Project creates the service received, by name. */
	std::vector<std::string> Creates() const
	{
		std::vector<std::string> Names;
		// The name comes from the JSON body that was sent, so the tests see the name the service
		// settled on after trimming or numbering. An empty vector means that no create request
		// went out.
		for (const FFakeRequest& Request : Seen("POST", "/mcp/projects")) { Names.push_back(Utf8(ObjectOf(Request.Body)->GetStringField(TEXT("name")))); }
		return Names;
	}
};

TEST_F(FGenerateProjectsTest, TheFirstListingOutsideTestsTurnsTheDefaultModeOnAndMakesUnrealOne)
{
	// The automatic switch to the default mode is held back while this global is set. Without this
	// line the listing would leave the target empty, as the next test shows.
	GIsAutomationTesting = false;
	Fake.AddProject("Props");
	Finished(Generate().RefreshProjects(false));
	EXPECT_TRUE(Generate().SavesToDefault());

	// The ticker step starts the job that makes the project.
	ASSERT_TRUE(UE::Testing::PumpUntil([]() { return !FTeskuGenerateService::Get().SaveTarget().ProjectId.IsEmpty(); }, 10.0));
	// The wait above ends as soon as the target has an id, which can be before the job has
	// finished its work. Draining first makes the requests, the recorded number and the list final
	// before they are read.
	DrainJobs();
	EXPECT_EQ(Creates(), (std::vector<std::string>{"Unreal 1"}));
	EXPECT_EQ(Generate().SaveTarget().Name, TEXT("Unreal 1"));
	EXPECT_EQ(Generate().SaveTarget().GraphId, TEXT("root"));
	EXPECT_EQ(User().DefaultProjectNumber, 1);
	EXPECT_EQ(Generate().GetProjects()[0].Name, TEXT("Unreal 1")) << "the new project goes first in the list";
}

TEST_F(FGenerateProjectsTest, UnderTestsTheFirstListingLeavesTheTargetEmptyUnlessAsked)
{
	Fake.AddProject("Props");
	Finished(Generate().RefreshProjects(false));
	// The account does have a project here, "Props", yet the listing neither picks it nor turns
	// the default mode on. A job that needs a target is then told to choose one.
	EXPECT_FALSE(Generate().SavesToDefault());
	EXPECT_TRUE(Generate().SaveTarget().ProjectId.IsEmpty());
	const TValueOrError<FTeskuStudioProject, FTeskuError> Target = Access::RequireTarget();
	ASSERT_TRUE(Target.HasError());
	EXPECT_EQ(Utf8(Target.GetError().Code), "no_project");
	EXPECT_EQ(Utf8(Target.GetError().Message), "Choose a project under Save to, in the Create section of the Tesku tab.");

	// This flag lets a listing behave under tests as it does outside them. "Unreal 1" already
	// exists this time, so its id becomes the target and no create request is sent.
	FTeskuGenerateService::bTestDefaultOnFirstOpen = true;
	const std::string Existing = Fake.AddProject("Unreal 1");
	Finished(Generate().RefreshProjects(false));
	EXPECT_TRUE(Generate().SavesToDefault());
	EXPECT_EQ(Utf8(Generate().SaveTarget().ProjectId), Existing) << "a listed default project is taken at once";
	EXPECT_TRUE(Creates().empty());
}

TEST_F(FGenerateProjectsTest, AFullDefaultProjectRollsOverToTheNextNumber)
{
	User().bSaveToDefault = true;
	const std::string First = Fake.AddProject("Unreal 1");
	Fake.FillGraph(First, "root", 1);
	// Unreal 1 holds one node and the limit is one, so a graph counts as full on reaching the
	// limit, not just on passing it. The image job then tries number 2, finds no such project,
	// creates it and records 2 as the default number.
	FTeskuGenerateService::DefaultProjectNodeLimit = 1;
	Generate().SetPrompt(TEXT("a wooden crate"), false);
	ScriptImage("img-1");

	const TSharedRef<FTeskuJob> Job = Finished(Generate().GenerateImage(FString(), false, 1));
	ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Job->GetError().Message);
	EXPECT_EQ(Creates(), (std::vector<std::string>{"Unreal 2"}));
	EXPECT_EQ(Generate().SaveTarget().Name, TEXT("Unreal 2"));
	EXPECT_EQ(User().DefaultProjectNumber, 2);
	EXPECT_TRUE(User().bSaveToDefault);
	EXPECT_TRUE(HasLine(LogLines(*Job), "INFO \"Unreal 1\" is full: new creations go to \"Unreal 2\"."));
	// The result names the project that took the image, which is the new one and not the full one
	// the job started from.
	EXPECT_EQ(Job->GetResult()->GetStringField(TEXT("project_id")), Generate().SaveTarget().ProjectId);

	// Picking Unreal 1 leaves the default mode; going back to it targets Unreal 2 again.
	FTeskuStudioProject Listed;
	Listed.ProjectId = FString(First);
	Listed.Name = TEXT("Unreal 1");
	Listed.GraphId = TEXT("root");
	// The cached list now holds Unreal 1 alone. That lets the pick below succeed, and it leaves
	// Unreal 2 unknown when the default mode comes back, so the target then has a name but no id.
	Access::StoreProjects({Listed});
	// The id goes in as upper case because ids match whatever their case. The reply carries the id
	// as it was listed, not as it was typed.
	const auto Picked = Generate().SetSaveProject(FString(First).ToUpper());
	ASSERT_TRUE(Picked.HasValue());
	EXPECT_EQ(JsonOf(Picked.GetValue()), "{\"message\":\"New creations go to \\\"Unreal 1\\\".\",\"project_id\":\"" + First + "\"}");
	// A pick turns the mode off but leaves the number alone. Were the number reset to 1, going
	// back to the default mode would aim at the full project again.
	EXPECT_FALSE(User().bSaveToDefault);
	const auto Default = Generate().SetSaveToDefault();
	ASSERT_TRUE(Default.HasValue());
	EXPECT_EQ(JsonOf(Default.GetValue()), R"({"message":"New creations go to \"Unreal 2\", your default project for Unreal.","name":"Unreal 2"})");
	EXPECT_EQ(User().DefaultProjectNumber, 2);
	EXPECT_TRUE(Generate().SaveTarget().ProjectId.IsEmpty()) << "Unreal 2 is not in the cached list";
}

TEST_F(FGenerateProjectsTest, TwentyFullDefaultProjectsEndWithNoProject)
{
	User().bSaveToDefault = true;
	// Numbers 1 to 20 all exist with one node each, so a limit of one makes them all full. A
	// search without an upper bound would go on to create "Unreal 21"; the failure with no create
	// request shows that it stops.
	for (int32 Number = 1; Number <= 20; ++Number)
	{
		// The names come from the service's own naming function, so they match what the search
		// looks for even if the wording changes.
		const std::string Id = Fake.AddProject(Utf8(FTeskuGenerateService::DefaultProjectName(Number)));
		Fake.FillGraph(Id, "root", 1);
	}
	FTeskuGenerateService::DefaultProjectNodeLimit = 1;
	const TSharedRef<FTeskuJob> Job = Finished(Generate().EnsureDefaultProject());
	EXPECT_EQ(Job->GetStatus(), ETeskuJobStatus::Failed);
	EXPECT_EQ(Utf8(Job->GetError().Code), "no_project");
	EXPECT_EQ(Utf8(Job->GetError().Message), "No default project could be found or made.");
	EXPECT_TRUE(Creates().empty());
	EXPECT_EQ(User().DefaultProjectNumber, 1) << "nothing is recorded for a failed search";
}

TEST_F(FGenerateProjectsTest, ADefaultProjectWhoseGraphCannotBeReadIsUsed)
{
	User().bSaveToDefault = true;
	const std::string Id = Fake.AddProject("Unreal 1");
	// This answers the graph read that tells how full the project is. When the count can't be had,
	// the project is taken as it is, so a read error neither fails the job nor leads to another
	// numbered project.
	Service.Enqueue("GET", FFakeStudio::Api("/mcp/projects/:p/graphs/:g"), FFakeResponse::Error(400, "BAD_GRAPH", "unreadable"));
	const TSharedRef<FTeskuJob> Job = Finished(Generate().EnsureDefaultProject());
	ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Job->GetError().Message);
	EXPECT_EQ(JsonOf(Job->GetResult()), "{\"project_id\":\"" + Id + "\",\"name\":\"Unreal 1\"}");
	EXPECT_EQ(Utf8(Job->GetMessage()), "New creations go to \"Unreal 1\".");
	EXPECT_EQ(Utf8(Generate().SaveTarget().ProjectId), Id);
}

TEST_F(FGenerateProjectsTest, TwoJobsThatNeedTheDefaultProjectTogetherMakeItOnce)
{
	User().bSaveToDefault = true;
	Generate().SetPrompt(TEXT("a tin robot"), false);
	ScriptImage("img-1");
	// The listing answers slowly, so both jobs are looking at once.
	Service.Enqueue("GET", FFakeStudio::Api("/mcp/projects"), FFakeResponse::Json(200, "{\"projects\":[]}").WithDelay(0.3));
	// Both jobs are started before either is waited for. If each settled the default project by
	// itself, both would see the empty listing and create "Unreal 1", giving two creates; the one
	// expected below means that the second job uses the outcome of the first.
	const FTeskuGenerateService::FJobResult Image = Generate().GenerateImage(FString(), false, 1);
	const FTeskuGenerateService::FJobResult Ensure = Generate().EnsureDefaultProject();
	Finished(Image);
	Finished(Ensure);
	EXPECT_EQ(Image.GetValue()->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Image.GetValue()->GetError().Message);
	EXPECT_EQ(Ensure.GetValue()->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Ensure.GetValue()->GetError().Message);
	EXPECT_EQ(Creates(), (std::vector<std::string>{"Unreal 1"}));
	EXPECT_EQ(Fake.ProjectCount(), 1u);
}

TEST_F(FGenerateProjectsTest, EnsureDefaultProjectOutsideTheDefaultModeIsRefused)
{
	// The default mode is off here, so the refusal comes back from the call itself and there is no
	// job to wait for.
	const auto Refused = Generate().EnsureDefaultProject();
	ASSERT_TRUE(Refused.HasError());
	EXPECT_EQ(Utf8(Refused.GetError().Code), "not_default");
	EXPECT_EQ(Utf8(Refused.GetError().Message), "Save to is a project of your own, not the default one.");
	// No project has been listed, so the pick is refused at once instead of storing an id that
	// can't be matched to a project.
	const auto Unknown = Generate().SetSaveProject(TEXT("p-none"));
	ASSERT_TRUE(Unknown.HasError());
	EXPECT_EQ(Utf8(Unknown.GetError().Code), "unknown_project");
}

TEST_F(FGenerateProjectsTest, ATakenNameIsRefusedBeforeAnyRequestOnceTheListIsLoaded)
{
	Fake.AddProject("Props");
	// Not listed yet: the job finds the name taken.
	const TSharedRef<FTeskuJob> InJob = Finished(Generate().CreateProject(TEXT("  props ")));
	EXPECT_EQ(InJob->GetStatus(), ETeskuJobStatus::Failed);
	EXPECT_EQ(Utf8(InJob->GetError().Code), "invalid_name");
	// The message quotes the name as typed, after trimming: "  props " becomes "props", although
	// the project is called "Props". The comparison therefore ignores case and outer spaces.
	EXPECT_EQ(Utf8(InJob->GetError().Message), "You already have a project called \"props\". Pick it from the list instead.");

	Finished(Generate().RefreshProjects(true));
	// Clearing the record makes the count below cover just the next call. With the list loaded,
	// the name is compared locally and the refusal costs no request.
	Service.ClearRequests();
	const auto AtOnce = Generate().CreateProject(TEXT("PROPS"));
	ASSERT_TRUE(AtOnce.HasError());
	EXPECT_EQ(Utf8(AtOnce.GetError().Code), "invalid_name");
	EXPECT_EQ(Service.Count(), 0u);

	// Runs of inner spaces shrink to one, so "New  Props" with two spaces is sent as "New Props".
	// The target, the list and the message show that same form.
	const TSharedRef<FTeskuJob> Made = Finished(Generate().CreateProject(TEXT("New  Props")));
	ASSERT_EQ(Made->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Made->GetError().Message);
	EXPECT_EQ(Creates(), (std::vector<std::string>{"New Props"}));
	EXPECT_EQ(Utf8(Made->GetMessage()), "Created \"New Props\". New creations go there.");
	EXPECT_EQ(Generate().SaveTarget().Name, TEXT("New Props"));
	EXPECT_EQ(Generate().GetProjects()[0].Name, TEXT("New Props"));
	EXPECT_EQ(Generate().GetProjects().Num(), 2);
}

TEST_F(FGenerateProjectsTest, AProjectJobWhileAnotherRunsIsBusy)
{
	// A stalled answer keeps the listing job running, so the calls below are sure to meet it.
	Service.Enqueue("GET", FFakeStudio::Api("/mcp/projects"), FFakeResponse::Stalled());
	const auto Listing = Generate().RefreshProjects(false);
	ASSERT_TRUE(Listing.HasValue());
	// Creating and listing exclude each other, so both kinds of call get the same busy refusal.
	// They are made while the list is built, before the loop body runs for the first time.
	for (const auto& Second : {Generate().CreateProject(TEXT("Other")), Generate().RefreshProjects(true)})
	{
		ASSERT_TRUE(Second.HasError());
		EXPECT_EQ(Second.GetError().Kind, ETeskuErrorKind::Busy);
		EXPECT_EQ(Utf8(Second.GetError().Message), "Your projects are still loading.");
	}
	// The listing is still waiting for its stalled answer, so it has to be cancelled before
	// Finished can see it end.
	FTeskuJobManager::Get().Cancel(Listing.GetValue()->Id);
	Finished(Listing);
	EXPECT_EQ(Utf8(Listing.GetValue()->GetError().Code), "cancelled") << "a cancelled listing keeps its own message";
	// An ordinary listing failure is prefixed with "Could not load your Tesku projects:". A cancel
	// is not a loading problem, so that prefix is left off.
	EXPECT_EQ(Utf8(Listing.GetValue()->GetError().Message), "Cancelled.");
}

TEST_F(FGenerateProjectsTest, AMissingProjectEmptiesTheTargetAndNamesIt)
{
	UseProject("Props");
	Generate().SetPrompt(TEXT("a brass lamp"), false);
	// The error arrives when the job places its node, after the target has already been accepted.
	// The service's PROJECT_NOT_FOUND becomes project_missing, and both the id and the stored name
	// are cleared so that the next run doesn't aim at the lost project again.
	Service.Enqueue("POST", FFakeStudio::Api("/mcp/projects/:p/graphs/:g/nodes"), FFakeResponse::Error(404, "PROJECT_NOT_FOUND", "Project not found"));
	const TSharedRef<FTeskuJob> Job = Finished(Generate().GenerateImage(FString(), false, 1));
	EXPECT_EQ(Job->GetStatus(), ETeskuJobStatus::Failed);
	EXPECT_EQ(Utf8(Job->GetError().Code), "project_missing");
	EXPECT_EQ(Utf8(Job->GetError().Message), "\"Props\" is no longer in your Tesku account. Choose another project, or create one.");
	EXPECT_TRUE(Generate().SaveTarget().ProjectId.IsEmpty());
	EXPECT_TRUE(Access::State().SaveToName.IsEmpty());

	// The job above has already cleared the target, so there is no name left to quote and the text
	// falls back to "The project".
	EXPECT_EQ(Utf8(Generate().ForgetMissingProjectForJobs()), "\"The project\" is no longer in your Tesku account. Choose another project, or create one.");
}

TEST_F(FGenerateProjectsTest, AFailingCapabilitiesReadStillStoresTheListAndKeepsTheCatalogue)
{
	Fake.AddProject("Props");
	Fake.AddProject("Scenery");
	// Taken before the refresh, because a failed capabilities read must leave whatever catalogue
	// was there, not an empty one.
	const int32 Models = Generate().GetCatalogue().Models.Num();
	// A listing job reads the capabilities as well as the projects. That part may fail without
	// failing the job: both projects are stored and the list counts as loaded.
	Service.Enqueue("GET", FFakeStudio::Api("/mcp/capabilities"), FFakeResponse::Error(400, "NOPE", "no capabilities"));
	const TSharedRef<FTeskuJob> Job = Finished(Generate().RefreshProjects(false));
	ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Job->GetError().Message);
	EXPECT_TRUE(Generate().AreProjectsLoaded());
	EXPECT_EQ(Generate().GetProjects().Num(), 2);
	EXPECT_EQ(Generate().GetCatalogue().Models.Num(), Models);
	EXPECT_EQ(JsonOf(Job->GetResult()), R"({"projects":2})");
	EXPECT_TRUE(HasLine(LogLines(*Job), "INFO 2 project(s)."));

	// Passing true asks for a quiet refresh. It does the same work but leaves out the line with
	// the project count.
	const TSharedRef<FTeskuJob> Quiet = Finished(Generate().RefreshProjects(true));
	for (const std::string& Line : LogLines(*Quiet)) { EXPECT_EQ(Line.find("project(s)"), std::string::npos) << Line; }
}

TEST_F(FGenerateProjectsTest, AFailedListingIsWordedAndLeavesTheListAsItWas)
{
	Service.Enqueue("GET", FFakeStudio::Api("/mcp/projects"), FFakeResponse::Error(400, "BAD", "listing refused"));
	const TSharedRef<FTeskuJob> Job = Finished(Generate().RefreshProjects(false));
	EXPECT_EQ(Job->GetStatus(), ETeskuJobStatus::Failed);
	// The service's own words follow the prefix on a new line, while its code "BAD" passes through
	// unchanged for callers that test the code and not the text.
	EXPECT_EQ(Utf8(Job->GetError().Message), "Could not load your Tesku projects: Request failed: HTTP 400\nlisting refused");
	EXPECT_EQ(Utf8(Job->GetError().Code), "BAD");
	EXPECT_FALSE(Generate().AreProjectsLoaded());
}

TEST_F(FGenerateProjectsTest, ListingTheGraphOfTheLastRunAdoptsItsProject)
{
	const std::string Id = Fake.AddProject("Earlier");
	// This is the project of the last run, not the save target, which is still empty. The listing
	// finds the id among the projects and fills the target with that id and its listed name.
	Access::State().ProjectId = FString(Id);
	Finished(Generate().RefreshProjects(true));
	EXPECT_EQ(Utf8(Generate().SaveTarget().ProjectId), Id);
	EXPECT_EQ(Generate().SaveTarget().Name, TEXT("Earlier"));
}
