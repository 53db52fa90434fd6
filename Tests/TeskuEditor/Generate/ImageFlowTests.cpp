// Candidate images and uploads through the tools: what the service is sent and in which order, what
// the job answers, what generate_state and generate.json then hold, and the refusals that send nothing.
#include "CreateFlowTest.h"

#include <set>
#include "HAL/FileManager.h"
#include "Misc/Paths.h"

namespace
{
	// Runs the image tools against the fake service and compares what the service was sent, what
	// the job answered, and what the state holds afterwards. A successful flow chooses a project,
	// scripts the images the service will make, calls the tool and finishes its job before reading
	// the state. The refusal cases start from a written state instead, some with the image busy
	// key held, and compare generate.json before and after the call.
	class FImageFlowTest : public FCreateFlowTest
	{
	protected:
		static TArray<TSharedPtr<FJsonValue>> Candidates() { return GenerateState()->GetArrayField(TEXT("candidates")); }

		// Gives a marker text when no image is held, so a failed comparison prints something
		// readable instead of dereferencing null.
		static std::string HeldImage()
		{
			const TSharedPtr<FJsonObject> Image = FTeskuParams::Obj(GenerateState(), TEXT("image"));
			return Image.IsValid() ? Utf8(Image->GetStringField(TEXT("asset_id"))) : std::string("<none>");
		}
	};
}

TEST_F(FImageFlowTest, ThreeImagesAreAllStartedBeforeAnyPollAndTheFirstIsHeld)
{
	const std::string Props = ChooseProject("Props");
	// Scripted before the tool runs and in this order, which is why img-a is the image expected to
	// be held.
	for (const char* Id : {"img-a", "img-b", "img-c"}) { ScriptImage(Id); }
	const TSharedRef<FTeskuJob> Job = Finish(Ok(TEXT("generate_image"), R"({"prompt": "a stone idol", "count": 3})"));
	ASSERT_EQ(Status(*Job), "succeeded") << Utf8(Job->GetError().Message);

	// node, mode and run for each image in turn, and only then the first poll.
	const std::string Graph = "/mcp/projects/" + Props + "/graphs/root";
	std::vector<std::string> Starts;
	for (const std::string& Step : Trail())
	{
		// The first execution poll ends the list, so a run started after it would be missing from
		// Starts and fail the comparison.
		if (Step.rfind("GET /mcp/executions/", 0) == 0) { break; }
		// Other reads may fall between the writes; their number and place are not part of the
		// rule.
		if (Step.rfind("GET ", 0) == 0) { continue; }
		// Node and mode requests are cut to one word, while a run request keeps its full text. The
		// mode test comes first, so a path holding both parts counts as a mode.
		Starts.push_back(Step.find("/generation-mode") != std::string::npos ? "mode" : Step.find("/nodes") != std::string::npos ? "node" : Step);
	}
	const std::vector<std::string> Expected = {"node", "mode", "POST /mcp/executions/image-generation", "node", "mode",
		"POST /mcp/executions/image-generation", "node", "mode", "POST /mcp/executions/image-generation"};
	EXPECT_EQ(Starts, Expected);
	// A set keeps distinct values only, so three entries mean that no two nodes share a y
	// position.
	std::set<double> Rows;
	for (const FFakeRequest& Request : Seen("POST", "/mcp/projects/:p/graphs/:g/nodes"))
	{
		const TSharedPtr<FJsonObject> Position = BodyOf(Request)->GetObjectField(TEXT("position"));
		EXPECT_EQ(Position->GetNumberField(TEXT("x")), 0.0);
		Rows.insert(Position->GetNumberField(TEXT("y")));
	}
	EXPECT_EQ(Rows.size(), 3u) << "each image on a row of its own";

	const TSharedPtr<FJsonObject> Result = Job->GetResult();
	EXPECT_EQ(FTeskuParams::Int(Result, TEXT("requested"), 0), 3);
	EXPECT_EQ(FTeskuParams::Int(Result, TEXT("made"), 0), 3);
	EXPECT_EQ(Utf8(FTeskuParams::Str(Result, TEXT("image_asset_id"), FString())), "img-a");

	const TArray<TSharedPtr<FJsonValue>> Listed = Candidates();
	ASSERT_EQ(Listed.Num(), 3);
	std::set<std::string> Nodes;
	for (int32 Index = 0; Index < Listed.Num(); ++Index)
	{
		const TSharedPtr<FJsonObject> Candidate = Listed[Index]->AsObject();
		EXPECT_EQ(FTeskuParams::Int(Candidate, TEXT("index"), -1), Index);
		// Exactly the first candidate is marked as held; the fallback of false lets a missing flag
		// pass for the others but not for index 0.
		EXPECT_EQ(FTeskuParams::Bool(Candidate, TEXT("held"), false), Index == 0);
		EXPECT_TRUE(FPaths::FileExists(Candidate->GetStringField(TEXT("image_path")))) << Index;
		Nodes.insert(Utf8(Candidate->GetStringField(TEXT("node_id"))));
	}
	// Each candidate keeps the node it was made on, not one shared by the batch.
	EXPECT_EQ(Nodes.size(), 3u);
	EXPECT_EQ(HeldImage(), "img-a");

	FString File;
	// Read from disk rather than from the service, because the file is what the next editor start
	// loads.
	ASSERT_TRUE(FFileHelper::LoadFileToString(File, *FTeskuGenerateService::StatePath()));
	EXPECT_EQ(Json(Utf8(File))->GetArrayField(TEXT("candidates")).Num(), 3) << "the candidates outlive the editor";
}

TEST_F(FImageFlowTest, RefusalsSendNothingAndChangeNothing)
{
	struct FCase
	{
		const char* Name;
		std::string State;
		bool bProject;
		// Null leaves the image key free; otherwise this is the busy message of the job holding
		// it. generate_image and upload_image repeat that message, while choose_image and
		// clear_image answer in their own words.
		const TCHAR* Holder;
		const TCHAR* Tool;
		std::string Params;
		const char* Code;
		const char* Message;
	};
	// An image id is enough to count as held, even without an image_path. There is no candidates
	// list, so the same text also serves the no_candidates row.
	const std::string Held = R"({"prompt": "a stone idol", "project_id": "p", "graph_id": "root", "source_node_id": "n1", "image_asset_id": "img-1",)"
							 R"( "source_kind": "image-generation", "source_prompt": "a stone idol"})";
	// A candidate whose picture is gone is dropped when the state is read, so this one has a file.
	const std::string Candidates = R"({"candidates": [{"node_id": "n1", "image_asset_id": "img-1", "image_path": ")" + WriteFile("cand.png", Png()) +
		R"(", "label": "a", "prompt": "a", "row": 0}]})";
	// Several rows also fix the order of the checks. The busy upload names a file the test never
	// writes and is still told "busy", so the key is looked at before the file. With one candidate
	// the valid range is "0 to 0", so index 1 is the first one past the end.
	const FCase Cases[] = {
		{"an image is held", Held, true, nullptr, TEXT("generate_image"), "{}", "confirm_required",
			"This replaces the image you already have. Pass replace=true to go ahead."},
		{"no prompt anywhere", "{}", true, nullptr, TEXT("generate_image"), "{}", "prompt_short", "Enter a prompt of at least 3 characters."},
		{"no project", "{}", false, nullptr, TEXT("generate_image"), R"({"prompt": "a stone idol"})", "no_project",
			"Choose a project under Save to, in the Create section of the Tesku tab."},
		{"images are being made", "{}", true, TEXT("Held by a test."), TEXT("generate_image"), R"({"prompt": "a stone idol"})", "busy", "Held by a test."},
		{"an upload while images are made", "{}", true, TEXT("Held by a test."), TEXT("upload_image"), R"({"filepath": "/x.png"})", "busy", "Held by a test."},
		{"choose without candidates", Held, true, nullptr, TEXT("choose_image"), R"({"index": 0})", "no_candidates",
			"There are no candidate images. Generate images first (generate_image with count 2 to 4)."},
		{"choose without a choice", Candidates, true, nullptr, TEXT("choose_image"), "{}", "missing_choice",
			"Say which image: index (from generate_state's candidates) or image_asset_id."},
		{"choose past the end", Candidates, true, nullptr, TEXT("choose_image"), R"({"index": 1})", "unknown_candidate",
			"There is no such candidate. There are 1: index 0 to 0."},
		{"choose an unknown image", Candidates, true, nullptr, TEXT("choose_image"), R"({"image_asset_id": "img-9"})", "unknown_candidate",
			"There is no such candidate. There are 1: index 0 to 0."},
		{"choose while images are made", Candidates, true, TEXT("Held by a test."), TEXT("choose_image"), R"({"index": 0})", "busy",
			"Images are still being made. Choose one when they are ready."},
		{"clear while images are made", Held, true, TEXT("Held by a test."), TEXT("clear_image"), "{}", "busy", "Images are still being made."},
	};
	for (const FCase& Case : Cases)
	{
		UseGenerateState(Case.State);
		if (Case.bProject)
		{
			UTeskuProjectUserState::Get()->SaveToProjectId = TEXT("p");
		}
		if (Case.Holder) { HoldKey(FTeskuGenerateService::ImageBusyKey(), TEXT("generate_image"), Case.Holder); }
		FString Before;
		// Taken after the state is written and the key is held, so that any difference found later
		// comes from the call itself.
		FFileHelper::LoadFileToString(Before, *FTeskuGenerateService::StatePath());
		// Drops what earlier steps sent, so the count below belongs to this row alone.
		Service.ClearRequests();

		const FTeskuEnvelope Envelope = Run(Case.Tool, Case.Params);
		EXPECT_EQ(Code(Envelope), Case.Code) << Case.Name;
		EXPECT_EQ(Message(Envelope), Case.Message) << Case.Name;
		EXPECT_EQ(Service.Count(), 0u) << Case.Name << ": nothing is sent";
		FString After;
		FFileHelper::LoadFileToString(After, *FTeskuGenerateService::StatePath());
		EXPECT_EQ(Utf8(After), Utf8(Before)) << Case.Name << ": the state file is as it was";
		// Ends the holding job; otherwise the next row would find the image key still taken.
		DrainJobs();
	}
}

TEST_F(FImageFlowTest, AnUploadSendsTheFileTheNodeAndItsImageAndReplacesTheCandidates)
{
	const std::string Props = ChooseProject("Props");
	// Two candidates are made first so that there is something for the upload to empty.
	for (const char* Id : {"img-a", "img-b"}) { ScriptImage(Id); }
	Finish(Ok(TEXT("generate_image"), R"({"prompt": "a stone idol", "count": 2})"));
	// From here on the recorded requests are the upload's own.
	Service.ClearRequests();

	// The space and the upper-case extension are deliberate: the label should become "Idol Photo",
	// without the extension, and the local copy should be named image.jpg.
	const std::string Path = WriteFile("Idol Photo.JPEG", "\xFF\xD8\xFF\xE0 jpeg bytes");
	const TSharedRef<FTeskuJob> Job = Finish(Ok(TEXT("upload_image"), "{\"filepath\": \"" + Path + "\", \"replace\": true}"));
	ASSERT_EQ(Status(*Job), "succeeded") << Utf8(Job->GetError().Message);

	std::vector<std::string> Shapes;
	// Writes of other kinds are passed over, so the comparison fixes the order of these three and
	// not the full traffic.
	for (const std::string& Step : Writes())
	{
		if (Step == "POST /mcp/v2/uploads") { Shapes.push_back("upload"); }
		else if (Step == "POST /mcp/projects/" + Props + "/graphs/root/nodes") { Shapes.push_back("node"); }
		else if (Step.size() > 6 && Step.compare(Step.size() - 6, 6, "/image") == 0) { Shapes.push_back("image"); }
	}
	EXPECT_EQ(Shapes, (std::vector<std::string>{"upload", "node", "image"}));
	const std::vector<FFakeRequest> Nodes = Seen("POST", "/mcp/projects/:p/graphs/:g/nodes");
	ASSERT_EQ(Nodes.size(), 1u);
	EXPECT_EQ(Utf8(BodyOf(Nodes[0])->GetStringField(TEXT("type"))), "image");

	const TSharedPtr<FJsonObject> Image = FTeskuParams::Obj(GenerateState(), TEXT("image"));
	ASSERT_TRUE(Image.IsValid());
	EXPECT_EQ(Utf8(Image->GetStringField(TEXT("label"))), "Idol Photo");
	EXPECT_EQ(Utf8(Image->GetStringField(TEXT("source_kind"))), "image");
	const FString Copy = Image->GetStringField(TEXT("path"));
	// Case-sensitive, since the default comparison would also accept an upper-case extension.
	EXPECT_TRUE(Copy.EndsWith(TEXT("/image.jpg"), ESearchCase::CaseSensitive)) << Utf8(Copy);
	EXPECT_TRUE(FPaths::FileExists(Copy));
	EXPECT_EQ(Candidates().Num(), 0) << "an upload empties the candidates";
	// The tool has to agree with the listing: the old index 0 can no longer be chosen.
	EXPECT_EQ(Code(Run(TEXT("choose_image"), R"({"index": 0})")), "no_candidates");
}

TEST_F(FImageFlowTest, AFailedUploadKeepsTheHeldImage)
{
	ChooseProject("Props");
	ScriptImage("img-a");
	Finish(Ok(TEXT("generate_image"), R"({"prompt": "a stone idol"})"));
	// Queued only after the first image is finished, so it answers the upload's first request and
	// nothing earlier.
	Service.Enqueue("POST", FFakeStudio::Api("/mcp/v2/uploads"), FFakeResponse::Error(422, "unsupported", "This upload is refused."));

	const std::string Path = WriteFile("photo.png", Png());
	const TSharedRef<FTeskuJob> Job = Finish(Ok(TEXT("upload_image"), "{\"filepath\": \"" + Path + "\", \"replace\": true}"));
	// The call itself still succeeds and returns a job; the service's refusal shows only in how
	// that job ends.
	EXPECT_EQ(Status(*Job), "failed");
	// replace=true gets past the confirmation, but the old image gives way only to an upload that
	// succeeds.
	EXPECT_EQ(HeldImage(), "img-a");
	// The one candidate is from the generate_image run above; a failed upload does not empty the
	// list.
	EXPECT_EQ(Candidates().Num(), 1);
}
