// The scene image tools' reply: a request id sent again joins its running job, and a finished one
// answers its result without a job and without being submitted again.
#include "GenerateToolTest.h"

#include "Misc/Paths.h"
#include "Services/TeskuSceneImages.h"
#include "Studio/FakeStudio.h"

namespace
{
	// Follows one request id through its life: a first call starts a job, a repeat joins it, and
	// after the journal says it succeeded a further repeat is answered from there. The fixture
	// gives the fake service a project and selects it as the place to save to, so the calls get as
	// far as making a job. JournalPath finds the file kept for a request id, which the test edits
	// to stand for a finished run.
	class FSceneImageToolsTest : public FGenerateToolTest
	{
	protected:
		void SetUp() override
		{
			FGenerateToolTest::SetUp();
			ProjectId = Fake.AddProject("Props");
			UseGenerateState(R"({"save_to_name": "Props", "save_to_graph_id": "root"})");
			UTeskuProjectUserState::Get()->SaveToProjectId = FString(ProjectId);
		}

		FString JournalPath(const TCHAR* RequestId) const { return FPaths::Combine(FTeskuSceneImages::JournalDir(), FString(RequestId) + TEXT(".json")); }

		// Members are built after the base class, so the base's Service already exists when the
		// fake takes it.
		FFakeStudio Fake{Service};
		std::string ProjectId;
	};
}

TEST_F(FSceneImageToolsTest, ARequestSentAgainJoinsItsJobAndAFinishedOneAnswersItsResult)
{
	// The first graph request hangs, which keeps the job running until the second call arrives.
	Service.Enqueue("GET", FFakeStudio::Api("/mcp/projects/:p/graphs/:g"), FFakeResponse::Stalled());
	const TSharedPtr<FJsonObject> First = Ok(TEXT("generate_scene_image"), R"({"prompt": "a quiet reading room", "request_id": "room-1"})");
	EXPECT_FALSE(FTeskuParams::Bool(First, TEXT("resumed"), true));
	EXPECT_EQ(Utf8(FTeskuParams::Str(First, TEXT("request_id"), FString())), "room-1");
	const FString JobId = FTeskuParams::Str(First, TEXT("job_id"), FString());
	ASSERT_FALSE(JobId.IsEmpty());
	EXPECT_TRUE(First->HasTypedField<EJson::Object>(TEXT("job")));
	EXPECT_FALSE(First->HasField(TEXT("result")));

	const TSharedPtr<FJsonObject> Again = Ok(TEXT("generate_scene_image"), R"({"prompt": "a quiet reading room", "request_id": "room-1"})");
	EXPECT_TRUE(FTeskuParams::Bool(Again, TEXT("resumed"), false));
	EXPECT_EQ(FTeskuParams::Str(Again, TEXT("job_id"), FString()), JobId) << "the running job, not a second one";
	// Cancelled before the stalled answer is let go, so the job does not carry on with it;
	// draining then ends the job before its journal is edited.
	FTeskuJobManager::Get().Cancel(JobId);
	Service.ReleaseStalled();
	DrainJobs();

	// Finished: its journal says so, and the answer comes from it.
	FString Text;
	ASSERT_TRUE(FFileHelper::LoadFileToString(Text, *JournalPath(TEXT("room-1"))));
	const TSharedPtr<FJsonObject> Journal = Json(Utf8(Text));
	// Only the status changes; the prompt stays in the journal as the job wrote it, and the repeat
	// below sends the same one.
	Journal->SetStringField(TEXT("status"), TEXT("SUCCEEDED"));
	ASSERT_TRUE(FFileHelper::SaveStringToFile(FString(UTF8_TO_TCHAR(JsonText(Journal).c_str())), *JournalPath(TEXT("room-1"))));
	Service.ClearRequests();
	const TSharedPtr<FJsonObject> Done = Ok(TEXT("generate_scene_image"), R"({"prompt": "a quiet reading room", "request_id": "room-1"})");
	EXPECT_TRUE(FTeskuParams::Bool(Done, TEXT("resumed"), false));
	ASSERT_TRUE(Done->HasField(TEXT("job_id")));
	// The field is present but null: there is a result and no job to follow.
	EXPECT_EQ(Done->TryGetField(TEXT("job_id"))->Type, EJson::Null);
	EXPECT_FALSE(Done->HasField(TEXT("job")));
	EXPECT_TRUE(Done->HasTypedField<EJson::Object>(TEXT("result")));
	EXPECT_EQ(Service.Count("POST", "*"), 0u) << "nothing is submitted again";

	// The same id with a different prompt is a conflict, not a way to get the old result.
	EXPECT_EQ(Code(Run(TEXT("generate_scene_image"), R"({"prompt": "another room entirely", "request_id": "room-1"})")), "request_conflict");
	EXPECT_EQ(Code(Run(TEXT("edit_scene_image"), R"({"prompt": "make it blue", "source": {"node_id": "n", "image_path": "/x.png"}})")), "invalid_input");
	EXPECT_EQ(Code(Run(TEXT("generate_scene_image"), R"({"prompt": "a room", "mode": "object", "references": [{}, {}, {}, {}, {}]})")), "invalid_params");
}

TEST_F(FSceneImageToolsTest, ResultsAndOptionsAreTheServicesAnswers)
{
	EXPECT_EQ(Code(Run(TEXT("scene_image_result"), R"({"request_id": "never-made"})")), "not_found");
	// Compared as text, so the tool has to pass the service's options on unchanged.
	EXPECT_EQ(JsonText(Ok(TEXT("scene_image_options"))), JsonText(FTeskuSceneImages::Get().Options()));
	EXPECT_EQ(Code(Run(TEXT("scene_image_result"), R"({"limit": 0})")), "invalid_params");
}
