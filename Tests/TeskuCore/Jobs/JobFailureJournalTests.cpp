// Failed and cancelled jobs go to the failure journal; succeeded ones do not.
#include <atomic>
#include <gtest/gtest.h>
#include "Commands/CommandTestHelpers.h"
#include "Dom/JsonValue.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "JobTestSupport.h"
#include "Storage/TeskuDiagnostics.h"
#include "TeskuLog.h"
#include "TeskuVersion.h"
#include "Testing/LogCapture.h"

using namespace JobTest;

// Points the manager's journal at a temporary folder for each test and puts the earlier provider
// back afterwards. Tests may replace the provider again, since TearDown overwrites whatever is
// set.
class FTeskuJobJournalTest : public FTeskuJobTest
{
protected:
	void SetUp() override
	{
		FTeskuJobTest::SetUp();
		Folder = TempDir(TEXT("journal"));
		Saved = MoveTemp(Manager().FailureDirProvider);
		Manager().FailureDirProvider = [this]() { return Folder; };
	}

	void TearDown() override
	{
		// The base class goes first, while the test's own provider is still in place, so a job
		// recorded during that step does not reach the restored folder.
		FTeskuJobTest::TearDown();
		Manager().FailureDirProvider = MoveTemp(Saved);
	}

	// Without a Kind, records are found whatever their kind is, so counting them also catches ones
	// that should not be there.
	TArray<TSharedPtr<FJsonObject>> Records(const FString& Kind = FString()) const { return FTeskuDiagnostics::Read(Folder, 50, Kind); }

	FString Folder;
	TFunction<FString()> Saved;
};

TEST_F(FTeskuJobJournalTest, AFailedJobIsRecordedWithItsLogTailAndSecretsScrubbed)
{
	// The parameters hold one harmless value and one under a secret's name. The record keeps the
	// "api_key" field but shows "[redacted]" as its value.
	const TSharedRef<FTeskuJob> Job = FTeskuJobManager::Get().Start(TEXT("journal_fail"), JsonObject(R"({"prompt":"a lamp","api_key":"tk_live_secret"})"),
		NAME_None, FString(), TEXT("Starting..."),
		[](FTeskuJobContext& Context) -> FAnswer
		{
			for (int32 Line = 0; Line < 20; ++Line)
			{
				Context.Info(FString::Printf(TEXT("step %d"), Line));
			}
			Context.Trace(TEXT("stage"), TEXT("download"));
			return MakeError(FTeskuError::Network(TEXT("The connection dropped.")));
		}).GetValue();
	ASSERT_TRUE(WaitFinalized(Job));

	const TArray<TSharedPtr<FJsonObject>> Found = Records();
	ASSERT_EQ(Found.Num(), 1);
	const TSharedPtr<FJsonObject> Record = Found[0];
	std::vector<std::string> Keys;
	for (const auto& Field : Record->Values)
	{
		Keys.push_back(Utf8(Field.Key));
	}
	// Compared as an ordered list, so a missing, extra or moved field fails the test.
	EXPECT_EQ(Keys, (std::vector<std::string>{"recorded_at", "addon_version", "engine_version", "host", "job_id", "kind", "status", "error", "error_code",
						"params", "details", "started_at", "finished_at", "log_tail"}));
	EXPECT_EQ(Record->GetStringField(TEXT("addon_version")), FTeskuVersion::Get());
	EXPECT_EQ(Record->GetStringField(TEXT("engine_version")), FTeskuVersion::Engine());
	EXPECT_EQ(Utf8(Record->GetStringField(TEXT("host"))), "unreal");
	EXPECT_EQ(Record->GetStringField(TEXT("job_id")), Job->Id);
	EXPECT_EQ(Utf8(Record->GetStringField(TEXT("status"))), "failed");
	EXPECT_EQ(Utf8(Record->GetStringField(TEXT("error"))), "The connection dropped.");
	// The work gave no code of its own, so the record carries the default one for network errors.
	EXPECT_EQ(Record->GetStringField(TEXT("error_code")), FTeskuError::DefaultCode(ETeskuErrorKind::Network));
	EXPECT_EQ(Utf8(Record->GetObjectField(TEXT("params"))->GetStringField(TEXT("api_key"))), "[redacted]");
	// The work traced just "stage"; "failed_stage" is added when the job fails, from the stage it
	// had reached.
	EXPECT_EQ(Utf8(Record->GetObjectField(TEXT("details"))->GetStringField(TEXT("failed_stage"))), "download");

	// Twenty info lines and the error line: the newest fifteen, oldest first.
	const TArray<TSharedPtr<FJsonValue>>& Tail = Record->GetArrayField(TEXT("log_tail"));
	// 20 info lines and the error line make 21. Keeping 15 drops the first 6, "step 0" to "step
	// 5", so the tail begins with "step 6".
	ASSERT_EQ(Tail.Num(), FTeskuJobManager::FailureLogTail);
	EXPECT_EQ(Utf8(Tail[0]->AsObject()->GetStringField(TEXT("message"))), "step 6");
	EXPECT_EQ(Utf8(Tail.Last()->AsObject()->GetStringField(TEXT("level"))), "ERROR");
}

TEST_F(FTeskuJobJournalTest, CancelledJobsAreRecordedAndSucceededOnesAreNot)
{
	const TSharedRef<FTeskuJob> Cancelled = StartJob(TEXT("journal_cancel"), SleepsFor(600.0));
	ASSERT_TRUE(Manager().Cancel(Cancelled->Id).HasValue());
	const TSharedRef<FTeskuJob> Succeeded = StartJob(TEXT("journal_ok"), Succeeds());
	ASSERT_TRUE(WaitFinalized(Cancelled));
	ASSERT_TRUE(WaitFinalized(Succeeded));

	const TArray<TSharedPtr<FJsonObject>> Found = Records();
	// Two jobs ended but one record exists, so the succeeded job left none.
	ASSERT_EQ(Found.Num(), 1);
	EXPECT_EQ(Utf8(Found[0]->GetStringField(TEXT("kind"))), "journal_cancel");
	EXPECT_EQ(Utf8(Found[0]->GetStringField(TEXT("status"))), "cancelled");
	EXPECT_EQ(Utf8(Found[0]->GetStringField(TEXT("error"))), "Cancelled.");
	// The array is there but empty: the work logged nothing, and a cancel adds no error line as a
	// failure does.
	EXPECT_TRUE(Found[0]->GetArrayField(TEXT("log_tail")).IsEmpty());
}

TEST_F(FTeskuJobJournalTest, AnUnwritableJournalIsWarnedAboutAndTheJobStillEnds)
{
	// A file where the folder should be: nothing can be written under it.
	const FString Blocked = FPaths::Combine(Folder, TEXT("not_a_folder"));
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("x"), *Blocked));
	// Captures the path by value, because the manager keeps this function until TearDown, after
	// the local string is gone.
	Manager().FailureDirProvider = [Blocked]() { return Blocked; };

	// Must exist before the job starts, or the warning could be written before anything captures
	// it.
	FLogCapture Log;
	const TSharedRef<FTeskuJob> Job = StartJob(TEXT("journal_blocked"), [](FTeskuJobContext&) -> FAnswer
		{
			return MakeError(FTeskuError::Service(TEXT("No."), TEXT("refused")));
		});
	ASSERT_TRUE(WaitFinalized(Job));
	// The failed write does not alter the outcome: the status is still that of the work's own
	// error.
	EXPECT_EQ(Job->GetStatus(), ETeskuJobStatus::Failed);
	EXPECT_TRUE(Log.Contains(FString::Printf(TEXT("Could not record job %s in %s"), *Job->Id, *Blocked)));
}

TEST_F(FTeskuJobJournalTest, NoProviderOrAnEmptyFolderMeansNoRecord)
{
	for (int32 Round = 0; Round < 2; ++Round)
	{
		// Round 0 leaves the function unset, so the manager has to check it before the call. Round
		// 1 has a function, but it answers an empty path. Both turn the journal off, and the job
		// is still finalized.
		Manager().FailureDirProvider = Round == 0 ? TFunction<FString()>() : TFunction<FString()>([]() { return FString(); });
		const TSharedRef<FTeskuJob> Job = StartJob(TEXT("journal_none"), [](FTeskuJobContext&) -> FAnswer
			{
				return MakeError(FTeskuError::Service(TEXT("No."), TEXT("refused")));
			});
		ASSERT_TRUE(WaitFinalized(Job));
	}
	EXPECT_TRUE(Records().IsEmpty());
}
