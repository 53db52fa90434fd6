// The scene_reference job against the fake service: the calls it makes and their order, the
// square it uploads, the reference it saves, the refusals before any job, and the call gate.
#include "SceneJobTest.h"

#include <limits>
#include "HAL/FileManager.h"
#include "Scene/TeskuScenePieces.h"
#include "Thumbnails/TeskuThumbnailCache.h"

namespace
{
	// Adds two helpers to the shared scene job fixture: one writes the tool's JSON parameters, the
	// other measures uploaded bytes by decoding them again.
	class FSceneReferenceJobTest : public FSceneJobTest
	{
	protected:
		// Extra is spliced in just before the closing brace, so it has to start with a comma, as
		// in ", \"margin\": 0.5". Crop goes in without JSON escaping, so its path must not contain
		// quotes or backslashes.
		std::string ReferenceParams(const std::string& Crop, const std::string& Extra = std::string()) const
		{
			return "{\"label\": \"Chair\", \"crop_path\": \"" + Crop + "\", \"prompt\": \"a wooden chair\", \"row\": 0" + Extra + "}";
		}

		// The size reader takes a path, so the bytes are first written to disk at Path. Bytes that
		// can't be read as an image give (-1, -1), which makes the caller's size comparison fail
		// instead of touching a missing value.
		static FIntPoint DecodedSize(const std::string& Bytes, const FString& Path)
		{
			TArray<uint8> Data;
			Data.Append(reinterpret_cast<const uint8*>(Bytes.data()), (int32)Bytes.size());
			EXPECT_TRUE(FFileHelper::SaveArrayToFile(Data, *Path));
			TValueOrError<FIntPoint, FTeskuError> Size = FTeskuScenePieces::ReadSceneImageSize(Path);
			return Size.HasValue() ? Size.GetValue() : FIntPoint(-1, -1);
		}
	};
}

TEST_F(FSceneReferenceJobTest, ASquaredCropIsUploadedLinkedAndGeneratedThenItsReferenceSaved)
{
	const std::string Crop = WriteCrop("chair.png", 200, 100);
	// A JPEG signature and filler, 64 bytes in total. It is stored as "ref.bin", so the .jpg
	// ending checked further down can't have come from the stored name.
	const std::string JpegBytes = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(60, 'j');
	Fake.ScriptImageRun("img-ref", Files.Put("ref.bin", JpegBytes), {"RUNNING", "SUCCEEDED"});

	// The label carries stray spaces on purpose: the job's parameters, its result and its messages
	// should all show "Red chair". Row 2 and margin 0.1 drive the position and size checks below.
	const TSharedPtr<FJsonObject> Answer = Ok(TEXT("scene_reference"),
		"{\"label\": \"  Red   chair \", \"crop_path\": \"" + Crop + "\", \"prompt\": \"a red chair, nothing else\", \"row\": 2, \"framing\": \"square\", "
		"\"margin\": 0.1}");
	ASSERT_TRUE(Answer->HasTypedField<EJson::Object>(TEXT("job")));
	EXPECT_EQ(Answer->GetObjectField(TEXT("job"))->GetArrayField(TEXT("log")).Num(), 0) << "the snapshot without its log lines";
	const TSharedRef<FTeskuJob> Job = Finished(Answer);
	ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Job->GetError().Message);
	EXPECT_EQ(Job->Kind, TEXT("scene_reference"));
	// The job keeps the cleaned label and the row here; the prompt, the crop path and the framing
	// are not part of its parameters.
	EXPECT_EQ(JsonText(Job->Params), R"({"label":"Red chair","row":2})");

	// The calls that change the service, in order.
	const std::string Graph = "/mcp/projects/" + ProjectId + "/graphs/root";
	// The local variable hides the fixture method of the same name, even inside its own
	// initialiser, so the call needs "this->".
	const std::vector<std::string> Changes = this->Changes();
	const std::vector<std::string> Wanted = {"POST /mcp/v2/uploads", "POST " + Graph + "/nodes", "PUT " + Graph + "/nodes/:n/image",
		"POST " + Graph + "/nodes", "PUT " + Graph + "/nodes/:n/generation-mode", "POST " + Graph + "/links", "POST /mcp/executions/image-generation"};
	// The sizes must match before the loop starts, because it reads Changes with indexes that run
	// over Wanted. ":n" in a pattern stands for a node id that the test can't know beforehand.
	ASSERT_EQ(Changes.size(), Wanted.size()) << testing::PrintToString(Changes);
	for (size_t Index = 0; Index < Wanted.size(); ++Index)
	{
		EXPECT_TRUE(FFakeService::MatchPattern(Wanted[Index], Changes[Index], nullptr)) << Changes[Index] << " for " << Wanted[Index];
	}

	const std::vector<FFakeRequest> Nodes = Seen("POST", "/mcp/projects/:p/graphs/:g/nodes");
	ASSERT_EQ(Nodes.size(), 2u);
	const TSharedPtr<FJsonObject> ImageNode = Json(Nodes[0].Body);
	const TSharedPtr<FJsonObject> GenerationNode = Json(Nodes[1].Body);
	EXPECT_EQ(ImageNode->GetStringField(TEXT("type")), TEXT("image"));
	// Row 2 gives y = 800, so rows lie 400 apart. The generation node shares that y and stands 400
	// to the right of its image node.
	EXPECT_EQ(JsonText(ImageNode->GetObjectField(TEXT("position"))), R"({"x":0,"y":800})");
	EXPECT_EQ(GenerationNode->GetStringField(TEXT("type")), TEXT("image-generation"));
	EXPECT_EQ(JsonText(GenerationNode->GetObjectField(TEXT("position"))), R"({"x":400,"y":800})");
	EXPECT_EQ(Json(Seen("PUT", "/mcp/projects/:p/graphs/:g/nodes/:n/generation-mode")[0].Body)->GetStringField(TEXT("mode")), TEXT("object"));
	const TSharedPtr<FJsonObject> Link = Json(Seen("POST", "/mcp/projects/:p/graphs/:g/links")[0].Body);
	// A link body may leave socket fields out or send them empty; a filled one would override the
	// service's own choice of sockets.
	for (const TPair<FString, TSharedPtr<FJsonValue>>& Field : Link->Values)
	{
		EXPECT_FALSE(Field.Key.Contains(TEXT("socket")) && !Field.Value->AsString().IsEmpty()) << "the service's default sockets: " << Utf8(Field.Key);
	}

	const TSharedPtr<FJsonObject> Result = Job->GetResult();
	const FString CropId = Result->GetStringField(TEXT("crop_asset_id"));
	const TSharedPtr<FJsonObject> RunBody = Json(Seen("POST", "/mcp/executions/image-generation")[0].Body);
	// The prompt has no "@crop" of its own, so the job puts the mention in front of it, tied to
	// the id of the uploaded asset.
	EXPECT_EQ(RunBody->GetStringField(TEXT("prompt")), FString::Printf(TEXT("@[crop](asset:%s) a red chair, nothing else"), *CropId));
	TArray<FString> Inputs;
	TArray<FString> References;
	// If a field is missing, its array stays empty and the comparison with the single crop id
	// below reports it.
	RunBody->TryGetStringArrayField(TEXT("image_asset_ids"), Inputs);
	RunBody->TryGetStringArrayField(TEXT("reference_asset_ids"), References);
	EXPECT_EQ(Inputs, TArray<FString>{CropId});
	EXPECT_EQ(References, TArray<FString>{CropId});

	// What was uploaded is the 240 x 240 square, not the crop.
	EXPECT_EQ(DecodedSize(Fake.StoredBytes(Utf8(CropId)), Project.Path() + TEXT("/uploaded.png")), FIntPoint(240, 240));

	EXPECT_EQ(Keys(Result), (std::vector<std::string>{"label", "crop_asset_id", "image_node_id", "generation_node_id", "image_asset_id", "image_path", "prompt",
								"project", "framing"}));
	EXPECT_EQ(Utf8(Result->GetStringField(TEXT("label"))), "Red chair");
	EXPECT_EQ(Utf8(Result->GetStringField(TEXT("image_asset_id"))), "img-ref");
	EXPECT_EQ(Utf8(Result->GetStringField(TEXT("project"))), "Props");
	// The subject box is left, top, width and height inside the square. The crop is centred: (240
	// - 200) / 2 = 20 from the left and (240 - 100) / 2 = 70 from the top. A scale of 1 means the
	// crop kept its pixel size.
	EXPECT_EQ(JsonText(Result->GetObjectField(TEXT("framing"))),
		R"({"framing":"square","source_size":[200,100],"framed_size":[240,240],"subject_box":[20,70,200,100],"margin":0.1,"scaled":1})");
	const FString ImagePath = Result->GetStringField(TEXT("image_path"));
	EXPECT_EQ(FPaths::GetCleanFilename(ImagePath), TEXT("reference.jpg"));
	TArray<uint8> Saved;
	ASSERT_TRUE(FFileHelper::LoadFileToArray(Saved, *ImagePath));
	EXPECT_EQ(Saved.Num(), (int32)JpegBytes.size());
	// The result image comes from a separate file server, and the API key must not travel there
	// with the download.
	for (const FFakeRequest& Request : Files.Requests())
	{
		EXPECT_FALSE(Request.HasHeader("Authorization")) << "the key stays with the API: " << Request.Target;
	}
	// These details stay on the job itself, so its progress can be followed to the service's nodes
	// and run without opening the result.
	EXPECT_EQ(Detail(*Job, TEXT("stage")), "reference");
	EXPECT_EQ(Detail(*Job, TEXT("crop_asset_id")), Utf8(CropId));
	EXPECT_EQ(Detail(*Job, TEXT("generation_node_id")), Utf8(Result->GetStringField(TEXT("generation_node_id"))));
	EXPECT_NE(Detail(*Job, TEXT("reference_execution_id")), "<none>");
	EXPECT_EQ(Utf8(Job->GetMessage()), "Red chair: reference image ready.");
}

TEST_F(FSceneReferenceJobTest, AsIsSendsTheCropUnchangedEvenWhenItDoesNotDecode)
{
	// A valid PNG signature followed by filler: it is recognised as a PNG but can't be decoded.
	// Square framing would need its pixels, while as_is has to pass the 48 bytes on untouched.
	const std::string Broken = WriteFile("broken.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, 'x'));
	Fake.ScriptImageRun("img-2", Files.Put("ref.png", std::string("\x89PNG\r\n\x1a\n", 8) + "rest"));
	// A negative row (only callers past the schema can give one) stands on row 0.
	TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> Started = FTeskuSceneJobs::SubmitSceneReference(TEXT("Lamp"), FString(UTF8_TO_TCHAR(Broken.c_str())),
		TEXT("the @crops on a desk"), -3, TEXT("as_is"), 0.08);
	ASSERT_TRUE(Started.HasValue()) << Utf8(Started.GetError().Message);
	const TSharedRef<FTeskuJob> Job = Started.GetValue();
	// This start bypasses the tool and the helper that waits for its jobs, so the test pumps by
	// itself until the job is finalized. Its result must not be read before that.
	ASSERT_TRUE(UE::Testing::PumpUntil([&Job]() { return Job->bFinalized.load(); }, 60.0));
	ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Job->GetError().Message);
	const TSharedPtr<FJsonObject> Result = Job->GetResult();
	// Neither sizes nor the margin are reported, although 0.08 was passed in: as_is doesn't
	// measure or pad the picture.
	EXPECT_EQ(JsonText(Result->GetObjectField(TEXT("framing"))), R"({"framing":"as_is"})");
	const FString CropId = Result->GetStringField(TEXT("crop_asset_id"));
	EXPECT_EQ(Fake.StoredBytes(Utf8(CropId)), std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, 'x'));
	// "@crops" is another word: the crop is named in front, the longer word left alone.
	EXPECT_EQ(Result->GetStringField(TEXT("prompt")), FString::Printf(TEXT("@[crop](asset:%s) the @crops on a desk"), *CropId));
	// With rows 400 apart, an unclamped row of -3 would have landed at y = -1200.
	EXPECT_EQ(JsonText(Json(Seen("POST", "/mcp/projects/:p/graphs/:g/nodes")[0].Body)->GetObjectField(TEXT("position"))), R"({"x":0,"y":0})");
	EXPECT_EQ(FPaths::GetCleanFilename(Result->GetStringField(TEXT("image_path"))), TEXT("reference.png"));
}

TEST_F(FSceneReferenceJobTest, TwoStartsOnSameNamedCropsUploadTheirOwnSquares)
{
	// Both crops are called "chair.png" but lie in different folders, so a square named after the
	// file name alone would be the same file for both starts. Their widths differ so that a mix-up
	// shows in the uploaded size.
	const std::string Small = WriteCrop("a/chair.png", 40, 20);
	const std::string Large = WriteCrop("b/chair.png", 80, 20);
	Fake.ScriptImageRun("img-a", Files.Put("a.png", "\x89PNG-a"));
	Fake.ScriptImageRun("img-b", Files.Put("b.png", "\x89PNG-b"));
	const TSharedRef<FTeskuJob> First = Finished(Ok(TEXT("scene_reference"),
		"{\"label\": \"Small\", \"crop_path\": \"" + Small + "\", \"prompt\": \"a chair\", \"row\": 0, \"framing\": \"square\", \"margin\": 0}"));
	const TSharedRef<FTeskuJob> Second = Finished(Ok(TEXT("scene_reference"),
		"{\"label\": \"Large\", \"crop_path\": \"" + Large + "\", \"prompt\": \"a chair\", \"row\": 0, \"framing\": \"square\", \"margin\": 0}"));
	ASSERT_EQ(First->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(First->GetError().Message);
	ASSERT_EQ(Second->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Second->GetError().Message);

	TArray<FString> Squares;
	// FindFiles returns bare file names without their folder, which is why the prefix can be
	// tested directly below.
	IFileManager::Get().FindFiles(Squares, *(Project.Path() + TEXT("/Cache/scene_crops/*_square.png")), true, false);
	ASSERT_EQ(Squares.Num(), 2) << "one square per start";
	for (const FString& Square : Squares) { EXPECT_TRUE(Square.StartsWith(TEXT("chair_"))) << Utf8(Square); }
	const FString SmallId = First->GetResult()->GetStringField(TEXT("crop_asset_id"));
	const FString LargeId = Second->GetResult()->GetStringField(TEXT("crop_asset_id"));
	// With margin 0 the side of the square is just the longer side of the crop: 40 x 20 becomes 40
	// x 40, and 80 x 20 becomes 80 x 80.
	EXPECT_EQ(DecodedSize(Fake.StoredBytes(Utf8(SmallId)), Project.Path() + TEXT("/small.png")), FIntPoint(40, 40));
	EXPECT_EQ(DecodedSize(Fake.StoredBytes(Utf8(LargeId)), Project.Path() + TEXT("/large.png")), FIntPoint(80, 80));
}

TEST_F(FSceneReferenceJobTest, EveryRefusalComesBeforeAnyJobOrRequest)
{
	const std::string Crop = WriteCrop("crop.png", 20, 10);
	const std::string Gif = WriteFile("crop.gif", "GIF89a....");
	// The signature is that of a supported format, so the 6 MiB of filler behind it is what gets
	// this file refused.
	const std::string Huge = WriteFile("huge.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(6 * 1024 * 1024, 'p'));
	const std::string Missing = Utf8(Project.Path() + TEXT("/Files/none.png"));
	// Two characters once its whitespace (a tab among it) is collapsed.
	const std::string Short = "  ab \\t ";
	// Over the prompt's upper bound; the last case of this test shows that 16000 characters still
	// pass.
	const std::string Long(16305, 'x');
	// The job manager is shared with other tests and may already hold jobs, so the check below
	// compares with this count and not with zero.
	const int32 JobsBefore = FTeskuJobManager::Get().List(false).Num();

	// These cases go through the tool, so a bad framing or margin is stopped by the schema as
	// "invalid_params". The direct calls further down get the command's more specific codes for
	// the same mistakes.
	const struct
	{
		std::string Params;
		const char* Code;
	} Cases[] = {
		{ReferenceParams(Crop, ", \"framing\": \"\""), "invalid_params"},
		{ReferenceParams(Crop, ", \"framing\": \"round\""), "invalid_params"},
		{ReferenceParams(Crop, ", \"margin\": -0.01"), "invalid_params"},
		{ReferenceParams(Crop, ", \"framing\": \"square\", \"margin\": 0.51"), "invalid_params"},
		{"{\"label\": \"Chair\", \"crop_path\": \"" + Crop + "\", \"prompt\": \"" + Short + "\", \"row\": 0}", "invalid_prompt"},
		{"{\"label\": \"Chair\", \"crop_path\": \"" + Crop + "\", \"prompt\": \"   \", \"row\": 0}", "invalid_prompt"},
		{ReferenceParams(Missing), "file_not_found"},
		{ReferenceParams(Gif), "unsupported_format"},
		{ReferenceParams(Huge), "file_too_large"},
		{ReferenceParams(Crop, ", \"unknown\": 1"), "invalid_params"},
	};
	for (const auto& Case : Cases)
	{
		EXPECT_EQ(Code(Run(TEXT("scene_reference"), Case.Params)), Case.Code) << Case.Params.substr(0, 200);
	}
	// The command's own bounds, past the schema: framings and margins with either framing, long prompts.
	const double NaN = std::numeric_limits<double>::quiet_NaN();
	// JSON can't express NaN, so only a direct caller can pass one. Comparisons with NaN are
	// false, so a plain "below 0 or above 0.5" test would let it through; these cases make sure it
	// is refused.
	const struct
	{
		FString Framing;
		double Margin;
		FString Prompt;
		const TCHAR* Code;
	} Direct[] = {
		{TEXT(""), 0.08, TEXT("a chair"), TEXT("invalid_framing")},
		{TEXT("round"), 0.08, TEXT("a chair"), TEXT("invalid_framing")},
		{TEXT("as_is"), NaN, TEXT("a chair"), TEXT("invalid_margin")},
		{TEXT("square"), NaN, TEXT("a chair"), TEXT("invalid_margin")},
		{TEXT("as_is"), -0.01, TEXT("a chair"), TEXT("invalid_margin")},
		{TEXT("square"), 0.51, TEXT("a chair"), TEXT("invalid_margin")},
		{TEXT("as_is"), 0.08, FString(UTF8_TO_TCHAR(Long.c_str())), TEXT("invalid_prompt")},
	};
	for (const auto& Case : Direct)
	{
		TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> Started =
			FTeskuSceneJobs::SubmitSceneReference(TEXT("Chair"), FString(UTF8_TO_TCHAR(Crop.c_str())), Case.Prompt, 0, Case.Framing, Case.Margin);
		ASSERT_TRUE(Started.HasError()) << Utf8(Case.Framing) << " " << Case.Margin;
		EXPECT_EQ(Started.GetError().Code, Case.Code) << Utf8(Case.Framing) << " " << Case.Margin;
	}
	EXPECT_EQ(Message(Run(TEXT("scene_reference"), "{\"label\": \"Chair\", \"crop_path\": \"" + Crop + "\", \"prompt\": \"" + Short + "\", \"row\": 0}")),
		"Enter a prompt of at least 3 characters.");

	// The project choice is restored before the key is emptied, so that each refusal has a single
	// cause. The key is put back as well, since the accepted starts at the end need both.
	UTeskuProjectUserState::Get()->SaveToProjectId.Empty();
	EXPECT_EQ(Code(Run(TEXT("scene_reference"), ReferenceParams(Crop))), "no_project");
	UTeskuProjectUserState::Get()->SaveToProjectId = FString(ProjectId);
	FTeskuConfig::SetRuntimeOverrides({{TEXT("api_key"), TEXT("")}});
	EXPECT_EQ(Code(Run(TEXT("scene_reference"), ReferenceParams(Crop))), "auth");
	FTeskuConfig::SetRuntimeOverrides({{TEXT("api_key"), TestKey}});

	EXPECT_EQ(FTeskuJobManager::Get().List(false).Num(), JobsBefore) << "a refusal leaves no job";
	// These counts have to be taken before the accepted starts below, which do create jobs and may
	// reach the service.
	EXPECT_EQ(Service.Count(), 0u) << "nothing reached the service";
	TArray<FString> Squares;
	IFileManager::Get().FindFiles(Squares, *(Project.Path() + TEXT("/Cache/scene_crops/*")), true, false);
	EXPECT_EQ(Squares.Num(), 0) << "no refused start framed its crop";

	// The edges that pass; their jobs end at a refused upload.
	Service.Route("POST", FFakeStudio::Api("/mcp/v2/uploads"), FFakeResponse::Error(400, "refused", "no"));
	// Framing is matched without regard to case, and 0.5 itself is still allowed where 0.51 was
	// refused. "<ok>" covers the start alone; the job fails later, at its upload.
	EXPECT_EQ(Code(Run(TEXT("scene_reference"), ReferenceParams(Crop, ", \"framing\": \"Square\", \"margin\": 0.5"))), "<ok>");
	EXPECT_EQ(Code(Run(TEXT("scene_reference"), ReferenceParams(Crop, ", \"framing\": \"square\""))), "<ok>");
	EXPECT_EQ(Code(Run(TEXT("scene_reference"), "{\"label\": \"Chair\", \"crop_path\": \"" + Crop + "\", \"prompt\": \"" + std::string(16000, 'y') +
		"\", \"row\": 0}")), "<ok>");
}

TEST_F(FSceneReferenceJobTest, AtMostFourJobsTalkAtOnceAndAWaiterCancelledNeverReadsItsFile)
{
	// Uploads stay unanswered until ReleaseHolds and are then refused, which keeps the four jobs
	// inside their calls for as long as the test needs.
	Hold("POST", "/mcp/v2/uploads", [](const FFakeRequest&) { return FFakeResponse::Error(400, "upload_refused", "The upload was refused."); });
	TArray<TSharedRef<FTeskuJob>> Talking;
	for (int32 Index = 0; Index < 4; ++Index)
	{
		const std::string Crop = WriteCrop(("crop" + std::to_string(Index) + ".png").c_str(), 16, 16);
		// JobOf hands back the running job. Waiting for its end here would get nowhere, because
		// its upload is being held.
		Talking.Add(JobOf(Ok(TEXT("scene_reference"),
			"{\"label\": \"Chair " + std::to_string(Index) + "\", \"crop_path\": \"" + Crop + "\", \"prompt\": \"a chair\", \"row\": 0}")));
	}
	ASSERT_TRUE(WaitHeld(4));
	EXPECT_EQ(FTeskuSceneCallGate::InUse(), 4);

	const std::string FifthCrop = WriteCrop("fifth.png", 16, 16);
	const TSharedRef<FTeskuJob> Fifth = JobOf(Ok(TEXT("scene_reference"),
		"{\"label\": \"Fifth\", \"crop_path\": \"" + FifthCrop + "\", \"prompt\": \"a chair\", \"row\": 0}"));
	// Four slots are taken by the four held calls, so the fifth can only be waiting at the gate.
	EXPECT_EQ(FTeskuSceneCallGate::InUse(), 4);
	// The file must exist when the job is submitted, or the start itself is refused with
	// "file_not_found". Deleting it now, before the cancel, means that a job which still tried to
	// read it would end as failed and not as cancelled.
	ASSERT_TRUE(IFileManager::Get().Delete(UTF8_TO_TCHAR(FifthCrop.c_str())));
	FTeskuJobManager::Get().Cancel(Fifth->Id);
	ASSERT_TRUE(UE::Testing::PumpUntil([&Fifth]() { return Fifth->bFinalized.load(); }, 60.0));
	EXPECT_EQ(Fifth->GetStatus(), ETeskuJobStatus::Cancelled) << "had it read its file it would have failed: " << Utf8(Fifth->GetError().Message);
	EXPECT_EQ(Utf8(Fifth->GetMessage()), "Fifth: starting...");

	ReleaseHolds();
	for (const TSharedRef<FTeskuJob>& Job : Talking)
	{
		ASSERT_TRUE(UE::Testing::PumpUntil([&Job]() { return Job->bFinalized.load(); }, 60.0));
		EXPECT_EQ(Job->GetStatus(), ETeskuJobStatus::Failed);
		const FString Label = Job->Params->GetStringField(TEXT("label"));
		// Several jobs can fail together, so the error text starts with the label to tell them
		// apart.
		EXPECT_TRUE(Job->GetError().Message.StartsWith(Label + TEXT(": "))) << Utf8(Job->GetError().Message);
	}
	EXPECT_EQ(MostHeldAtOnce(), 4);
	EXPECT_EQ(Service.Count("POST", FFakeStudio::Api("/mcp/v2/uploads")), 4u) << "the cancelled waiter never called";
	// Failed calls must give their slots back and the cancelled waiter must not keep one, or later
	// jobs would wait at the gate for good.
	EXPECT_EQ(FTeskuSceneCallGate::InUse(), 0);
}

TEST_F(FSceneReferenceJobTest, NoSlotIsHeldWhileARunIsWaitedOnAndAFailedRunIsTraced)
{
	TArray<TSharedRef<FTeskuJob>> Jobs;
	// Holds the status polls this time, not the uploads, so each job has already made its earlier
	// calls and started its run. The answer repeats the requested id, so every job reads a failure
	// of its own run.
	Hold("GET", "/mcp/executions/:id", [](const FFakeRequest& Request)
		{
			return FFakeResponse::Json(200, "{\"id\":\"" + Request.Params.at("id") +
				"\",\"status\":\"FAILED\",\"error\":{\"code\":\"nsfw\",\"message\":\"The prompt was refused.\"}}");
		});
	for (int32 Index = 0; Index < 4; ++Index)
	{
		const std::string Crop = WriteCrop(("wait" + std::to_string(Index) + ".png").c_str(), 16, 16);
		Jobs.Add(JobOf(Ok(TEXT("scene_reference"),
			"{\"label\": \"Stool " + std::to_string(Index) + "\", \"crop_path\": \"" + Crop + "\", \"prompt\": \"a stool\", \"row\": 1}")));
	}
	// All four are polling their runs at once, and none holds a slot meanwhile.
	ASSERT_TRUE(WaitHeld(4));
	// Compare the upload test, where four held calls mean four slots in use. A slot kept during a
	// long run would shut other jobs out while nothing but polling goes on.
	EXPECT_EQ(FTeskuSceneCallGate::InUse(), 0);
	ReleaseHolds();
	for (const TSharedRef<FTeskuJob>& Job : Jobs)
	{
		ASSERT_TRUE(UE::Testing::PumpUntil([&Job]() { return Job->bFinalized.load(); }, 60.0));
		ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Failed);
		// "run_failed" is the job's own code. The service's code, "nsfw", goes into the message in
		// brackets and into the details, next to the execution id that identifies the run.
		EXPECT_EQ(Utf8(Job->GetError().Code), "run_failed");
		const FString Label = Job->Params->GetStringField(TEXT("label"));
		EXPECT_EQ(Job->GetError().Message, Label + TEXT(": reference image failed: The prompt was refused. (nsfw)"));
		EXPECT_EQ(Detail(*Job, TEXT("failed_stage")), "reference");
		EXPECT_EQ(Detail(*Job, TEXT("execution_status")), "FAILED");
		EXPECT_EQ(Detail(*Job, TEXT("error_code")), "nsfw");
		EXPECT_NE(Detail(*Job, TEXT("reference_execution_id")), "<none>");
	}
}
