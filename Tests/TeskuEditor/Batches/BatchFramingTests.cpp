// Square crops of a submission framed ahead on a job worker: each crop once, the items' copies
// byte for byte what the framing writes, refusals as the item checks give them, and a cancelled
// framing that submits nothing and leaves no square behind.
#include "Batches/BatchTest.h"

#include "Batch/TeskuBatchFraming.h"
#include "HAL/FileManager.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/FileHelper.h"
#include "Misc/SecureHash.h"
#include "Scene/TeskuScenePieces.h"
#include "Settings/TeskuConfig.h"
#include "String/BytesToHex.h"

namespace
{
	// The job manager outlives a single test, so the fixture notes the ids of the jobs it finds at
	// the start and leaves them out when it looks for framing jobs. Without that, a count of one
	// would depend on which tests ran before.
	class FBatchFramingTest : public FBatchTest
	{
	protected:
		void SetUp() override
		{
			FBatchTest::SetUp();
			// Accepted batches may ask for runs; an error for each keeps these tests to the
			// framing.
			Hold("POST", "/mcp/executions/:kind", [](const FFakeRequest&) { return FFakeResponse::Error(400, "bad", "no runs in this test"); });
			for (const TSharedRef<FTeskuJob>& Job : FTeskuJobManager::Get().List(false)) { EarlierJobs.Add(Job->Id); }
		}

		void TearDown() override
		{
			// A test's hook can capture the fixture, so it must be gone before the fixture is.
			FTeskuBatchFraming::SetBeforeCropForTesting(nullptr);
			FBatchTest::TearDown();
		}

		// Extra is put in just before the closing brace, so it has to start with a comma, as in ",
		// \"margin\": 0.2". The crop's path goes in unescaped and must hold no quote or backslash.
		static std::string SquareItem(const char* Key, const std::string& Crop, const char* Extra = "")
		{
			return std::string("{\"key\": \"") + Key + "\", \"pipeline\": \"scene_asset\", \"prompt\": \"a chair\", \"stop_at\": \"image\", \"review\": [], \"crop_path\": \"" +
				Crop + "\", \"framing\": \"square\"" + Extra + "}";
		}

		/** The framing jobs this test started, oldest first. */
		TArray<TSharedRef<FTeskuJob>> FramingJobs() const
		{
			TArray<TSharedRef<FTeskuJob>> Jobs = FTeskuJobManager::Get().List(false);
			Jobs.RemoveAll([this](const TSharedRef<FTeskuJob>& Job) { return Job->Kind != FTeskuBatchFraming::JobKind() || EarlierJobs.Contains(Job->Id); });
			return Jobs;
		}

		TSet<FString> EarlierJobs;

		/** The files left in the cache's squares folder. */
		static TArray<FString> Squares()
		{
			TArray<FString> Names;
			IFileManager::Get().FindFiles(Names, *(FTeskuConfig::Effective().CacheDir / FTeskuScenePieces::CropsFolderName() / TEXT("*")), true, false);
			return Names;
		}

		/** What the framing writes for the crop, framed here on the test's thread. */
		TPair<TArray<uint8>, std::string> Reference(const std::string& Crop, double Margin)
		{
			// A new name for each call keeps a second framing of the same crop from meeting the
			// first one's file.
			const FString Out = Project.Path() / TEXT("reference") / FGuid::NewGuid().ToString() + TEXT(".png");
			TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Framed = FTeskuScenePieces::FrameSceneCrop(FString(Crop.c_str()), Out, Margin);
			// An expectation, because an assertion of the test library cannot be used in a
			// function that returns a value. The return below therefore checks the result again
			// before reading it.
			EXPECT_TRUE(Framed.HasValue());
			TArray<uint8> Bytes;
			EXPECT_TRUE(FFileHelper::LoadFileToArray(Bytes, *Out));
			return TPair<TArray<uint8>, std::string>(Bytes, Framed.HasValue() ? JsonText(Framed.GetValue()) : std::string());
		}
	};
}

// Four items with three different pairs of crop and margin: 'a' and 'b' share the chair at the
// default margin, 'c' has the cup at 0.2 and 'd' the chair at 0.2. The margin is part of the key,
// so 'd' cannot use the square of 'a'.
TEST_F(FBatchFramingTest, EachCropIsFramedOnceAheadAndEveryItemGetsTheFramingsOwnFile)
{
	const std::string Chair = WriteCrop("chair.png", 300, 120);
	const std::string Cup = WriteCrop("cup.png", 50, 80);
	const TSharedPtr<FJsonObject> Batch = Ok(TEXT("batch_submit"), "{\"items\": [" + SquareItem("a", Chair) + ", " + SquareItem("b", Chair) + ", " +
		SquareItem("c", Cup, ", \"margin\": 0.2") + ", " + SquareItem("d", Chair, ", \"margin\": 0.2") + "]}");
	const FString BatchId = Batch->GetStringField(TEXT("batch_id"));
	ASSERT_FALSE(BatchId.IsEmpty());

	// Looked up without a wait: the framing job has ended by the time the submission answers.
	const TArray<TSharedRef<FTeskuJob>> Jobs = FramingJobs();
	ASSERT_EQ(Jobs.Num(), 1);
	EXPECT_EQ(Jobs[0]->GetStatus(), ETeskuJobStatus::Succeeded);
	EXPECT_EQ(JsonText(Jobs[0]->GetResult()), R"({"crops":3,"framed":3})") << "a crop and margin met twice is framed once";
	EXPECT_EQ(Squares().Num(), 0) << "the squares framed ahead go once the items have their copies";

	// 'a' and 'b' give no margin, so 0.08 is the default they are expected to get.
	const struct
	{
		const char* Key;
		const std::string& Crop;
		double Margin;
	} Cases[] = {{"a", Chair, 0.08}, {"b", Chair, 0.08}, {"c", Cup, 0.2}, {"d", Chair, 0.2}};
	for (const auto& Case : Cases)
	{
		const TSharedPtr<FJsonObject> Spec = FTeskuParams::Obj(ItemOf(BatchId, Case.Key), TEXT("spec"));
		// Framed anew from the crop, so the item's file is compared with a separate result and not
		// with the square it was copied from.
		const TPair<TArray<uint8>, std::string> Expected = Reference(Case.Crop, Case.Margin);
		const FString CropFile = FTeskuParams::Str(Spec, TEXT("crop_file"), FString());
		EXPECT_EQ(CropFile, FilesFolder() / BatchId / FTeskuParams::Str(ItemOf(BatchId, Case.Key), TEXT("id"), FString()) + TEXT("_crop.png")) << Case.Key;
		TArray<uint8> Copied;
		ASSERT_TRUE(FFileHelper::LoadFileToArray(Copied, *CropFile)) << Case.Key;
		EXPECT_EQ(Copied, Expected.Key) << Case.Key;
		// The recorded digest is that of the framed square, not of the crop the user gave, written
		// as 40 lower-case hex digits for its 20 bytes.
		const FSHAHash Digest = FSHA1::HashBuffer(Expected.Key.GetData(), (uint64)Expected.Key.Num());
		EXPECT_EQ(FTeskuParams::Str(Spec, TEXT("crop_sha1"), FString()), BytesToHexLower(Digest.Hash, 20)) << Case.Key;
		EXPECT_EQ(JsonText(FTeskuParams::Obj(Spec, TEXT("framing_info"))), Expected.Value) << Case.Key;
	}
}

// A crop that cannot be framed does not fail the job: it counts two crops and one square, and
// leaves the error to the item check, which can name the item. The good square of 'a' has to go as
// well.
TEST_F(FBatchFramingTest, ACropTheWorkerCannotFrameIsRefusedByItsItemWithTheFramingsText)
{
	const std::string Chair = WriteCrop("chair.png", 40, 30);
	const std::string Broken = WriteFile("broken.png", "not a picture");
	const FTeskuEnvelope Refused = Run(TEXT("batch_submit"), "{\"items\": [" + SquareItem("a", Chair) + ", " + SquareItem("b", Broken) + "]}");
	EXPECT_EQ(Code(Refused), "framing_failed");
	EXPECT_EQ(Message(Refused), "Item 'b': broken.png has no pixels.");
	const TArray<TSharedRef<FTeskuJob>> Jobs = FramingJobs();
	ASSERT_EQ(Jobs.Num(), 1);
	EXPECT_EQ(JsonText(Jobs[0]->GetResult()), R"({"crops":2,"framed":1})");
	EXPECT_EQ(Ok(TEXT("batch_list"))->GetArrayField(TEXT("batches")).Num(), 0);
	EXPECT_EQ(Squares().Num(), 0);
}

// Cancels between two crops, the one moment when a finished square exists that no item has taken
// yet.
TEST_F(FBatchFramingTest, CancellingTheFramingSubmitsNothingAndRemovesTheSquaresMade)
{
	const std::string Chair = WriteCrop("chair.png", 40, 30);
	const std::string Cup = WriteCrop("cup.png", 20, 30);
	// The user cancels the job once its first square is made, before the second.
	FTeskuBatchFraming::SetBeforeCropForTesting([this](int32 Index)
		{
			// The hook runs before each crop with its index from 0, so index 1 means that the
			// first square is made and the second is not begun.
			if (Index != 1) { return; }
			const TArray<TSharedRef<FTeskuJob>> Running = FramingJobs();
			ASSERT_EQ(Running.Num(), 1);
			// Makes sure there is a square to clean up; otherwise the empty folder at the end
			// would prove nothing.
			EXPECT_EQ(Squares().Num(), 1);
			EXPECT_TRUE(FTeskuJobManager::Get().Cancel(Running[0]->Id).HasValue());
		});
	// The hook above fires during this call, which comes back with the cancellation as its error.
	const FTeskuEnvelope Cancelled = Run(TEXT("batch_submit"), "{\"items\": [" + SquareItem("a", Chair) + ", " + SquareItem("b", Cup) + "]}");
	EXPECT_EQ(Code(Cancelled), "cancelled");
	const TArray<TSharedRef<FTeskuJob>> Jobs = FramingJobs();
	ASSERT_EQ(Jobs.Num(), 1);
	EXPECT_EQ(Jobs[0]->GetStatus(), ETeskuJobStatus::Cancelled);
	EXPECT_EQ(Ok(TEXT("batch_list"))->GetArrayField(TEXT("batches")).Num(), 0);
	TArray<FString> Folders;
	IFileManager::Get().FindFiles(Folders, *(FilesFolder() + TEXT("/*")), false, true);
	EXPECT_EQ(Folders.Num(), 0) << "no item was checked";
	EXPECT_EQ(Squares().Num(), 0);
}

// Tests the lookup by itself, without a job: a square is staged by hand and asked for with the
// right pair, another margin, another spelling of the path and a changed crop.
TEST_F(FBatchFramingTest, AStagedSquareServesOnlyItsCropAndMarginWhileTheCropIsUnchanged)
{
	const FString Crop(WriteCrop("chair.png", 40, 30).c_str());
	const FString File = Project.Path() / TEXT("staged_square.png");
	// Plain text can stand in for the square, as the lookups below do not need a picture in the
	// file.
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("square"), *File));
	FTeskuBatchFraming::FSquare Square;
	Square.CropPath = Crop;
	Square.Margin = 0.08;
	Square.File = File;
	Square.Record = MakeShared<FJsonObject>();
	// The crop's size and time as they were at its framing. The lookup holds them against the file
	// on disk, so a crop edited since then is not served its old square.
	Square.CropBytes = IFileManager::Get().FileSize(*Crop);
	Square.CropTime = IFileManager::Get().GetTimeStamp(*Crop);
	{
		// The square can be found while this object lives, and its end deletes the file. The inner
		// block sets that moment, so that the check after it can see the file gone.
		const FTeskuBatchFraming::FStaged Staged({Square});
		EXPECT_TRUE(FTeskuBatchFraming::Find(Crop, 0.08).IsSet());
		EXPECT_FALSE(FTeskuBatchFraming::Find(Crop, 0.1).IsSet());
		EXPECT_FALSE(FTeskuBatchFraming::Find(Crop.ToUpper(), 0.08).IsSet()) << "paths are told apart by case";
		// The crop written again after its framing: the item check frames it itself.
		WriteCrop("chair.png", 41, 30);
		// The crop is now 41 pixels wide instead of 40. Path and margin still match, so only the
		// changed file can make the lookup come back empty.
		EXPECT_FALSE(FTeskuBatchFraming::Find(Crop, 0.08).IsSet());
	}
	EXPECT_FALSE(IFileManager::Get().FileExists(*File)) << "the staged file goes with its staging";
}
