// The scene image worker against the fake studio: the nodes, uploads and links of a request, its
// one submission whatever happens to the answer, the end of its run, and the marks it leaves in
// its journal for the next attempt.
#include <string>
#include <gtest/gtest.h>
#include "Api/TeskuStudioApi.h"
#include "CrashInjectionFile.h"
#include "FakeAccountEndpoints.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformFileManager.h"
#include "HAL/PlatformProcess.h"
#include "Http/TeskuHttpClient.h"
#include "Jobs/TeskuJobManager.h"
#include "SceneImagesTestSupport.h"
#include "Settings/TeskuConfig.h"
#include "Testing/EngineLoopTesting.h"

using namespace std::string_literals;

namespace
{
	std::string Detail(const FTeskuJob& Job, const TCHAR* Key)
	{
		const TSharedPtr<FJsonValue> Value = Job.GetDetail(Key);
		return Value.IsValid() ? Utf8(Value->AsString()) : std::string("<none>");
	}

	// Returns the strings of an array field in their stored order, which the tests on reference
	// order depend on. A field that is absent or not an array gives an empty list, so the
	// comparison fails without a crash.
	std::vector<std::string> StringsOf(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key)
	{
		std::vector<std::string> Out;
		const TArray<TSharedPtr<FJsonValue>>* Values = nullptr;
		if (Object->TryGetArrayField(Key, Values))
		{
			for (const TSharedPtr<FJsonValue>& Value : *Values) { Out.push_back(Utf8(Value->AsString())); }
		}
		return Out;
	}
}

// Fixture for the worker tests. A test scripts what the fake studio does, sends a request under an
// id of its own, and then reads the job, the calls the studio saw and the journal. Sending the
// same id again continues from that id's journal, which is how the tests model a second attempt.
class FSceneWorkerTest : public FSceneImagesTest
{
protected:
	/** The next run succeeds with the image on its node and its picture on the file origin. */
	void ScriptScene(const std::string& ImageId, const std::string& Bytes, std::vector<std::string> Statuses = {"RUNNING", "SUCCEEDED"},
		int ShowOnNode = 0, int OutputAfterReads = 0)
	{
		// The error code and message go into each script, also for runs that succeed. They show up
		// in a test when its last status is FAILED, as in the failed-run test below.
		FFakeStudio::FRunScript Run;
		Run.Statuses = std::move(Statuses);
		Run.OutputAssetId = ImageId;
		Run.ShowOnNodeFromGraphRead = ShowOnNode;
		Run.OutputAfterGraphReads = OutputAfterReads;
		Run.ErrorCode = "UNSAFE";
		Run.ErrorMessage = "refused by the model";
		Fake.ScriptNextRun(Run);
		// The picture is put on the file origin first, because the asset's answer carries the URL
		// that Put returns. The worker has to go from the asset id to that URL to the bytes.
		Fake.SetAsset(ImageId, "{\"download_url\":\"" + Files.Put(ImageId, Bytes) + "\"}");
	}

	// Generates in "scene" mode without references, so the graph gets just the request node and no
	// uploads. The id decides which journal is used.
	TValueOrError<FTeskuSceneImageReply, FTeskuError> Scene(const FString& Id, const FString& Prompt = TEXT("a quiet room"))
	{
		return Scenes().Generate(Prompt, TEXT("scene"), {}, Id);
	}

	/** Sends the request again and waits for its job. */
	TSharedRef<FTeskuJob> Again(const FString& Id)
	{
		const TSharedRef<FTeskuJob> Job = Ended(Scene(Id));
		WaitJobs();
		return Job;
	}

	/** The request node of a request, from its journal. */
	std::string RequestNode(const FString& Id) { return Utf8(Journal(Id)->GetObjectField(TEXT("steps"))->GetStringField(TEXT("node_id"))); }
};

// The references are listed as room, chair while the prompt names chair first. The two orders
// differ, so the test can tell which field of the run follows which.
TEST_F(FSceneWorkerTest, ATwoFileGenerationInAnEmptyGraph)
{
	const std::string Room = PathOf(WriteFile("room.png", Png(32, 32)));
	const std::string Chair = PathOf(WriteFile("chair.png", Png(16, 16)));
	ScriptScene("scene-1", Png(1376, 768, 256));
	const auto Reply = Scenes().Generate(TEXT("the @chair stands in the @room"), TEXT("scene"),
		Array("[{\"image_path\":\"" + Room + "\",\"label\":\"room\",\"role\":\"layout\"},{\"image_path\":\"" + Chair + "\",\"label\":\"chair\",\"role\":\"subject\"}]"),
		TEXT("two-files"));
	const TSharedRef<FTeskuJob> Job = Ended(Reply);
	ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Job->GetError().Message);
	WaitJobs();

	std::vector<std::string> Nodes;
	for (const FFakeRequest& Request : Seen("POST", "/mcp/projects/:p/graphs/:g/nodes"))
	{
		const TSharedPtr<FJsonObject> Body = ObjectOf(Request.Body);
		const TSharedPtr<FJsonObject> At = Body->GetObjectField(TEXT("position"));
		// Folds type and position into one string, such as "image@0,200", so that kind, place and
		// order of creation are checked in a single comparison.
		Nodes.push_back(Utf8(Body->GetStringField(TEXT("type"))) + "@" + std::to_string((int)At->GetNumberField(TEXT("x"))) + "," + std::to_string((int)At->GetNumberField(TEXT("y"))));
	}
	// The input nodes stand in one column 200 apart, and the request node stands 400 to the right
	// of that column, level with its first node.
	EXPECT_EQ(Nodes, (std::vector<std::string>{"image@0,0", "image@0,200", "image-generation@400,0"}));
	EXPECT_EQ(CountSeen("POST", "/mcp/v2/uploads"), 2u);
	const std::vector<FFakeRequest> Modes = Seen("PUT", "/mcp/projects/:p/graphs/:g/nodes/:n/generation-mode");
	ASSERT_EQ(Modes.size(), 1u);
	EXPECT_EQ(JsonOf(ObjectOf(Modes[0].Body)), R"({"mode":"scene"})");
	const std::vector<FFakeRequest> Links = Seen("POST", "/mcp/projects/:p/graphs/:g/links");
	ASSERT_EQ(Links.size(), 2u);
	// A generation names just the two ends of a link. An edit also names the socket, as the next
	// test shows.
	for (const FFakeRequest& Link : Links) { EXPECT_EQ(Keys(ObjectOf(Link.Body)), (std::vector<std::string>{"source_id", "target_id"})); }

	const TSharedPtr<FJsonObject> Final = Journal(TEXT("two-files"));
	const TSharedPtr<FJsonObject> Steps = Final->GetObjectField(TEXT("steps"));
	// The asset ids are made up during the run, so they are read back from the journal, where each
	// input is keyed by "reference:" and its label.
	const std::string RoomImage = Utf8(Steps->GetObjectField(TEXT("inputs"))->GetObjectField(TEXT("reference:room"))->GetStringField(TEXT("image_asset_id")));
	const std::string ChairImage = Utf8(Steps->GetObjectField(TEXT("inputs"))->GetObjectField(TEXT("reference:chair"))->GetStringField(TEXT("image_asset_id")));
	EXPECT_EQ(Keys(Steps->GetObjectField(TEXT("links"))), (std::vector<std::string>{"reference:room", "reference:chair"}));
	const std::vector<FFakeRequest> Runs = Seen("POST", "/mcp/executions/:kind");
	ASSERT_EQ(Runs.size(), 1u);
	const TSharedPtr<FJsonObject> Run = ObjectOf(Runs[0].Body);
	EXPECT_EQ(StringsOf(Run, TEXT("image_asset_ids")), (std::vector<std::string>{RoomImage, ChairImage})) << "request order";
	EXPECT_EQ(StringsOf(Run, TEXT("reference_asset_ids")), (std::vector<std::string>{ChairImage, RoomImage})) << "prompt order";
	// Each @label becomes @[label](asset:id) in the text that is sent, and the words around it
	// stay as they were.
	EXPECT_EQ(Utf8(Run->GetStringField(TEXT("prompt"))), "the @[chair](asset:" + ChairImage + ") stands in the @[room](asset:" + RoomImage + ")");

	// The folder is named after the image asset the run produced, here scene-1, and not after the
	// request id two-files.
	const FString Expected = FPaths::Combine(FTeskuConfig::Effective().Storage().AssetDir(TEXT("Props"), TEXT("scene-1")), TEXT("scene_image.png"));
	EXPECT_EQ(Final->GetStringField(TEXT("image_path")), Expected);
	EXPECT_TRUE(IFileManager::Get().FileExists(*Expected));
	EXPECT_EQ(Final->GetNumberField(TEXT("width")), 1376);
	EXPECT_EQ(Final->GetNumberField(TEXT("height")), 768);
	EXPECT_EQ(Utf8(Final->GetStringField(TEXT("status"))), "succeeded");
	// After a success the error field is present and null, so the check is on its type and not on
	// its absence.
	EXPECT_EQ(Final->TryGetField(TEXT("error"))->Type, EJson::Null);
	// The length counts the prompt after its labels were expanded, which is longer than the text
	// the caller typed.
	EXPECT_EQ(Final->GetNumberField(TEXT("submitted_prompt_length")), Run->GetStringField(TEXT("prompt")).Len());
	EXPECT_EQ(FakeAccount::CreditsRequests(Service), 1u) << "the credits are refreshed once, at the end";
	EXPECT_EQ(Utf8(Job->GetMessage()), "Scene image ready.");
	EXPECT_EQ(Job->GetResult()->GetStringField(TEXT("status")), TEXT("succeeded"));
	// Pictures come from the file origin and not from the studio's API, so the studio's
	// credentials must not travel with these downloads.
	for (const FFakeRequest& Download : Files.Requests()) { EXPECT_FALSE(Download.HasHeader("Authorization")); }

	TArray<FString> Left;
	// The pattern takes every file name, not just *.json, so a temporary file left by a journal
	// write would appear in the list and break the comparison.
	IFileManager::Get().FindFiles(Left, *FPaths::Combine(FTeskuSceneImages::JournalDir(), TEXT("*")), true, false);
	EXPECT_EQ(Left, (TArray<FString>{TEXT("two-files.json")})) << "no temporary file is left";
}

// Both inputs are nodes already in the graph and already hold images, so the worker can use their
// asset ids directly and has nothing to upload.
TEST_F(FSceneWorkerTest, AnEditOfGraphNodesUploadsNothingAndLinksTheirSockets)
{
	const std::string Source = Fake.AddNodeAt(TargetId, "root", "image", 100, 50, R"({"image_asset_id":"src-img"})");
	// The type is written in mixed case on purpose here: such a node must still count as one that
	// holds an image.
	const std::string Guide = Fake.AddNodeAt(TargetId, "root", "Image-Generation", 100, 250, R"({"image_asset_id":"ref-img"})");
	// The space after \xE0 ends the hex escape; without it the "ed" of the next word would be read
	// as further hex digits. The bytes begin like a JPEG but hold no dimensions, which the
	// extension and width checks below use.
	ScriptScene("edited-1", "\xFF\xD8\xFF\xE0 edited"s);
	const auto Reply = Scenes().Edit(ObjectOf("{\"node_id\":\"" + Source + "\"}"), TEXT("make it @guide blue"),
		Array("[{\"node_id\":\"" + Guide + "\",\"label\":\"guide\",\"role\":\"style\"}]"), TEXT("edit-1"));
	const TSharedRef<FTeskuJob> Job = Ended(Reply);
	ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Job->GetError().Message);
	EXPECT_EQ(CountSeen("POST", "/mcp/v2/uploads"), 0u);
	const std::vector<FFakeRequest> Nodes = Seen("POST", "/mcp/projects/:p/graphs/:g/nodes");
	ASSERT_EQ(Nodes.size(), 1u);
	// The new node goes 400 to the right of the inputs at x 100, giving 500, and takes the y of
	// the upper input, 50.
	EXPECT_EQ(JsonOf(ObjectOf(Nodes[0].Body)), R"({"type":"image-edit","position":{"x":500,"y":50}})");
	EXPECT_EQ(CountSeen("PUT", "/mcp/projects/:p/graphs/:g/nodes/:n/generation-mode"), 0u);
	std::vector<std::string> Sockets;
	for (const FFakeRequest& Link : Seen("POST", "/mcp/projects/:p/graphs/:g/links"))
	{
		Sockets.push_back(Utf8(ObjectOf(Link.Body)->GetStringField(TEXT("target_socket_id"))));
	}
	// The picture being edited goes into the "image" socket and the other reference into
	// "references", source first.
	EXPECT_EQ(Sockets, (std::vector<std::string>{"image", "references"}));
	const TSharedPtr<FJsonObject> Run = ObjectOf(Seen("POST", "/mcp/executions/:kind")[0].Body);
	// The source has a field of its own in the run request. The image_asset_ids list holds the
	// references alone, so src-img must not turn up there as well.
	EXPECT_EQ(Run->GetStringField(TEXT("image_asset_id")), TEXT("src-img"));
	EXPECT_EQ(StringsOf(Run, TEXT("image_asset_ids")), (std::vector<std::string>{"ref-img"}));
	const TSharedPtr<FJsonObject> View = Job->GetResult();
	EXPECT_EQ(JsonOf(View->GetObjectField(TEXT("source"))), "{\"node_id\":\"" + Source + "\",\"node_type\":\"image\",\"image_asset_id\":\"src-img\",\"uploaded\":false}");
	EXPECT_EQ(View->GetObjectField(TEXT("node"))->GetStringField(TEXT("node_type")), TEXT("image-edit"));
	EXPECT_TRUE(View->GetStringField(TEXT("image_path")).EndsWith(TEXT("scene_image.jpg")));
	EXPECT_EQ(View->TryGetField(TEXT("width"))->Type, EJson::Null) << "a header that cannot be read";
	for (const TSharedPtr<FJsonValue>& Reference : View->GetArrayField(TEXT("references")))
	{
		// These fields are the journal's own progress marks for an input. The view handed to
		// callers has to leave them out.
		for (const TCHAR* Marker : {TEXT("creating"), TEXT("bound"), TEXT("ready")}) { EXPECT_FALSE(Reference->AsObject()->HasField(Marker)); }
	}
}

// Tries three unusable sources: a node of the wrong type, an id the graph does not have, and an
// image node that is still empty. Each has its own error code, and none of them may reach the paid
// run call.
TEST_F(FSceneWorkerTest, AnInputNodeThatHoldsNoImageEndsTheRequest)
{
	const std::string Mesh = Fake.AddNodeAt(TargetId, "root", "generate-3d", 0, 0);
	const auto NotImage = Ended(Scenes().Edit(ObjectOf("{\"node_id\":\"" + Mesh + "\"}"), TEXT("make it blue"), {}, TEXT("mesh-src")));
	EXPECT_EQ(Utf8(NotImage->GetError().Code), "not_an_image_node");
	EXPECT_EQ(Utf8(NotImage->GetError().Message), "The source node is a generate-3d node, which holds no image.");
	const auto Elsewhere = Ended(Scenes().Edit(ObjectOf("{\"node_id\":\"gone\"}"), TEXT("make it blue"), {}, TEXT("gone-src")));
	EXPECT_EQ(Utf8(Elsewhere->GetError().Code), "node_not_in_project");
	const std::string Empty = Fake.AddNodeAt(TargetId, "root", "image", 0, 400);
	const auto NoImage = Ended(Scenes().Edit(ObjectOf("{\"node_id\":\"" + Empty + "\"}"), TEXT("make it blue"), {}, TEXT("empty-src")));
	EXPECT_EQ(Utf8(NoImage->GetError().Code), "source_without_image");
	EXPECT_EQ(Utf8(NoImage->GetError().Message), "The source node holds no image yet.");
	EXPECT_EQ(RunCalls(), 0u);
}

// A clear refusal means that no run was made, so the journal is marked rejected and the same
// request id may submit again. A lost answer is treated the opposite way in the next test.
TEST_F(FSceneWorkerTest, ARefusedSubmissionIsRejectedAndSentAgainNextTime)
{
	struct FCase
	{
		const char* Name;
		FFakeResponse Answer;
		// How many refusals must be queued for one attempt. The client retries a 429 by itself, so
		// that case needs the first try plus RetryAttempts; the others are given up after one.
		// Retry-After 0 keeps those retries from waiting.
		int Repeats;
	};
	const FCase Cases[] = {
		{"402", FFakeResponse::Error(402, "INSUFFICIENT_CREDITS", "no credits"), 1},
		{"429", FFakeResponse::Error(429, "BUSY", "slow down").WithHeader("Retry-After", "0"), FTeskuHttpClient::RetryAttempts + 1},
		{"auth", FFakeResponse::Error(401, "UNAUTHORIZED", "bad key"), 1},
		{"plan", FFakeResponse::Error(403, "PLAN_REQUIRED", "upgrade first"), 1},
	};
	int32 Index = 0;
	for (const FCase& Case : Cases)
	{
		// A new id for each case gives each its own journal, so one refusal cannot affect the next
		// case.
		const FString Id = FString::Printf(TEXT("refused-%d"), Index++);
		for (int Repeat = 0; Repeat < Case.Repeats; ++Repeat) { Service.Enqueue("POST", FFakeStudio::Api("/mcp/executions/:kind"), Case.Answer); }
		const size_t Before = RunCalls();
		const TSharedRef<FTeskuJob> Refused = Ended(Scene(Id));
		EXPECT_EQ(Refused->GetStatus(), ETeskuJobStatus::Failed) << Case.Name;
		EXPECT_EQ(Status(Id), "rejected") << Case.Name;
		EXPECT_TRUE(Utf8(Refused->GetError().Message).rfind("Scene image: ", 0) == 0) << Utf8(Refused->GetError().Message);
		// GetField with EJson::None accepts a value of any type, which leaves it to the comparison
		// to show that the code is a string and not null.
		EXPECT_EQ(Journal(Id)->GetObjectField(TEXT("error"))->GetField<EJson::None>(TEXT("code"))->Type, EJson::String) << Case.Name;
		WaitJobs();

		ScriptScene("img-" + Utf8(Id), Png(8, 8));
		const TSharedRef<FTeskuJob> Sent = Again(Id);
		EXPECT_EQ(Sent->GetStatus(), ETeskuJobStatus::Succeeded) << Case.Name << ": " << Utf8(Sent->GetError().Message);
		// For the 402 case this is Before + 2: one refused call and one accepted. For the 429 case
		// the client's own retries are counted too.
		EXPECT_EQ(RunCalls(), Before + Case.Repeats + 1) << Case.Name << ": submitted again after a refusal";
	}
}

// In each case the studio makes the run but the worker does not learn its id. A server error, a
// 201 without an id and a time-out are all ambiguous, so the worker reads the request node until
// the run shows there, and does not submit again.
TEST_F(FSceneWorkerTest, ALostAnswerIsLookedForOnTheNodeAndNeverSentTwice)
{
	struct FCase
	{
		const char* Name;
		FFakeResponse Answer;
		/** Set: calls time out after this long, and the answer never comes. */
		float CallTimeout = 0.0f;
	};
	const FCase Cases[] = {
		{"500", FFakeResponse::Error(500, "SERVER", "boom")},
		{"503", FFakeResponse::Error(503, "UNAVAILABLE", "later")},
		{"no execution id", FFakeResponse::Json(201, "{}")},
		{"time-out", FFakeResponse::Stalled(), 0.5f},
	};
	int32 Index = 0;
	for (const FCase& Case : Cases)
	{
		const FString Id = FString::Printf(TEXT("lost-%d"), Index++);
		const size_t Before = RunCalls();
		// The run is made, its answer lost; the node shows it from the second probe on.
		ScriptScene("img-" + Utf8(Id), Png(8, 8), {"RUNNING", "SUCCEEDED"}, 2);
		Fake.LoseNextAnswer("POST", "/mcp/executions/:kind", Case.Answer);
		const size_t ReadsBefore = CountSeen("GET", "/mcp/projects/:p/graphs/:g");
		// The time-out is a static shared by all calls. It is shortened for the stalled case alone
		// and put back before the assertions, because a failing ASSERT leaves the test at once and
		// would carry the short value into later tests.
		const float Usual = FTeskuStudioApi::CallTimeoutSeconds;
		if (Case.CallTimeout > 0.0f) { FTeskuStudioApi::CallTimeoutSeconds = Case.CallTimeout; }
		const TSharedRef<FTeskuJob> Job = Ended(Scene(Id));
		FTeskuStudioApi::CallTimeoutSeconds = Usual;
		// Lets go of the answer held back in the time-out case, so that no request stays open into
		// the next round.
		Service.ReleaseStalled();
		ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Case.Name << ": " << Utf8(Job->GetError().Message);
		EXPECT_EQ(RunCalls(), Before + 1) << Case.Name;
		EXPECT_EQ(CountSeen("GET", "/mcp/projects/:p/graphs/:g") - ReadsBefore, 5u) << Case.Name << ": the start, the first look, two probes, the image";
		EXPECT_EQ(Status(Id), "succeeded");
		// The error of the lost answer must not outlive the success that follows it.
		EXPECT_EQ(Journal(Id)->TryGetField(TEXT("error"))->Type, EJson::Null) << Case.Name;
		EXPECT_FALSE(Journal(Id)->HasField(TEXT("note"))) << "found by the worker's own probes";
		WaitJobs();
	}
}

// The script names no graph read from which the run shows, so the node stays bare through all
// probes and the first attempt ends uncertain. Later attempts look again but do not pay again,
// until the run appears on the node.
TEST_F(FSceneWorkerTest, AnAnswerLostForGoodIsUncertainUntilTheNodeShowsTheRun)
{
	ScriptScene("img-late", Png(8, 8));
	Fake.LoseNextAnswer("POST", "/mcp/executions/:kind", FFakeResponse::Error(500, "SERVER", "boom"));
	const TSharedRef<FTeskuJob> Job = Ended(Scene(TEXT("late")));
	EXPECT_EQ(Utf8(Job->GetError().Code), "submission_uncertain");
	EXPECT_NE(Utf8(Job->GetError().Message).find("It is not submitted again"), std::string::npos);
	EXPECT_EQ(Detail(*Job, TEXT("code")), "submission_uncertain");
	// The studio's status code is kept on the job as well as in the journal, so the cause can
	// still be seen behind the general submission_uncertain code.
	EXPECT_EQ(Job->GetDetail(TEXT("http_status"))->AsNumber(), 500);
	EXPECT_EQ(Status(TEXT("late")), "uncertain");
	EXPECT_EQ(Journal(TEXT("late"))->GetObjectField(TEXT("error"))->GetNumberField(TEXT("http_status")), 500);
	const size_t Reads = CountSeen("GET", "/mcp/projects/:p/graphs/:g");
	EXPECT_EQ(Reads, 5u) << "the start, the first look, then three probes";
	WaitJobs();

	const TSharedRef<FTeskuJob> Resent = Again(TEXT("late"));
	EXPECT_EQ(Utf8(Resent->GetError().Code), "submission_uncertain");
	// A resend reads the graph twice, not five times: the long series of probes belongs to the
	// attempt that has just lost its answer.
	EXPECT_EQ(CountSeen("GET", "/mcp/projects/:p/graphs/:g"), Reads + 2) << "the start and one look";
	EXPECT_EQ(RunCalls(), 1u);

	// The run shows on the node now: the next attempt takes it.
	const std::string Node = RequestNode(TEXT("late"));
	// Written by hand to stand for a run that turns up late. The image id matches the asset
	// scripted at the top, so the picture can be downloaded.
	Fake.SetNodeProperty(TargetId, "root", Node, "execution_id", "exec-late");
	Fake.SetNodeProperty(TargetId, "root", Node, "image_asset_id", "img-late");
	const TSharedRef<FTeskuJob> Adopted = Again(TEXT("late"));
	ASSERT_EQ(Adopted->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Adopted->GetError().Message);
	EXPECT_EQ(RunCalls(), 1u) << "never submitted again";
	EXPECT_EQ(Utf8(Journal(TEXT("late"))->GetStringField(TEXT("note"))), "Resumed the run already on the node; nothing was resubmitted.");
	EXPECT_EQ(Adopted->GetResult()->GetStringField(TEXT("note")), TEXT("Resumed the run already on the node; nothing was resubmitted."));
}

// The cancel arrives while the run call is still open. The run may exist, so the journal must say
// uncertain, yet a cancelled job should not go on reading the graph.
TEST_F(FSceneWorkerTest, ACancelDuringTheRunCallLeavesItUncertainWithoutProbing)
{
	Fake.LoseNextAnswer("POST", "/mcp/executions/:kind", FFakeResponse::Stalled());
	const auto Reply = Scene(TEXT("cancelled"));
	ASSERT_TRUE(Reply.HasValue());
	// Waits until the studio has received the run call. A cancel sent earlier could stop the job
	// before it submits, which is a different case.
	ASSERT_TRUE(UE::Testing::PumpUntil([this]() { return RunCalls() == 1; }, 10.0));
	// Counted before the cancel, so that a single probe after it would change the number.
	const size_t Reads = CountSeen("GET", "/mcp/projects/:p/graphs/:g");
	FTeskuJobManager::Get().Cancel(Reply.GetValue().Job->Id);
	const TSharedRef<FTeskuJob> Job = Ended(Reply);
	EXPECT_EQ(Job->GetStatus(), ETeskuJobStatus::Cancelled);
	EXPECT_EQ(Status(TEXT("cancelled")), "uncertain");
	// The call was broken off by the user and not refused by the studio, so there is no error to
	// record.
	EXPECT_FALSE(Journal(TEXT("cancelled"))->HasField(TEXT("error")));
	EXPECT_EQ(CountSeen("GET", "/mcp/projects/:p/graphs/:g"), Reads) << "no probe";
	Service.ReleaseStalled();
	WaitJobs();

	const TSharedRef<FTeskuJob> Next = Again(TEXT("cancelled"));
	EXPECT_EQ(Utf8(Next->GetError().Code), "submission_uncertain");
	EXPECT_EQ(RunCalls(), 1u);
}

// A journal that says submitting belongs to an attempt that stopped after marking the call and
// before noting its answer. Whether a run exists cannot be known, so it is handled like a lost
// answer.
TEST_F(FSceneWorkerTest, AJournalLeftSubmittingActsAsUncertain)
{
	// The refused run is a way to get a complete journal with its request node made. The status is
	// then overwritten below to imitate the interrupted attempt.
	Service.Enqueue("POST", FFakeStudio::Api("/mcp/executions/:kind"), FFakeResponse::Error(422, "BAD", "no"));
	Ended(Scene(TEXT("halfway")));
	// The job has to be finished before its journal is edited, or it could write over the change.
	WaitJobs();
	const TSharedPtr<FJsonObject> Left = Journal(TEXT("halfway"));
	Left->SetStringField(TEXT("status"), TEXT("submitting"));
	FFileHelper::SaveStringToFile(FString(JsonOf(Left)), *FPaths::Combine(FTeskuSceneImages::JournalDir(), TEXT("halfway.json")));
	const TSharedRef<FTeskuJob> Job = Again(TEXT("halfway"));
	EXPECT_EQ(Utf8(Job->GetError().Code), "submission_uncertain");
	EXPECT_EQ(Status(TEXT("halfway")), "uncertain");
	EXPECT_EQ(RunCalls(), 1u) << "only the refused first call";
}

// The studio makes the node, but the worker is told 400. The journal then holds the "creating"
// mark without a node_id, and that pair tells the next attempt to look for a node before it makes
// one.
TEST_F(FSceneWorkerTest, ANodeWhoseAnswerWasLostIsAdoptedNotMadeAgain)
{
	Fake.LoseNextAnswer("POST", "/mcp/projects/:p/graphs/:g/nodes", FFakeResponse::Error(400, "LOST", "the answer went missing"));
	const TSharedRef<FTeskuJob> First = Ended(Scene(TEXT("orphan")));
	EXPECT_EQ(First->GetStatus(), ETeskuJobStatus::Failed);
	const TSharedPtr<FJsonObject> Target = Journal(TEXT("orphan"))->GetObjectField(TEXT("steps"))->GetObjectField(TEXT("target"));
	EXPECT_TRUE(Target->GetBoolField(TEXT("creating")));
	EXPECT_FALSE(Target->HasField(TEXT("node_id")));
	EXPECT_EQ(Journal(TEXT("orphan"))->GetObjectField(TEXT("error"))->GetStringField(TEXT("code")), TEXT("LOST"));
	// Still pending, since the failure came before anything was submitted.
	EXPECT_EQ(Status(TEXT("orphan")), "pending");
	WaitJobs();

	ScriptScene("img-orphan", Png(8, 8));
	const TSharedRef<FTeskuJob> Second = Again(TEXT("orphan"));
	ASSERT_EQ(Second->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Second->GetError().Message);
	// The count covers both attempts, so one creation means that the second attempt made none.
	EXPECT_EQ(NodeCreates(), 1u) << "the node the lost answer made is taken";
	EXPECT_EQ(Fake.ProjectCount(), 1u);
}

// A node is adopted when it stands where the request's node was to go, carries no run and is not
// already known to the journal. The place is (400, 0): 400.5 and -0.5 are near enough, 401 is not.
TEST_F(FSceneWorkerTest, OnlyANodeALostCreationCouldHaveLeftIsAdopted)
{
	struct FCase
	{
		const char* Name;
		double X;
		double Y;
		// Properties of the candidate node. An execution_id here means that it already belongs to
		// some run and must be left alone.
		const char* Properties;
		/** The node is the edit's own source, which the journal knows. */
		bool bSourceOfTheEdit;
		bool bAdopted;
	};
	const FCase Cases[] = {
		{"half a unit off", 400.5, -0.5, "{}", false, true},
		{"a unit off", 401.0, 0.0, "{}", false, false},
		{"carrying a run", 400.0, 0.0, R"({"execution_id":"exec-old"})", false, false},
		{"known to the journal", 400.0, 0.0, "{}", true, false},
	};
	int32 Index = 0;
	for (const FCase& Case : Cases)
	{
		const std::string Project = UseProject("Orphans " + std::to_string(Index));
		const FString Id = FString::Printf(TEXT("orphan-%d"), Index++);
		std::string Orphan;
		// The edit's request names its source, so that node must exist before the first send. The
		// other candidates are added after the first job, as if the lost creation had left them.
		if (Case.bSourceOfTheEdit) { Orphan = Fake.AddNodeAt(Project, "root", "image-edit", Case.X, Case.Y, Case.Properties); }
		// Both attempts go through this one function, so they are the same request under the same
		// id and share a journal.
		const auto Send = [&]()
		{
			return Case.bSourceOfTheEdit ? Scenes().Edit(ObjectOf("{\"node_id\":\"" + Orphan + "\"}"), TEXT("make it blue"), {}, Id) : Scene(Id);
		};
		// A first job that stopped with the request's node asked for and its answer lost.
		Service.Enqueue("GET", FFakeStudio::Api("/mcp/projects/:p/graphs/:g"), FFakeResponse::Error(400, "BAD", "no graph"));
		Ended(Send());
		WaitJobs();
		const TSharedPtr<FJsonObject> Left = Journal(Id);
		const TSharedPtr<FJsonObject> Steps = Left->GetObjectField(TEXT("steps"));
		// Writes the planned place into the journal, since the first job failed at the graph read.
		// The positions in the cases are measured against these numbers.
		Steps->SetArrayField(TEXT("layout"), {MakeShared<FJsonValueNumber>(400.0), MakeShared<FJsonValueNumber>(0.0)});
		Steps->SetObjectField(TEXT("target"), ObjectOf(R"({"creating":true})"));
		ASSERT_TRUE(FFileHelper::SaveStringToFile(FString(JsonOf(Left)), *FPaths::Combine(FTeskuSceneImages::JournalDir(), Id + TEXT(".json"))));
		if (!Case.bSourceOfTheEdit) { Orphan = Fake.AddNodeAt(Project, "root", "image-generation", Case.X, Case.Y, Case.Properties); }

		ScriptScene("img-" + Utf8(Id), Png(8, 8));
		const size_t Before = NodeCreates();
		// How the job ends is not asserted. What counts is whether a node was made and which node
		// the journal names afterwards.
		Ended(Send());
		WaitJobs();
		EXPECT_EQ(NodeCreates() - Before, Case.bAdopted ? 0u : 1u) << Case.Name;
		// In the last case Orphan is the edit's own source, so the request node must be a
		// different one.
		EXPECT_EQ(RequestNode(Id) == Orphan, Case.bAdopted) << Case.Name;
	}
}

// The mark for a step has to be on disk before its call goes out; otherwise a stop in between
// would leave no trace, and the next attempt would repeat the call. Each half first makes a
// journal normally, then resends while journal writes fail.
TEST_F(FSceneWorkerTest, NoPaidCallGoesOutWithoutItsMarkerOnDisk)
{
	FCrashInjectionFile Failing(FPlatformFileManager::Get().GetPlatformFile());
	// Before the node: the graph read fails first, then every journal write fails.
	Service.Enqueue("GET", FFakeStudio::Api("/mcp/projects/:p/graphs/:g"), FFakeResponse::Error(400, "BAD", "no graph"));
	Ended(Scene(TEXT("marker-node")));
	WaitJobs();
	{
		// The failing file layer is in place just inside this block. Failing itself is declared
		// outside, so it outlives the scope that uses it.
		FScopedPlatformFile Scoped(Failing);
		Failing.Arm(ECrashPoint::Move, 1, ECrashAction::Fail, 0, TEXT("scene_images"), true);
		const TSharedRef<FTeskuJob> Job = Again(TEXT("marker-node"));
		EXPECT_EQ(Utf8(Job->GetError().Code), "storage");
		EXPECT_EQ(Utf8(Job->GetError().Message), "Could not write " + Utf8(FPaths::Combine(FTeskuSceneImages::JournalDir(), TEXT("marker-node.json"))) + ".");
		Failing.Disarm();
	}
	EXPECT_EQ(NodeCreates(), 0u);

	// Before the run: the mode fails first, with the node made.
	Service.Enqueue("PUT", FFakeStudio::Api("/mcp/projects/:p/graphs/:g/nodes/:n/generation-mode"), FFakeResponse::Error(400, "BAD", "no mode"));
	Ended(Scene(TEXT("marker-run")));
	WaitJobs();
	{
		FScopedPlatformFile Scoped(Failing);
		Failing.Arm(ECrashPoint::Move, 1, ECrashAction::Fail, 0, TEXT("scene_images"), true);
		const TSharedRef<FTeskuJob> Job = Again(TEXT("marker-run"));
		EXPECT_EQ(Utf8(Job->GetError().Code), "storage");
		Failing.Disarm();
	}
	EXPECT_EQ(RunCalls(), 0u);
	// The submitting mark could not be written, so the file keeps the earlier status and a later
	// attempt is free to submit.
	EXPECT_EQ(Status(TEXT("marker-run")), "pending");
}

// A partial success counts as a success. A failed run was accepted by the studio, unlike a refused
// submission, so sending its id again waits for that same run and does not start another.
TEST_F(FSceneWorkerTest, APartialSuccessCountsAndAFailedRunIsWaitedForAgain)
{
	ScriptScene("img-partial", Png(8, 8), {"PARTIAL_SUCCEEDED"});
	EXPECT_EQ(Ended(Scene(TEXT("partial")))->GetStatus(), ETeskuJobStatus::Succeeded);
	WaitJobs();

	ScriptScene("img-failed", Png(8, 8), {"RUNNING", "FAILED"});
	const TSharedRef<FTeskuJob> Failed = Ended(Scene(TEXT("failed")));
	EXPECT_EQ(Utf8(Failed->GetError().Code), "run_failed");
	EXPECT_EQ(Utf8(Failed->GetError().Message), "Scene image failed: refused by the model (UNSAFE)");
	EXPECT_EQ(Status(TEXT("failed")), "failed");
	// The journal keeps the studio's own code, message and status, while the job reports the
	// general code run_failed and works the studio's words into its message.
	EXPECT_EQ(JsonOf(Journal(TEXT("failed"))->GetObjectField(TEXT("error"))), R"({"code":"UNSAFE","message":"refused by the model","status":"FAILED"})");
	EXPECT_EQ(Detail(*Failed, TEXT("failed_stage")), "scene_image");
	EXPECT_EQ(Detail(*Failed, TEXT("execution_status")), "FAILED");
	WaitJobs();
	const size_t Runs = RunCalls();
	// Taken before the second attempt, so the last status call can be compared with the run of the
	// first.
	const std::string Execution = Utf8(Journal(TEXT("failed"))->GetObjectField(TEXT("steps"))->GetStringField(TEXT("execution_id")));
	const TSharedRef<FTeskuJob> Again2 = Again(TEXT("failed"));
	EXPECT_EQ(Utf8(Again2->GetError().Code), "run_failed");
	EXPECT_EQ(RunCalls(), Runs) << "the same run is waited for";
	EXPECT_EQ(Seen("GET", "/mcp/executions/:id").back().Path, FFakeStudio::Api("/mcp/executions/" + Execution));
}

// The run succeeds at once, but two reads of the node pass without the image and the third has it.
// A finished run without an image is therefore read again and not treated as a failure.
TEST_F(FSceneWorkerTest, TheImageMayShowOnTheNodeAFewReadsLate)
{
	ScriptScene("img-slow", Png(8, 8), {"SUCCEEDED"}, 0, 2);
	const TSharedRef<FTeskuJob> Job = Ended(Scene(TEXT("slow")));
	ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Job->GetError().Message);
	EXPECT_EQ(CountSeen("GET", "/mcp/projects/:p/graphs/:g"), 5u) << "the start, the look before the run, three reads of the node";
	EXPECT_EQ(Journal(TEXT("slow"))->GetObjectField(TEXT("steps"))->GetStringField(TEXT("image_asset_id")), TEXT("img-slow"));
}

// FF D8 FF starts a JPEG, and RIFF with WEBP after its four size bytes is a WebP. Everything else
// gets .png: FF D8 alone is too short to match, and the GIF header has no extension of its own.
TEST_F(FSceneWorkerTest, TheFilesExtensionComesFromItsFirstBytes)
{
	struct FCase
	{
		std::string Bytes;
		const TCHAR* Extension;
	};
	// The s suffix matters for the WebP entry: it keeps the zero bytes in the string, where a
	// plain literal would end at the first one.
	const FCase Cases[] = {{"\xFF\xD8\xFF\xE0"s, TEXT(".jpg")}, {"RIFF\0\0\0\0WEBPVP8 "s, TEXT(".webp")}, {"\xFF\xD8"s, TEXT(".png")}, {"GIF89a"s, TEXT(".png")}};
	int32 Index = 0;
	for (const FCase& Case : Cases)
	{
		const FString Id = FString::Printf(TEXT("ext-%d"), Index++);
		ScriptScene("img-" + Utf8(Id), Case.Bytes, {"SUCCEEDED"});
		const TSharedRef<FTeskuJob> Job = Ended(Scene(Id));
		ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Job->GetError().Message);
		EXPECT_TRUE(Journal(Id)->GetStringField(TEXT("image_path")).EndsWith(FString(TEXT("scene_image")) + Case.Extension)) << Utf8(Case.Extension);
		WaitJobs();
	}
}

// Two failures that still leave a journal: the studio no longer has the project, and the finished
// picture is over the download limit.
TEST_F(FSceneWorkerTest, AMissingProjectOrAnOversizedPictureFailsTheStep)
{
	Service.Enqueue("GET", FFakeStudio::Api("/mcp/projects/:p/graphs/:g"), FFakeResponse::Error(404, "PROJECT_NOT_FOUND", "Project not found"));
	const TSharedRef<FTeskuJob> Gone = Ended(Scene(TEXT("gone")));
	EXPECT_EQ(Utf8(Gone->GetError().Code), "project_missing");
	EXPECT_EQ(Utf8(Gone->GetError().Message), "The project this request saves into is gone.");
	// The job translates the 404 into project_missing, while the journal keeps the code the studio
	// sent.
	EXPECT_EQ(Journal(TEXT("gone"))->GetObjectField(TEXT("error"))->GetStringField(TEXT("code")), TEXT("PROJECT_NOT_FOUND"));
	EXPECT_EQ(Gone->GetResult()->GetStringField(TEXT("request_id")), TEXT("gone")) << "the view is the job's result";
	WaitJobs();

	// The third argument sets the size in bytes, here one more than the limit allows.
	ScriptScene("img-huge", Png(8, 8, FTeskuSceneImages::MaxDownloadBytes + 1), {"SUCCEEDED"});
	const TSharedRef<FTeskuJob> Huge = Ended(Scene(TEXT("huge")));
	EXPECT_EQ(Utf8(Huge->GetError().Message), "Scene image: Downloaded image is too large.");
	// The size is refused before the asset folder is made, so a rejected picture leaves no empty
	// folder behind.
	EXPECT_FALSE(IFileManager::Get().DirectoryExists(*FTeskuConfig::Effective().Storage().AssetDir(TEXT("Props"), TEXT("img-huge"))));
	EXPECT_EQ(Utf8(Journal(TEXT("huge"))->GetObjectField(TEXT("error"))->GetStringField(TEXT("message"))), "Downloaded image is too large.");
}

// The file is small when Generate accepts it and too large when the worker reads it, so a check
// made at the start alone would let it through.
TEST_F(FSceneWorkerTest, ALocalPictureThatGrewIsHeldToTheLimitAgain)
{
	// Atomic because the graph handler polls it while the test thread sets it.
	std::atomic<bool> bGrown{false};
	Service.Route("GET", FFakeStudio::Api("/mcp/projects/:project/graphs/:graph"), [&bGrown](const FFakeRequest&)
		{
			// Holds the worker at its graph read until the file has been replaced, which makes the
			// order certain without relying on timing.
			while (!bGrown.load()) { FPlatformProcess::Sleep(0.005f); }
			return FFakeResponse::Json(200, R"({"nodes":[],"links":[]})");
		});
	const FString Path = WriteFile("grows.png", Png(8, 8));
	const auto Reply = Scenes().Generate(TEXT("a quiet room"), TEXT("scene"), Array("[{\"image_path\":\"" + PathOf(Path) + "\"}]"), TEXT("grows"));
	ASSERT_TRUE(Reply.HasValue());
	// The new size is one byte over 5 MiB: 5 * 1024 * 1024 = 5242880.
	WriteFile("grows.png", Png(8, 8, 5242881));
	// Set after the write, so the worker cannot go on and read the small file.
	bGrown = true;
	const TSharedRef<FTeskuJob> Job = Ended(Reply);
	EXPECT_EQ(Utf8(Job->GetError().Code), "file_too_large");
	EXPECT_EQ(CountSeen("POST", "/mcp/v2/uploads"), 0u);
}

// Without a journal the worker has no record to continue from and nowhere to mark a paid call, so
// it must stop before it contacts the studio.
TEST_F(FSceneWorkerTest, AJobWhoseJournalIsGoneEndsAndWritesNothing)
{
	FCrashInjectionFile Failing(FPlatformFileManager::Get().GetPlatformFile());
	// Declared after Failing and so destroyed before it, which means the platform file is put back
	// while the failing layer still exists.
	FScopedPlatformFile Scoped(Failing);
	// The first journal's write is not checked: the job finds no journal.
	Failing.Arm(ECrashPoint::Move, 1, ECrashAction::Fail, 0, TEXT("scene_images"), true);
	const auto Reply = Scene(TEXT("nowhere"));
	ASSERT_TRUE(Reply.HasValue()) << "a failed first write still starts the job";
	const TSharedRef<FTeskuJob> Job = Ended(Reply);
	Failing.Disarm();
	EXPECT_EQ(Utf8(Job->GetError().Message), "The request's journal is gone.");
	EXPECT_EQ(Job->GetError().Kind, ETeskuErrorKind::Internal);
	// There is no journal to build a view from, so the job has no result, unlike the
	// missing-project case above, where the view is still given.
	EXPECT_FALSE(Job->GetResult().IsValid());
	EXPECT_EQ(Journal(TEXT("nowhere")), nullptr);
	// The wildcards cover every method and path under /mcp, so not even a graph read may have gone
	// out.
	EXPECT_EQ(Seen("*", "/mcp/*").size(), 0u);
}
