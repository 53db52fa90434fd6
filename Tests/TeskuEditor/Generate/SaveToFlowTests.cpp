// The save-to project as the tools show it: the default project made by the ticker after the first
// listing, names and ids refused before any job, and the notes of a choice the models do not offer.
#include "CreateFlowTest.h"

#include "Containers/Ticker.h"

namespace
{
	class FSaveToFlowTest : public FCreateFlowTest
	{
	protected:
		static TSharedPtr<FJsonObject> SaveTo() { return FTeskuParams::Obj(Ok(TEXT("save_to_state")), TEXT("save_to")); }

		/** Ticks the core ticker a frame at a time; what a frame started runs to its end before the
		 *  next frame, however slow the machine, so the count is of frames, not of time. */
		static bool TickUntil(TFunction<bool()> Done)
		{
			for (int32 Frame = 0; Frame < 400; ++Frame)
			{
				if (Done()) { return true; }
				FTSTicker::GetCoreTicker().Tick(0.1f);
				UE::Testing::PumpOnce();
				EXPECT_TRUE(UE::Testing::PumpUntil([]() { return AllTeskuJobsFinalized(); }, 60.0)) << "a job never ended";
			}
			return Done();
		}
	};
}

TEST_F(FSaveToFlowTest, TheFirstListingTurnsToTheDefaultProjectAndMakesItWithinAFewTicks)
{
	FTeskuGenerateService::bTestDefaultOnFirstOpen = true;
	Fake.AddProject("Mine");
	Finish(Ok(TEXT("list_studio_projects")));
	EXPECT_TRUE(FTeskuGenerateService::Get().IsDefaultProjectScheduled());
	ASSERT_TRUE(TickUntil([]() { return !FTeskuParams::Str(SaveTo(), TEXT("project_id"), FString()).IsEmpty(); }));
	SettleJobs();
	const TSharedPtr<FJsonObject> Target = SaveTo();
	EXPECT_TRUE(FTeskuParams::Bool(Target, TEXT("default"), false));
	EXPECT_EQ(Utf8(FTeskuParams::Str(Target, TEXT("name"), FString())), "Unreal 1");
	EXPECT_EQ(Fake.ProjectCount(), 2u);
	EXPECT_EQ(Service.Count("POST", FFakeStudio::Api("/mcp/projects")), 1u) << "made once";
	EXPECT_FALSE(FTeskuGenerateService::Get().IsDefaultProjectScheduled());
}

TEST_F(FSaveToFlowTest, UnknownIdsAndBadNamesAreRefusedBeforeAnyJob)
{
	Fake.AddProject("Props");
	Finish(Ok(TEXT("list_studio_projects")));
	Service.ClearRequests();
	const int32 JobsBefore = FTeskuJobManager::Get().List(false).Num();

	const FTeskuEnvelope Unknown = Run(TEXT("set_save_project"), R"({"project_id": "proj-elsewhere"})");
	EXPECT_EQ(Code(Unknown), "unknown_project");
	EXPECT_EQ(Message(Unknown), "That project isn't in your list. Refresh the list, or create a new project.");
	struct FCase
	{
		std::string Name;
		const char* Message;
	};
	const FCase Cases[] = {
		{"   ", "Enter a name for the project."},
		{"pROPS", "You already have a project called \"pROPS\". Pick it from the list instead."},
		{"  Props   ", "You already have a project called \"Props\". Pick it from the list instead."},
	};
	for (const FCase& Case : Cases)
	{
		const FTeskuEnvelope Envelope = Run(TEXT("create_studio_project"), "{\"name\": \"" + Case.Name + "\"}");
		EXPECT_EQ(Code(Envelope), "invalid_name") << Case.Name;
		EXPECT_EQ(Message(Envelope), Case.Message) << Case.Name;
	}
	EXPECT_EQ(Service.Count(), 0u);
	EXPECT_EQ(FTeskuJobManager::Get().List(false).Num(), JobsBefore);

	// A name with blanks around and between its words is stored with one space.
	const TSharedRef<FTeskuJob> Made = Finish(Ok(TEXT("create_studio_project"), R"({"name": "  Stone    Props  "})"));
	ASSERT_EQ(Status(*Made), "succeeded") << Utf8(Made->GetError().Message);
	EXPECT_EQ(Utf8(FTeskuParams::Str(SaveTo(), TEXT("name"), FString())), "Stone Props");
	const TArray<TSharedPtr<FJsonValue>> Listed = Ok(TEXT("save_to_state"))->GetArrayField(TEXT("projects"));
	ASSERT_FALSE(Listed.IsEmpty());
	EXPECT_EQ(Utf8(Listed[0]->AsObject()->GetStringField(TEXT("name"))), "Stone Props") << "the new project comes first";
}

TEST_F(FSaveToFlowTest, AChoiceTheModelsDoNotOfferRunsWithNotes)
{
	ChooseProject("Props");
	ScriptImage("img-1");
	Finish(Ok(TEXT("generate_image"), R"({"prompt": "a stone idol"})"));
	ScriptCreate("mesh-1", "pbr-1", true);
	const TSharedRef<FTeskuJob> Job =
		Finish(Ok(TEXT("create_3d_asset"), R"({"model": "nope_9", "polygon_count": 123, "wait_for_mint": true, "spawn": false})"));
	ASSERT_EQ(Status(*Job), "succeeded") << Utf8(Job->GetError().Message);
	const std::string Lines = Warnings(*Job);
	EXPECT_NE(Lines.find("Model 'nope_9' is not offered; using Hunyuan 3D 3.1 Pro."), std::string::npos) << Lines;
	EXPECT_NE(Lines.find("Hunyuan 3D 3.1 Pro does not offer 123 polygons; using 500000."), std::string::npos) << Lines;
}
