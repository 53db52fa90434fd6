// Images for Create: generated candidates, uploads, the choice among candidates, the checks that
// come before any job, the picture's file, and what reaches the file storage.
#include <atomic>
#include <string>
#include <gtest/gtest.h>
#include "Commands/CommandTestHelpers.h"
#include "GenerateTestSupport.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformProcess.h"
#include "Misc/Paths.h"
#include "Settings/TeskuConfig.h"
#include "Settings/TeskuProjectUserState.h"
#include "Storage/TeskuFiles.h"

using namespace std::string_literals;

namespace
{
	// The array takes Text.size() bytes, so zero bytes inside the text are kept. The WEBP headers
	// below depend on that.
	TArray<uint8> BytesOf(const std::string& Text)
	{
		TArray<uint8> Bytes;
		Bytes.Append(reinterpret_cast<const uint8*>(Text.data()), (int32)Text.size());
		return Bytes;
	}

	// Parses the body afresh on each call and reads one number from a nested object, such as y
	// inside position. The tests use it to turn a node's place back into a row.
	double NumberIn(const std::string& Json, const TCHAR* Object, const TCHAR* Key)
	{
		return ObjectOf(Json)->GetObjectField(Object)->GetNumberField(Key);
	}
}

// Starts the tests with a project named Props and the stored prompt "a red chair". That is why
// they can pass an empty prompt to GenerateImage and still expect that text in the request, and
// why the expected folders are built from Props.
class FGenerateImageTest : public FGenerateTest
{
protected:
	void SetUp() override
	{
		FGenerateTest::SetUp();
		ProjectId = UseProject("Props");
		Generate().SetPrompt(TEXT("a red chair"), false);
	}

	// The id that UseProject returned, needed for request bodies and node lookups. Folders on disk
	// go by the name Props instead.
	std::string ProjectId;
};

// The state is filled by hand with a current image on row 2 and a candidate on row 3. New nodes
// must clear the lower of the two, so the three images are expected on rows 4, 5 and 6.
TEST_F(FGenerateImageTest, ThreeImagesMakeThreeNodesOnConsecutiveRowsStartedBeforeAnyWait)
{
	FTeskuGenerateState& State = Access::State();
	State.ImageAssetId = TEXT("img-old");
	State.SourceNodeId = TEXT("n-old");
	State.Row = 2;
	State.Candidates.Add(FTeskuImageCandidate{TEXT("n-old"), TEXT("img-old"), TEXT("/gone.png"), TEXT("old"), TEXT("old"), 3});
	ScriptImage("img-a");
	// The JPEG signature contradicts the name b.png. The file is expected as image.jpg, so the
	// bytes must win.
	ScriptImage("img-b", "\xFF\xD8\xFF\xE0 jpeg bytes", "b.png");
	// The s suffix keeps the zero bytes. A plain literal would end after "RIFF\x10" and lose the
	// WEBP mark. The name "c" has no extension, so .webp can come from the bytes alone.
	ScriptImage("img-c", "RIFF\x10\0\0\0WEBPVP8 "s, "c");

	// The empty prompt stands for the stored one, and true permits replacing img-old. With false
	// this call would be refused with confirm_required.
	const TSharedRef<FTeskuJob> Job = Finished(Generate().GenerateImage(FString(), true, 3));
	ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Job->GetError().Message);

	const std::vector<FFakeRequest> Nodes = Seen("POST", "/mcp/projects/:p/graphs/:g/nodes");
	ASSERT_EQ(Nodes.size(), 3u);
	for (size_t Index = 0; Index < Nodes.size(); ++Index)
	{
		const TSharedPtr<FJsonObject> Body = ObjectOf(Nodes[Index].Body);
		EXPECT_EQ(Body->GetStringField(TEXT("type")), TEXT("image-generation"));
		EXPECT_EQ(NumberIn(Nodes[Index].Body, TEXT("position"), TEXT("x")), 0.0);
		// Rows are 400 units apart, so rows 4, 5 and 6 give y = 1600, 2000 and 2400, while x stays
		// 0 for a single column.
		EXPECT_EQ(NumberIn(Nodes[Index].Body, TEXT("position"), TEXT("y")), (4.0 + Index) * 400.0) << "rows from NextRow on";
	}
	const std::vector<FFakeRequest> Modes = Seen("PUT", "/mcp/projects/:p/graphs/:g/nodes/:n/generation-mode");
	ASSERT_EQ(Modes.size(), 3u);
	EXPECT_EQ(JsonOf(ObjectOf(Modes[0].Body)), R"({"mode":"object"})");

	// Every run is started before the first poll.
	const std::vector<std::string> Steps = Trail();
	// Searches from the back for the last start. Calling base() on this reverse iterator gives the
	// position just after that step, which matters for the comparison below.
	const auto LastStart = std::find_if(Steps.rbegin(), Steps.rend(), [](const std::string& Step) { return Step == "POST /mcp/executions/image-generation"; });
	// rfind with position 0 can match at the very beginning alone, so this is a "starts with"
	// test.
	const auto FirstPoll = std::find_if(Steps.begin(), Steps.end(), [](const std::string& Step) { return Step.rfind("GET /mcp/executions/", 0) == 0; });
	ASSERT_NE(FirstPoll, Steps.end());
	// With starts at steps 7, 8 and 9, base() lies at 10. A first poll at step 10 passes because
	// the distances are equal, while a poll between two starts would have a smaller distance and
	// fail.
	EXPECT_LE(std::distance(Steps.begin(), LastStart.base()), std::distance(Steps.begin(), FirstPoll));
	// Ties the first started run to the first node. The job's node details count from 1, so
	// node_id_1 belongs to index 0 of the requests.
	EXPECT_EQ(JsonOf(ObjectOf(Seen("POST", "/mcp/executions/image-generation")[0].Body)),
		"{\"project_id\":\"" + ProjectId + "\",\"graph_id\":\"root\",\"node_id\":\"" + Utf8(Job->GetDetail(TEXT("node_id_1"))->AsString()) +
			"\",\"prompt\":\"a red chair\"}");

	const TSharedPtr<FJsonObject> Result = Job->GetResult();
	EXPECT_EQ(Keys(Result), (std::vector<std::string>{"image_asset_id", "image_path", "label", "node_id", "project_id", "requested", "made", "candidates"}));
	EXPECT_EQ(Result->GetNumberField(TEXT("requested")), 3);
	EXPECT_EQ(Result->GetNumberField(TEXT("made")), 3);
	const FTeskuStorage Storage = FTeskuConfig::Effective().Storage();
	// Both arrays follow the order of the ScriptImage calls, so one index links an id, its
	// extension, its row and its entry in the result.
	const TCHAR* Extensions[] = {TEXT(".png"), TEXT(".jpg"), TEXT(".webp")};
	const TCHAR* Ids[] = {TEXT("img-a"), TEXT("img-b"), TEXT("img-c")};
	const FTeskuGenerateState& After = Generate().GetState();
	ASSERT_EQ(After.Candidates.Num(), 3);
	for (int32 Index = 0; Index < 3; ++Index)
	{
		// The picture's path is the asset folder for the project name and image id, plus the fixed
		// name "image". For index 1 that is the folder of img-b with image.jpg in it.
		const FString Expected = FPaths::Combine(Storage.AssetDir(TEXT("Props"), Ids[Index]), FString(TEXT("image")) + Extensions[Index]);
		EXPECT_EQ(After.Candidates[Index].ImagePath, Expected);
		EXPECT_TRUE(IFileManager::Get().FileExists(*Expected)) << Utf8(Expected);
		EXPECT_EQ(After.Candidates[Index].Row, 4 + Index);
		EXPECT_EQ(Result->GetArrayField(TEXT("candidates"))[Index]->AsObject()->GetNumberField(TEXT("index")), Index);
	}
	// The first candidate becomes the current image without a separate choice, and brings its own
	// row 4 with it.
	EXPECT_EQ(After.ImageAssetId, TEXT("img-a"));
	EXPECT_EQ(After.SourceKind, TEXT("image-generation"));
	EXPECT_EQ(After.Row, 4);
	EXPECT_EQ(Utf8(Job->GetMessage()), "Done. 3 images ready: choose the one to use.");
	EXPECT_EQ(Utf8(Job->GetDetail(TEXT("stage"))->AsString()), "image");

	// Downloads go to the file storage, not to the API, so the API credentials must not travel
	// with them.
	for (const FFakeRequest& Download : Files.Requests()) { EXPECT_FALSE(Download.HasHeader("Authorization")) << Download.Target; }
	EXPECT_EQ(Files.Requests().size(), 3u);
}

// Covers both sides of partial failure. One refusal among three costs a warning in the log, while
// two refusals out of two make the job take over the run's own error.
TEST_F(FGenerateImageTest, OneFailedRunOfThreeStillSucceedsAndNoneFailsTheJob)
{
	ScriptImage("img-a");
	// The run is seen as RUNNING before it fails, so the failure arrives through polling and not
	// from the start request. Message and code are later joined as "refused (SAFETY)".
	FFakeStudio::FRunScript Failed;
	Failed.Statuses = {"RUNNING", "FAILED"};
	Failed.ErrorCode = "SAFETY";
	Failed.ErrorMessage = "refused";
	// The place in the script order decides the number in the log: queued second, this run is
	// reported as "Image 2 of 3".
	Fake.ScriptNextRun(Failed);
	ScriptImage("img-c");
	const TSharedRef<FTeskuJob> Job = Finished(Generate().GenerateImage(FString(), false, 3));
	ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Job->GetError().Message);
	EXPECT_EQ(Job->GetResult()->GetNumberField(TEXT("made")), 2);
	EXPECT_EQ(Generate().GetState().Candidates.Num(), 2);
	const std::vector<std::string> Lines = LogLines(*Job);
	EXPECT_NE(std::find(Lines.begin(), Lines.end(), "WARNING Image 2 of 3 failed: Image generation failed: refused (SAFETY)"), Lines.end());

	// Both runs of the next job need a failure of their own, since one success would be enough for
	// the job to succeed.
	for (int32 Run = 0; Run < 2; ++Run) { Fake.ScriptNextRun(Failed); }
	const TSharedRef<FTeskuJob> None = Finished(Generate().GenerateImage(FString(), true, 2));
	EXPECT_EQ(None->GetStatus(), ETeskuJobStatus::Failed);
	EXPECT_EQ(Utf8(None->GetError().Code), "run_failed");
	EXPECT_EQ(Utf8(None->GetError().Message), "Image generation failed: refused (SAFETY)");
	EXPECT_EQ(Generate().GetState().Candidates.Num(), 2) << "a failed run leaves the image as it was";
}

// A single image reuses the node and row of the current one when the prompt matches apart from
// case and outer spaces. A different prompt moves on to the next row.
TEST_F(FGenerateImageTest, OneImageOfTheSamePromptInTheSameGraphIsMadeAgainOnItsNode)
{
	ScriptImage("img-1");
	Finished(Generate().GenerateImage(FString(), false, 1));
	// Held by value, so the comparisons below are against the first run and not against a state
	// that has since moved on.
	const FTeskuGenerateState First = Generate().GetState();
	ASSERT_EQ(Seen("POST", "/mcp/projects/:p/graphs/:g/nodes").size(), 1u);

	ScriptImage("img-2");
	// Matches "a red chair" once trimmed and compared without case, so the node is reused. The
	// stored prompt still takes over the new capitals.
	const TSharedRef<FTeskuJob> Again = Finished(Generate().GenerateImage(TEXT("  A Red Chair  "), true, 1));
	ASSERT_EQ(Again->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Again->GetError().Message);
	EXPECT_EQ(Seen("POST", "/mcp/projects/:p/graphs/:g/nodes").size(), 1u) << "no new node";
	EXPECT_EQ(Generate().GetState().SourceNodeId, First.SourceNodeId);
	EXPECT_EQ(Generate().GetState().Row, First.Row);
	EXPECT_EQ(Generate().GetState().ImageAssetId, TEXT("img-2"));
	EXPECT_EQ(Generate().GetState().Prompt, TEXT("A Red Chair")) << "a given prompt is stored trimmed";

	ScriptImage("img-3");
	Finished(Generate().GenerateImage(TEXT("a blue chair"), true, 1));
	EXPECT_EQ(Seen("POST", "/mcp/projects/:p/graphs/:g/nodes").size(), 2u) << "another prompt gets a node of its own";
	EXPECT_EQ(Generate().GetState().Row, First.Row + 1);
}

TEST_F(FGenerateImageTest, TheExtensionComesFromTheBytesBeforeTheAddress)
{
	struct FCase
	{
		// A std::string and not a char pointer, because the RIFF rows contain zero bytes that must
		// count towards the length.
		std::string Bytes;
		const char* Url;
		const char* Extension;
	};
	// Rows come in pairs around a signature's full length. Eight PNG bytes beat the .jpg address,
	// but seven leave the decision to it. JPEG needs three bytes. WEBP needs "RIFF", four bytes of
	// whatever value, then "WEBP", so 11 bytes are too few. The later rows test the address: the
	// query is ignored, .JPEG becomes .jpg, a dot in a folder name does not count, and an
	// unaccepted or absent extension ends as .png.
	const FCase Cases[] = {
		{"\x89PNG\r\n\x1a\n", "https://x/a.jpg", ".png"},
		{"\x89PNG\r\n\x1a", "https://x/a.jpg", ".jpg"},
		{"\xFF\xD8\xFF", "https://x/a.webp", ".jpg"},
		{"\xFF\xD8", "https://x/a.webp", ".webp"},
		{"RIFF\0\0\0\0WEBP"s, "https://x/a.png", ".webp"},
		{"RIFF\0\0\0\0WEB"s, "https://x/a", ".png"},
		{"GIF89a", "https://x/a.JPEG?sig=1.webp", ".jpg"},
		{"GIF89a", "https://x/a.gif", ".png"},
		{"", "https://x/folder.webp/a", ".png"},
		{"", "https://x/A.WEBP", ".webp"},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Utf8(FTeskuGenerateService::DownloadedImageExtension(BytesOf(Case.Bytes), FString(Case.Url))), Case.Extension) << Case.Url;
	}
}

// Runs one table through GenerateImage and, where it applies, UploadImage. The busy row also
// carries count 0 and a one-letter prompt, so getting "busy" proves that this check comes before
// those two.
TEST_F(FGenerateImageTest, GenerateAndUploadRefuseInTheirOrder)
{
	// A real, acceptable file, so an upload in the table is refused for the row's reason and not
	// for its picture.
	const FString Picture = WriteFile("pic.png", PngBytes());
	// One character over the limit of 16384.
	const std::string Long(16385, 'x');
	// The flag and Holder are shared by the busy row's Arrange and Undo through reference
	// captures. The flag is atomic because it is set here while the holder job waits on it.
	std::atomic<bool> bRelease{false};
	TSharedPtr<FTeskuJob> Holder;
	struct FCase
	{
		const char* Name;
		// Puts the refusing condition in place. It is null where the count or prompt alone causes
		// the refusal.
		TFunction<void()> Arrange;
		int32 Count;
		FString Prompt;
		/** The upload meets the same refusal. */
		bool bUploadToo;
		const char* Code;
		const char* Message;
		// Takes the condition away again so that the next row meets its own refusal. The "no
		// project" row has none, which works because it is last; a row added after it would start
		// without a project.
		TFunction<void()> Undo;
	};
	// "  ab " has five characters but counts as two, because the prompt is trimmed before its
	// length is checked. Rows about the count or prompt skip the upload, which takes neither.
	const TArray<FCase> Cases = {
		{"busy", [&]() { Holder = JobTest::StartJob(TEXT("holder"), JobTest::WaitsFor(bRelease), FTeskuGenerateService::ImageBusyKey()); }, 0,
			TEXT("x"), true, "busy", "Images are already being made.",
			[&]()
			{
				bRelease = true;
				JobTest::WaitFinalized(Holder.ToSharedRef());
			}},
		{"count 0", nullptr, 0, TEXT("a chair"), false, "invalid_count", "count must be from 1 to 4.", nullptr},
		{"count 5", nullptr, 5, TEXT("a chair"), false, "invalid_count", "count must be from 1 to 4.", nullptr},
		{"an image exists", [&]() { Access::State().ImageAssetId = TEXT("img-held"); }, 1, TEXT("a chair"), true, "confirm_required",
			"This replaces the image you already have. Pass replace=true to go ahead.", [&]() { Access::State().ImageAssetId.Empty(); }},
		{"no key", [&]() { ForgetKey(); }, 1, TEXT("a chair"), true, "auth", "Set your Tesku API key in Editor Preferences > Plugins > Tesku.",
			[&]() { FTeskuConfig::SetRuntimeOverrides({{TEXT("api_key"), TestKey}}); }},
		{"two characters", nullptr, 1, TEXT("  ab "), false, "prompt_short", "Enter a prompt of at least 3 characters.", nullptr},
		{"16385 characters", nullptr, 1, FString(Long), false, "prompt_too_long", "Prompts can be at most 16384 characters.", nullptr},
		{"no project", [&]() { UTeskuProjectUserState::Get()->SaveToProjectId.Empty(); }, 1, TEXT("a chair"), true, "no_project",
			"Choose a project under Save to, in the Create section of the Tesku tab.", nullptr},
	};
	for (const FCase& Case : Cases)
	{
		// Calling an unset TFunction would assert, hence the check here and before Undo.
		if (Case.Arrange) { Case.Arrange(); }
		const FTeskuGenerateService::FJobResult Generated = Generate().GenerateImage(Case.Prompt, false, Case.Count);
		ASSERT_TRUE(Generated.HasError()) << Case.Name;
		EXPECT_EQ(Utf8(Generated.GetError().Code), Case.Code) << Case.Name;
		EXPECT_EQ(Utf8(Generated.GetError().Message), Case.Message) << Case.Name;
		if (Case.bUploadToo)
		{
			const FTeskuGenerateService::FJobResult Uploaded = Generate().UploadImage(Picture, false);
			ASSERT_TRUE(Uploaded.HasError()) << Case.Name;
			EXPECT_EQ(Utf8(Uploaded.GetError().Code), Case.Code) << Case.Name;
			EXPECT_EQ(Utf8(Uploaded.GetError().Message), Case.Message) << Case.Name;
		}
		if (Case.Undo) { Case.Undo(); }
	}
	EXPECT_EQ(Seen("*", "/mcp/*").size(), 0u) << "a refusal sends nothing";
	EXPECT_EQ(Generate().GetState().Prompt, TEXT("a red chair")) << "a refused prompt is not stored";
}

// The check goes by file name and size, not by content: the accepted files hold nothing but the
// letter x.
TEST_F(FGenerateImageTest, ValidateImageFileChecksPresenceFormatAndSize)
{
	// 5242880 is 5 * 1024 * 1024. Exactly that size is accepted, and the next file is one byte
	// over.
	const FString Exact = WriteFile("exact.png", std::string(5242880, 'x'));
	const FString Over = WriteFile("over.jpeg", std::string(5242881, 'x'));
	const FString NoExtension = WriteFile("picture", "x");
	const FString Gif = WriteFile("anim.gif", "x");
	struct FCase
	{
		FString Path;
		const char* Code;
		std::string Message;
	};
	// An empty code means the file is accepted. The empty path has no extension either, yet it
	// reports file_not_found, which shows that presence is tested before format. The upper-case
	// .WEBP shows that case does not matter.
	const FCase Cases[] = {
		{Exact, "", ""},
		{WriteFile("x.WEBP", "x"), "", ""},
		{Over, "file_too_large", "Images must be 5 MB or smaller."},
		{NoExtension, "unsupported_format", "Unsupported image format: <none>. Accepted: .png, .jpg, .jpeg, .webp."},
		{Gif, "unsupported_format", "Unsupported image format: .gif. Accepted: .png, .jpg, .jpeg, .webp."},
		{TEXT("/no/such/file.png"), "file_not_found", "No such file: /no/such/file.png"},
		{FString(), "file_not_found", "No such file: "},
	};
	for (const FCase& Case : Cases)
	{
		const TValueOrError<void, FTeskuError> Checked = FTeskuGenerateService::ValidateImageFile(Case.Path);
		// An accepted file has no error to read, so success is mapped to an empty string to match
		// the table.
		EXPECT_EQ(Checked.HasError() ? Utf8(Checked.GetError().Code) : std::string(), Case.Code) << Utf8(Case.Path);
		EXPECT_EQ(Checked.HasError() ? Utf8(Checked.GetError().Message) : std::string(), Case.Message) << Utf8(Case.Path);
	}
}

// Generates two candidates first, so the upload has something to drop and a row to be placed
// below.
TEST_F(FGenerateImageTest, AnUploadDropsTheCandidatesAndCutsItsLabel)
{
	ScriptImage("img-a");
	ScriptImage("img-b");
	Finished(Generate().GenerateImage(FString(), false, 2));
	ASSERT_EQ(Generate().GetState().Candidates.Num(), 2);

	// The label comes from the file name without its extension. 45 letters are given and 40 must
	// remain.
	const std::string Base(45, 'L');
	const FString Picture = WriteFile(Base + ".JPEG", "\xFF\xD8\xFF upload");
	const TSharedRef<FTeskuJob> Job = Finished(Generate().UploadImage(Picture, true));
	ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Job->GetError().Message);
	const FTeskuGenerateState& State = Generate().GetState();
	EXPECT_TRUE(State.Candidates.IsEmpty());
	EXPECT_EQ(Utf8(State.ImageLabel), std::string(40, 'L'));
	EXPECT_EQ(State.SourceKind, TEXT("image"));
	EXPECT_EQ(State.SourcePrompt, TEXT(""));
	// The .JPEG of the source is stored as .jpg, the same form that downloaded pictures get.
	EXPECT_TRUE(State.ImagePath.EndsWith(TEXT("/image.jpg"))) << Utf8(State.ImagePath);
	// An upload's result lacks requested, made and candidates, which a generated one has.
	EXPECT_EQ(Keys(Job->GetResult()), (std::vector<std::string>{"image_asset_id", "image_path", "label", "node_id", "project_id"}));
	EXPECT_EQ(Fake.StoredBytes(Utf8(State.ImageAssetId)), "\xFF\xD8\xFF upload");
	// The two generated nodes were posted earlier, so the upload's node is the last one.
	const FFakeRequest Node = Seen("POST", "/mcp/projects/:p/graphs/:g/nodes").back();
	EXPECT_EQ(ObjectOf(Node.Body)->GetStringField(TEXT("type")), TEXT("image"));
	// The candidates take rows 0 and 1, so the upload goes to row 2 at y = 800.
	EXPECT_EQ(NumberIn(Node.Body, TEXT("position"), TEXT("y")), 2 * 400.0) << "below the two candidates";
	// The node must refer to the uploaded asset, otherwise the graph and the local state would
	// disagree about the image.
	EXPECT_EQ(Utf8(FString(Fake.NodeProperty(ProjectId, "root", Utf8(State.SourceNodeId), "image_asset_id").c_str())), Utf8(State.ImageAssetId));
	EXPECT_FALSE(Generate().IsImageFromOtherPrompt()) << "an upload has no prompt";
}

// The size is checked when the upload is requested and again inside the job. The test changes the
// file between the two by holding the job at a request it has to make first.
TEST_F(FGenerateImageTest, AFileThatGrewAfterItsCheckIsRefusedByTheUpload)
{
	// In the default mode the job looks for the project first; that listing waits until the file grew.
	UTeskuProjectUserState::Get()->SaveToProjectId.Empty();
	UTeskuProjectUserState::Get()->bSaveToDefault = true;
	std::atomic<bool> bGrown{false};
	Service.Route("GET", FFakeStudio::Api("/mcp/projects"), [&bGrown](const FFakeRequest&)
		{
			// Holds back the answer until the test has rewritten the file, looking at the flag
			// about every 5 ms.
			while (!bGrown.load()) { FPlatformProcess::Sleep(0.005f); }
			return FFakeResponse::Json(200, R"({"projects":[{"id":"p-u1","name":"Unreal 1","active_graph_id":"root"}]})");
		});
	// 1024 bytes pass the first check, so the call returns a job and not an error.
	const FString Picture = WriteFile("grows.png", PngBytes(1024));
	const FTeskuGenerateService::FJobResult Started = Generate().UploadImage(Picture, false);
	ASSERT_TRUE(Started.HasValue());
	WriteFile("grows.png", std::string(5242881, 'x'));
	// Must come after the rewrite. Released earlier, the job could still read the small file and
	// upload it.
	bGrown = true;
	const TSharedRef<FTeskuJob> Job = Finished(Started);
	EXPECT_EQ(Job->GetStatus(), ETeskuJobStatus::Failed);
	EXPECT_EQ(Utf8(Job->GetError().Code), "file_too_large");
	EXPECT_EQ(Utf8(Job->GetError().Message), "Images must be 5 MB or smaller.");
	// The second refusal comes before an upload is even opened.
	EXPECT_EQ(Seen("POST", "/mcp/v2/uploads").size(), 0u);
}

TEST_F(FGenerateImageTest, ACandidateLargerThanItsCapIsAClearErrorAndWritesNoFile)
{
	// One byte over the cap, the smallest size that must be refused.
	const std::string Big = PngBytes(FTeskuGenerateService::MaxImageDownloadBytes + 1);
	ScriptImage("img-big", Big);
	const TSharedRef<FTeskuJob> Job = Finished(Generate().GenerateImage(FString(), false, 1));
	EXPECT_EQ(Job->GetStatus(), ETeskuJobStatus::Failed);
	EXPECT_EQ(Utf8(Job->GetError().Code), "too_large");
	EXPECT_NE(Utf8(Job->GetError().Message).find("is larger than 32 MiB."), std::string::npos) << Utf8(Job->GetError().Message);
	// Not even the asset's folder may be left behind, so the size has to be settled before
	// anything is created on disk.
	EXPECT_FALSE(IFileManager::Get().DirectoryExists(*FTeskuConfig::Effective().Storage().AssetDir(TEXT("Props"), TEXT("img-big"))));
	EXPECT_EQ(Files.Requests().size(), 1u) << "an answer over its cap is not asked for again";
}

// Project names and image ids become folder names, so names that mean "parent" or "here" must not
// act as such.
TEST_F(FGenerateImageTest, PicturesStayInsideTheProjectsFolder)
{
	const FTeskuStorage Storage = FTeskuConfig::Effective().Storage();
	const TValueOrError<FString, FTeskuError> Written = FTeskuGenerateService::WriteImageFile(Storage, TEXT(".."), TEXT("."), BytesOf("x"), TEXT(".png"));
	ASSERT_TRUE(Written.HasValue());
	EXPECT_TRUE(FTeskuFiles::IsInsideFolder(Written.GetValue(), FPaths::Combine(Storage.DownloadsDir, TEXT("Projects")))) << Utf8(Written.GetValue());
	// Dots are replaced by underscores: ".." becomes "__" and "." becomes "_". The path keeps its
	// two levels below Projects.
	EXPECT_EQ(Written.GetValue(), FPaths::Combine(Storage.DownloadsDir, TEXT("Projects"), TEXT("__"), TEXT("_"), TEXT("image.png")));

	// With an empty id there is no asset folder to write to. The call must fail and not drop
	// image.png straight into the project's folder, which the last check confirms.
	const TValueOrError<FString, FTeskuError> NoId = FTeskuGenerateService::WriteImageFile(Storage, TEXT("Props"), FString(), BytesOf("x"), TEXT(".png"));
	ASSERT_TRUE(NoId.HasError());
	EXPECT_EQ(Utf8(NoId.GetError().Code), "storage");
	EXPECT_FALSE(IFileManager::Get().FileExists(*FPaths::Combine(Storage.ProjectDir(TEXT("Props")), TEXT("image.png"))));
}

// Follows one state from no candidates through choosing, a busy spell and clearing, so the order
// of the steps matters.
TEST_F(FGenerateImageTest, ChoosingAndClearingTellWhatHappenedAndWaitForImageJobs)
{
	const auto None = Generate().ChooseCandidate(0, FString());
	ASSERT_TRUE(None.HasError());
	EXPECT_EQ(Utf8(None.GetError().Code), "no_candidates");
	EXPECT_EQ(Utf8(None.GetError().Message), "There are no candidate images. Generate images first (generate_image with count 2 to 4).");

	for (const char* Id : {"img-a", "img-b", "img-c"}) { ScriptImage(Id); }
	Finished(Generate().GenerateImage(FString(), false, 3));
	struct FCase
	{
		// -1 means that no index was given, and the id decides instead. With three candidates, 3
		// is the first index out of range.
		int32 Index;
		const TCHAR* Id;
		const char* Code;
		const char* Message;
	};
	const FCase Cases[] = {
		{3, TEXT(""), "unknown_candidate", "There is no such candidate. There are 3: index 0 to 2."},
		{-1, TEXT(""), "missing_choice", "Say which image: index (from generate_state's candidates) or image_asset_id."},
		{-1, TEXT("img-zzz"), "unknown_candidate", "There is no such candidate. There are 3: index 0 to 2."},
	};
	for (const FCase& Case : Cases)
	{
		const auto Refused = Generate().ChooseCandidate(Case.Index, Case.Id);
		ASSERT_TRUE(Refused.HasError()) << Case.Index;
		EXPECT_EQ(Utf8(Refused.GetError().Code), Case.Code);
		EXPECT_EQ(Utf8(Refused.GetError().Message), Case.Message);
	}
	// A valid index wins over the id: "ignored" matches no candidate, yet the call succeeds.
	const auto Third = Generate().ChooseCandidate(2, TEXT("ignored"));
	ASSERT_TRUE(Third.HasValue());
	// The index counts from 0 but the message from 1, so index 2 reads "image 3 of 3".
	EXPECT_EQ(JsonOf(Third.GetValue()), R"({"index":2,"image_asset_id":"img-c","label":"a red chair","message":"Using image 3 of 3."})");
	// Choosing must move the node and row along with the image, since a later run of the same
	// prompt reuses that node.
	EXPECT_EQ(Generate().GetState().SourceNodeId, Generate().GetState().Candidates[2].NodeId);
	EXPECT_EQ(Generate().GetState().Row, Generate().GetState().Candidates[2].Row);
	// Ids are matched without regard to case, so IMG-B finds img-b at index 1.
	const auto ById = Generate().ChooseCandidate(-1, TEXT("IMG-B"));
	ASSERT_TRUE(ById.HasValue());
	EXPECT_EQ(ById.GetValue()->GetNumberField(TEXT("index")), 1);

	std::atomic<bool> bRelease{false};
	// A job holding the image busy key is enough to block choosing and clearing; no real image run
	// is needed.
	const TSharedRef<FTeskuJob> Holder = JobTest::StartJob(TEXT("holder"), JobTest::WaitsFor(bRelease), FTeskuGenerateService::ImageBusyKey());
	const auto Busy = Generate().ChooseCandidate(0, FString());
	ASSERT_TRUE(Busy.HasError());
	EXPECT_EQ(Utf8(Busy.GetError().Message), "Images are still being made. Choose one when they are ready.");
	const auto BusyClear = Generate().ClearImage();
	ASSERT_TRUE(BusyClear.HasError());
	EXPECT_EQ(Utf8(BusyClear.GetError().Code), "busy");
	EXPECT_EQ(Utf8(BusyClear.GetError().Message), "Images are still being made.");
	bRelease = true;
	// Waits until the holder is finalized, so that the ClearImage below does not still meet the
	// busy key.
	JobTest::WaitFinalized(Holder);

	// Gives the state a mesh node, so the test can show that clearing the image drops the mesh
	// made from it too.
	Access::State().MeshNodeId = TEXT("m1");
	const auto Cleared = Generate().ClearImage();
	ASSERT_TRUE(Cleared.HasValue());
	EXPECT_EQ(JsonOf(Cleared.GetValue()), R"({"cleared":true,"message":"No image: Create 3D asset makes one from the prompt first."})");
	EXPECT_TRUE(Generate().GetState().ImageAssetId.IsEmpty());
	EXPECT_TRUE(Generate().GetState().MeshNodeId.IsEmpty());
	EXPECT_EQ(Generate().GetState().Candidates.Num(), 3) << "the candidates stay";
	// Clearing with no image is not an error. The call still returns a value, with cleared set to
	// false.
	EXPECT_FALSE(Generate().ClearImage().GetValue()->GetBoolField(TEXT("cleared")));
}

TEST_F(FGenerateImageTest, ImageFromOtherPromptAndTheLabels)
{
	ScriptImage("img-1");
	Finished(Generate().GenerateImage(FString(), false, 1));
	EXPECT_FALSE(Generate().IsImageFromOtherPrompt());
	// The outer spaces must not count as a changed prompt.
	Generate().SetPrompt(TEXT(" a red chair "), false);
	EXPECT_FALSE(Generate().IsImageFromOtherPrompt()) << "trimmed texts are equal";
	Generate().SetPrompt(TEXT("a green chair"), false);
	EXPECT_TRUE(Generate().IsImageFromOtherPrompt());
	EXPECT_TRUE(Generate().StateJson()->GetBoolField(TEXT("image_from_other_prompt")));

	EXPECT_EQ(Utf8(FTeskuGenerateService::LabelFromPrompt(TEXT("    "))), "Tesku Asset");
	// The text is two spaces and 50 letters. It is cut to 40 characters first and trimmed
	// afterwards, which leaves 40 - 2 = 38 letters. Trimming first would leave 40.
	EXPECT_EQ(Utf8(FTeskuGenerateService::LabelFromPrompt(FString(TEXT("  ")) + FString::ChrN(50, TEXT('w')))), std::string(38, 'w'));
}
