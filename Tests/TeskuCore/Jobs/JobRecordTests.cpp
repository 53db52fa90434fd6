// The job record on its own: id, log ring and cursors, progress, details and the snapshot.
#include <cmath>
#include <limits>
#include <gtest/gtest.h>
#include "Commands/CommandTestHelpers.h"
#include "Dom/JsonValue.h"
#include "Jobs/TeskuJob.h"
#include "TeskuTestHelpers.h"

namespace
{
	// Built directly rather than through the manager, so no thread runs it and its state changes
	// only through the calls a test makes. Null params are the default on purpose: the key-order
	// test expects them to come out as an empty object.
	TSharedRef<FTeskuJob> NewJob(const TSharedPtr<FJsonObject>& Params = nullptr)
	{
		return MakeShared<FTeskuJob>(TEXT("test_kind"), Params, NAME_None, FString());
	}

	// Names come out in the object's own iteration order, so comparing the result with a vector
	// checks order as well as presence.
	std::vector<std::string> Keys(const TSharedPtr<FJsonObject>& Object)
	{
		std::vector<std::string> Out;
		for (const auto& Field : Object->Values)
		{
			Out.push_back(Utf8(Field.Key));
		}
		return Out;
	}

	std::string Message(const FTeskuJobLogEntry& Entry) { return Utf8(Entry.Message); }
}

TEST(TeskuJobRecord, IdIsTwelveLowerCaseHexDigitsAndDiffersPerJob)
{
	const TSharedRef<FTeskuJob> First = NewJob();
	const TSharedRef<FTeskuJob> Second = NewJob();
	for (const FString& Id : {First->Id, Second->Id})
	{
		ASSERT_EQ(Id.Len(), 12);
		for (const TCHAR Char : Id)
		{
			// Upper-case A to F fails here as well as any non-hex character.
			EXPECT_TRUE((Char >= TEXT('0') && Char <= TEXT('9')) || (Char >= TEXT('a') && Char <= TEXT('f'))) << Utf8(Id);
		}
	}
	EXPECT_NE(Utf8(First->Id), Utf8(Second->Id));
}

TEST(TeskuJobRecord, StatusAndLevelWireNames)
{
	// The last row casts 77, which is no named status, to pin the fallback: an unknown value must
	// read as "queued".
	const std::pair<ETeskuJobStatus, const char*> Statuses[] = {
		{ETeskuJobStatus::Queued, "queued"}, {ETeskuJobStatus::Running, "running"}, {ETeskuJobStatus::Succeeded, "succeeded"},
		{ETeskuJobStatus::Failed, "failed"}, {ETeskuJobStatus::Cancelled, "cancelled"}, {(ETeskuJobStatus)77, "queued"},
	};
	for (const auto& [Status, Name] : Statuses)
	{
		EXPECT_EQ(Utf8(ToString(Status)), Name);
	}
	// Same idea for levels: the out-of-range 9 must fall back to "INFO".
	const std::pair<ETeskuJobLogLevel, const char*> Levels[] = {
		{ETeskuJobLogLevel::Info, "INFO"}, {ETeskuJobLogLevel::Warning, "WARNING"}, {ETeskuJobLogLevel::Error, "ERROR"}, {(ETeskuJobLogLevel)9, "INFO"},
	};
	for (const auto& [Level, Name] : Levels)
	{
		EXPECT_EQ(Utf8(ToString(Level)), Name);
	}
}

TEST(TeskuJobRecord, EmptyLogHasCursorZero)
{
	const TSharedRef<FTeskuJob> Job = NewJob();
	TArray<FTeskuJobLogEntry> Entries;
	// The returned cursor counts the lines ever added, so a reader can start at 0 and pass back
	// whatever it was given.
	EXPECT_EQ(Job->LogSince(0, Entries), 0);
	EXPECT_TRUE(Entries.IsEmpty());
}

TEST(TeskuJobRecord, LogRingKeepsTheNewestLinesWithAbsoluteCursors)
{
	const TSharedRef<FTeskuJob> Job = NewJob();
	for (int32 Line = 0; Line < 600; ++Line)
	{
		// Even lines are Info and odd ones Error, so a level that got separated from its message
		// when the ring wrapped would show up below.
		Job->AddLog(Line % 2 == 0 ? ETeskuJobLogLevel::Info : ETeskuJobLogLevel::Error, FString::Printf(TEXT("line %d"), Line));
	}
	EXPECT_EQ(Job->LogNum(), FTeskuJob::LogLimit);

	struct FCase
	{
		int64 Cursor;
		int32 Entries;
		const char* First;
	};
	// A cursor older than the oldest kept line gives the whole ring; one past the end gives nothing.
	const FCase Cases[] = {{0, 500, "line 100"}, {50, 500, "line 100"}, {-5, 500, "line 100"}, {590, 10, "line 590"}, {600, 0, ""}, {10000, 0, ""}};
	for (const FCase& Case : Cases)
	{
		TArray<FTeskuJobLogEntry> Entries;
		// The end cursor is 600 whatever was asked for, so a reader that passed 10000 is brought
		// back to the real end.
		EXPECT_EQ(Job->LogSince(Case.Cursor, Entries), 600) << Case.Cursor;
		// Must stop the test on a mismatch, because the first and last entries are read next.
		ASSERT_EQ(Entries.Num(), Case.Entries) << Case.Cursor;
		if (Case.Entries > 0)
		{
			EXPECT_EQ(Message(Entries[0]), Case.First);
			EXPECT_EQ(Message(Entries.Last()), "line 599");
		}
	}

	TArray<FTeskuJobLogEntry> All;
	Job->LogSince(0, All);
	EXPECT_EQ(All[0].Level, ETeskuJobLogLevel::Info);   // line 100
	EXPECT_EQ(All[1].Level, ETeskuJobLogLevel::Error);  // line 101

	Job->AddLog(ETeskuJobLogLevel::Warning, TEXT("line 600"));
	TArray<FTeskuJobLogEntry> Newest;
	EXPECT_EQ(Job->LogSince(600, Newest), 601);
	ASSERT_EQ(Newest.Num(), 1);
	EXPECT_EQ(Message(Newest[0]), "line 600");

	const TSharedPtr<FJsonObject> Snapshot = Job->Snapshot(590, true);
	const TArray<TSharedPtr<FJsonValue>>& Lines = Snapshot->GetArrayField(TEXT("log"));
	ASSERT_EQ(Lines.Num(), 11);
	EXPECT_EQ(Snapshot->GetNumberField(TEXT("log_cursor")), 601);
	const TSharedPtr<FJsonObject> Last = Lines.Last()->AsObject();
	EXPECT_EQ(Keys(Last), (std::vector<std::string>{"level", "message", "time"}));
	EXPECT_EQ(Utf8(Last->GetStringField(TEXT("level"))), "WARNING");
	EXPECT_TRUE(Last->GetStringField(TEXT("time")).EndsWith(TEXT("Z")));
}

TEST(TeskuJobRecord, SnapshotLogFollowsItsCursor)
{
	const TSharedRef<FTeskuJob> Job = NewJob();
	Job->AddLog(ETeskuJobLogLevel::Info, TEXT("first"));
	Job->AddLog(ETeskuJobLogLevel::Warning, TEXT("second"));

	const TSharedPtr<FJsonObject> Whole = Job->Snapshot(0, true);
	// Refers to the array inside the snapshot, so Whole has to stay alive while Lines is used.
	const TArray<TSharedPtr<FJsonValue>>& Lines = Whole->GetArrayField(TEXT("log"));
	ASSERT_EQ(Lines.Num(), 2);
	EXPECT_EQ(Utf8(Lines[0]->AsObject()->GetStringField(TEXT("level"))), "INFO");
	EXPECT_EQ(Utf8(Lines[1]->AsObject()->GetStringField(TEXT("level"))), "WARNING");
	EXPECT_EQ(Whole->GetNumberField(TEXT("log_cursor")), 2);

	struct FCase
	{
		int64 Cursor;
		bool bIncludeLog;
		int32 Entries;
	};
	// With two lines held, cursor 2 is the end, 1 gives the second line and -1 gives both. Leaving
	// the log out still yields an empty array and the true log_cursor, so readers find the same
	// keys either way.
	const FCase Cases[] = {{2, true, 0}, {1, true, 1}, {-1, true, 2}, {0, false, 0}, {-1, false, 0}};
	for (const FCase& Case : Cases)
	{
		const TSharedPtr<FJsonObject> Snapshot = Job->Snapshot(Case.Cursor, Case.bIncludeLog);
		EXPECT_EQ(Snapshot->GetArrayField(TEXT("log")).Num(), Case.Entries) << Case.Cursor << " " << Case.bIncludeLog;
		EXPECT_EQ(Snapshot->GetNumberField(TEXT("log_cursor")), 2);
	}
}

TEST(TeskuJobRecord, NewJobSnapshotHasEveryKeyInOrder)
{
	const TSharedRef<FTeskuJob> Job = NewJob();
	const TSharedPtr<FJsonObject> Snapshot = Job->Snapshot(0, true);
	// Pins the full key list and its order: adding, removing or moving a snapshot key fails here.
	EXPECT_EQ(Keys(Snapshot), (std::vector<std::string>{"id", "kind", "status", "progress", "message", "error", "error_code", "details", "result",
								  "started_at", "finished_at", "params", "created_at", "cancel_requested", "finalized", "log", "log_cursor"}));
	EXPECT_EQ(Condensed(Snapshot->GetObjectField(TEXT("params"))), "{}");
	EXPECT_EQ(Utf8(Snapshot->GetStringField(TEXT("status"))), "queued");
	// Values that do not exist yet are written as JSON null instead of being left out.
	for (const TCHAR* Name : {TEXT("error"), TEXT("error_code"), TEXT("result"), TEXT("started_at"), TEXT("finished_at")})
	{
		EXPECT_EQ(Snapshot->TryGetField(Name)->Type, EJson::Null) << Utf8(Name);
	}
	EXPECT_TRUE(Snapshot->GetStringField(TEXT("created_at")).EndsWith(TEXT("Z")));
	EXPECT_FALSE(Snapshot->GetBoolField(TEXT("cancel_requested")));
	EXPECT_FALSE(Snapshot->GetBoolField(TEXT("finalized")));
}

TEST(TeskuJobRecord, SnapshotCarriesErrorAndTimes)
{
	const TSharedRef<FTeskuJob> Job = NewJob(JsonObject(R"({"prompt":"a chair"})"));
	// The last argument is milliseconds: 123 must appear as ".123", and the zero in the finish
	// time still as ".000".
	Job->SetStartedAt(FDateTime(2025, 1, 31, 14, 5, 9, 123));
	Job->SetFinishedAt(FDateTime(2025, 1, 31, 14, 6, 0, 0));
	Job->SetError(FTeskuError::Service(TEXT("It broke."), FString()));
	const TSharedPtr<FJsonObject> Snapshot = Job->Snapshot(0, false);
	EXPECT_EQ(Utf8(Snapshot->GetStringField(TEXT("error"))), "It broke.");
	// An error without its own code reports its kind's code.
	EXPECT_EQ(Snapshot->GetStringField(TEXT("error_code")), FTeskuError::DefaultCode(ETeskuErrorKind::Service));
	EXPECT_EQ(Utf8(Snapshot->GetStringField(TEXT("started_at"))), "2025-01-31T14:05:09.123Z");
	EXPECT_EQ(Utf8(Snapshot->GetStringField(TEXT("finished_at"))), "2025-01-31T14:06:00.000Z");
	EXPECT_EQ(Condensed(Snapshot->GetObjectField(TEXT("params"))), R"({"prompt":"a chair"})");
}

TEST(TeskuJobRecord, ProgressIsClampedRoundedAndIgnoresNaN)
{
	struct FCase
	{
		float Set;
		double Reported;
	};
	// Values are limited to 0 to 1 and reported to four decimals, so 0.123456 becomes 0.1235.
	// Infinity counts as too large and gives 1.
	const FCase Cases[] = {{1.7f, 1.0}, {-0.2f, 0.0}, {0.123456f, 0.1235}, {0.5f, 0.5}, {std::numeric_limits<float>::infinity(), 1.0}};
	for (const FCase& Case : Cases)
	{
		const TSharedRef<FTeskuJob> Job = NewJob();
		Job->SetProgress(Case.Set);
		// The rounding has to be done in double: 0.1235 rounded as a float and then widened would
		// be too far off for this comparison.
		EXPECT_DOUBLE_EQ(Job->Snapshot(0, false)->GetNumberField(TEXT("progress")), Case.Reported) << Case.Set;
	}

	const TSharedRef<FTeskuJob> Job = NewJob();
	Job->SetProgress(0.25f);
	// NaN cannot be clamped to anything meaningful, so the earlier 0.25 has to stay.
	Job->SetProgress(std::numeric_limits<float>::quiet_NaN());
	EXPECT_FLOAT_EQ(Job->GetProgress(), 0.25f);
}

TEST(TeskuJobRecord, DetailsIgnoreNullsAndNeverHoldNonFiniteNumbers)
{
	const TSharedRef<FTeskuJob> Job = NewJob();
	Job->SetDetail(TEXT("stage"), MakeShared<FJsonValueString>(TEXT("upload")));
	// Neither a null pointer nor a JSON null clears a detail that is already set; "upload" must
	// survive both.
	Job->SetDetail(TEXT("stage"), nullptr);
	Job->SetDetail(TEXT("stage"), MakeShared<FJsonValueNull>());
	// The lookup ignores case: the detail was stored as "stage".
	EXPECT_EQ(Utf8(Job->GetDetail(TEXT("STAGE"))->AsString()), "upload");

	Job->SetDetail(TEXT("ratio"), MakeShared<FJsonValueNumber>(0.5));
	// Unlike an explicit null, a NaN does replace the earlier 0.5, and is stored as null because
	// JSON has no way to write NaN or infinity.
	Job->SetDetail(TEXT("ratio"), MakeShared<FJsonValueNumber>(std::numeric_limits<double>::quiet_NaN()));
	Job->SetDetail(TEXT("size"), MakeShared<FJsonValueNumber>(std::numeric_limits<double>::infinity()));
	EXPECT_EQ(Job->GetDetail(TEXT("ratio"))->Type, EJson::Null);
	EXPECT_EQ(Job->GetDetail(TEXT("size"))->Type, EJson::Null);
	EXPECT_FALSE(Job->GetDetail(TEXT("absent")).IsValid());
	// Overwriting "ratio" keeps its place, so the order is that of the first set.
	EXPECT_EQ(Condensed(Job->Snapshot(0, false)->GetObjectField(TEXT("details"))), R"({"stage":"upload","ratio":null,"size":null})");
}

TEST(TeskuJobRecord, ChangingWhatReadersGotLeavesTheJobAlone)
{
	const TSharedRef<FTeskuJob> Job = NewJob(JsonObject(R"({"n":1})"));
	Job->SetDetail(TEXT("nested"), MakeShared<FJsonValueObject>(JsonObject(R"({"a":[1,2]})")));
	Job->SetResult(JsonObject(R"({"asset":"x"})"));

	// Each getter must hand out a deep copy. The edits below reach into nested objects because a
	// shallow copy would pass at the top level and still share the inner ones with the job.
	Job->GetDetails()->SetStringField(TEXT("added"), TEXT("yes"));
	Job->GetDetail(TEXT("nested"))->AsObject()->SetStringField(TEXT("a"), TEXT("changed"));
	const TSharedPtr<FJsonObject> Snapshot = Job->Snapshot(0, true);
	Snapshot->GetObjectField(TEXT("details"))->GetObjectField(TEXT("nested"))->SetNumberField(TEXT("b"), 3);
	Snapshot->GetObjectField(TEXT("result"))->SetStringField(TEXT("asset"), TEXT("y"));
	Snapshot->GetObjectField(TEXT("params"))->SetNumberField(TEXT("n"), 2);

	// A fresh snapshot reads the job again; every edit above must be missing from it.
	const TSharedPtr<FJsonObject> Again = Job->Snapshot(0, true);
	EXPECT_EQ(Condensed(Again->GetObjectField(TEXT("details"))), R"({"nested":{"a":[1,2]}})");
	EXPECT_EQ(Condensed(Again->GetObjectField(TEXT("result"))), R"({"asset":"x"})");
	EXPECT_EQ(Condensed(Again->GetObjectField(TEXT("params"))), R"({"n":1})");
}
