// The fixture of the batch suites: the scene jobs' fixture (headless editor, fake service and
// studio, a save-to project) with the batch commands registered over a batches folder of the
// test's own and the engine's quick options; every engine is stopped at the end.
#pragma once

#include "Batch/TeskuBatchEngine.h"
#include "Batch/TeskuBatchEngineOptions.h"
#include "Batch/TeskuBatchStageContext.h"
#include "Batch/TeskuBatches.h"
#include "Batch/TeskuEditorBatchOperations.h"
#include "Scene/SceneJobTest.h"

class FBatchTest : public FSceneJobTest
{
protected:
	void SetUp() override
	{
		FSceneJobTest::SetUp();
		FTeskuBatches::Get().FolderOverride = Project.Path() + TEXT("/Saved/Tesku/batches");
		FTeskuBatches::Get().OptionsOverride = FTeskuBatchEngineOptions::Fast();
		FTeskuEditorCommands::RegisterBatches();
	}

	void TearDown() override
	{
		FTeskuBatches::Get().StopAndWait();
		FTeskuBatches::Get().OperationsFactory = nullptr;
		FTeskuBatches::Get().FolderOverride.Empty();
		FTeskuBatches::Get().OptionsOverride.Reset();
		FSceneJobTest::TearDown();
	}

	FString FilesFolder() const { return Project.Path() + TEXT("/Saved/Tesku/batches/files"); }

	/** The batch's status once the predicate holds of it (pumping the engine loop), or the last one read. */
	TSharedPtr<FJsonObject> StatusWhen(const FString& BatchId, TFunctionRef<bool(const TSharedPtr<FJsonObject>&)> Done, double Seconds = 60.0)
	{
		TSharedPtr<FJsonObject> Last;
		UE::Testing::PumpUntil([&]()
			{
				const FTeskuEnvelope Envelope = Run(TEXT("batch_status"), "{\"batch_id\": \"" + Utf8(BatchId) + "\", \"result\": true}");
				Last = FTeskuParams::Obj(Envelope.Body, TEXT("result"));
				return Last.IsValid() && Done(Last);
			},
			Seconds);
		return Last;
	}

	static bool Settled(const TSharedPtr<FJsonObject>& Status) { return FTeskuParams::Bool(Status, TEXT("settled"), false); }

	/** One item of a batch in full. */
	TSharedPtr<FJsonObject> ItemOf(const FString& BatchId, const std::string& Key)
	{
		return Ok(TEXT("batch_item"), "{\"batch_id\": \"" + Utf8(BatchId) + "\", \"item_id\": \"" + Key + "\"}");
	}
};
