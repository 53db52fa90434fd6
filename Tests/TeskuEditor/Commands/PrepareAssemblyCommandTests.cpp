// prepare_assembly through the registry in a project that names only the plug-in: the plug-ins it
// declares are on, so two engine cubes grouped as one asset are unwrapped into one atlas and
// given its material, as the free local step it is.
#include "Modelling/ModellingTest.h"

#include "Commands/TeskuCoreCommands.h"
#include "Commands/TeskuParams.h"
#include "Interfaces/IPluginManager.h"
#include "Jobs/TeskuJob.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/FileHelper.h"
#include "TeskuEditorCommands.h"
#include "TeskuJobDrain.h"
#include "Testing/EngineLoopTesting.h"

namespace
{
	// Runs prepare_assembly from start to finish in a project whose file enables only Tesku. The
	// fixture writes that project file, makes it the current project and registers the core and
	// texture commands. The test then spawns two cubes, groups them, starts the job and pumps the
	// engine loop until the job is finalised, before it reads the result.
	class FPrepareAssemblyCommandTest : public FModellingTest
	{
	protected:
		void SetUp() override
		{
			FModellingTest::SetUp();
			// The sample project's file: it enables Tesku and nothing else.
			const FString File = Project.Path() / TEXT("Sample.uproject");
			ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("{\"FileVersion\": 3, \"Plugins\": [{\"Name\": \"Tesku\", \"Enabled\": true}]}"), *File));
			UE::Testing::SetProjectDir(File);
			FTeskuCoreCommands::RegisterAll();
			FTeskuEditorCommands::RegisterTexture();
		}

		void TearDown() override
		{
			// Jobs are drained before the base fixture is torn down, because a test that stopped
			// early may leave one running.
			DrainTeskuJobs();
			FModellingTest::TearDown();
		}
	};
}

TEST_F(FPrepareAssemblyCommandTest, TwoGroupedCubesArePreparedAsOneAsset)
{
	// A precondition checked first, so that a disabled modelling plug-in shows up here and not as
	// a failed job later.
	const TSharedPtr<IPlugin> Modelling = IPluginManager::Get().FindPlugin(TEXT("MeshModelingToolsetExp"));
	ASSERT_TRUE(Modelling.IsValid());
	EXPECT_TRUE(Modelling->IsEnabled()) << "the plug-in's descriptor enables it";

	Ok(TEXT("spawn_static_mesh"), R"({"asset_path": "/Engine/BasicShapes/Cube", "name": "Left", "location": [0, 0, 0]})");
	Ok(TEXT("spawn_static_mesh"), R"({"asset_path": "/Engine/BasicShapes/Cube", "name": "Right", "location": [1.5, 0, 0]})");
	const TSharedPtr<FJsonObject> Grouped = Ok(TEXT("group_as_asset"), R"({"object_names": ["Left", "Right"], "name": "Pair"})");
	ASSERT_FALSE(Grouped->Values.IsEmpty()) << "grouped";

	const TSharedPtr<FJsonObject> Started = Ok(TEXT("prepare_assembly"), R"({"object_name": "Pair", "size": 2048})");
	// The command answers with a job id at once; the outcome is read from the job itself.
	const FString JobId = FTeskuParams::Str(Started, TEXT("job_id"), FString());
	ASSERT_FALSE(JobId.IsEmpty()) << "no job was started";
	// The wait also ends if the job can no longer be found, so that case fails at the validity
	// check below instead of taking the full 60 seconds.
	ASSERT_TRUE(UE::Testing::PumpUntil([&JobId]()
		{
			const TSharedPtr<FTeskuJob> Job = FTeskuJobManager::Get().Find(JobId);
			return !Job.IsValid() || Job->bFinalized.load();
		}, 60.0));
	const TSharedPtr<FTeskuJob> Job = FTeskuJobManager::Get().Find(JobId);
	ASSERT_TRUE(Job.IsValid());
	ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Job->GetError().Code + TEXT(": ") + Job->GetError().Message);
	const TSharedPtr<FJsonObject> Result = Job->GetResult();
	ASSERT_TRUE(Result.IsValid());
	EXPECT_EQ(Utf8(Result->GetStringField(TEXT("object"))), "Pair");
	// Parts counts the two grouped cubes, while unique_meshes counts the one mesh they share.
	EXPECT_EQ(Result->GetNumberField(TEXT("parts")), 2);
	EXPECT_EQ(Result->GetNumberField(TEXT("unique_meshes")), 1) << "both show the engine's cube";
	EXPECT_TRUE(Result->GetStringField(TEXT("material")).Contains(TEXT("MI_Pair_Atlas"))) << Utf8(Result->GetStringField(TEXT("material")));
	EXPECT_EQ(Utf8(Job->GetMessage()), "Prepared Pair.");
}
