// Slow tasks and message logs as tests read them: frames with their amounts and texts, nesting,
// the dialog and its cancel; messages per log and page, notifications and openings.
#include <gtest/gtest.h>
#include "CoreMinimal.h"
#include "Logging/MessageLog.h"
#include "Misc/ScopedSlowTask.h"
#include "Testing/MessageLogTesting.h"
#include "Testing/SlowTaskTesting.h"

namespace
{
	FText ProgressText(const TCHAR* Text) { return FText::FromString(Text); }
}

// The recorders are reached through static functions and shared by the tests, so both are reset
// before and after each one. Without that, records, a frame hook or messages from one test would
// show up in the next.
class FProgressTest : public testing::Test
{
protected:
	void SetUp() override
	{
		FSlowTaskTesting::Reset();
		FMessageLogTesting::Reset();
	}
	void TearDown() override
	{
		FSlowTaskTesting::Reset();
		FMessageLogTesting::Reset();
	}
};

TEST_F(FProgressTest, SlowTasksRecordTheirFramesAndNesting)
{
	{
		// The inner braces matter: the task finishes when it leaves scope, and the records read
		// below expect it finished, with its last frame counted.
		FScopedSlowTask Outer(3.0f, ProgressText(TEXT("Importing")));
		Outer.MakeDialog();
		Outer.EnterProgressFrame(1.0f, ProgressText(TEXT("Reading")));
		EXPECT_EQ(Outer.GetCurrentMessage().ToString(), TEXT("Reading"));
		{
			FScopedSlowTask Inner(2.0f);
			Inner.EnterProgressFrame();
			// Neither the frame nor the inner task has a text, so the message is empty; the outer
			// task's "Reading" is not inherited.
			EXPECT_EQ(Inner.GetCurrentMessage().ToString(), TEXT(""));
			Inner.EnterProgressFrame();
		}
		Outer.EnterProgressFrame(2.0f);
		EXPECT_EQ(Outer.GetCurrentMessage().ToString(), TEXT("Importing")) << "a frame without text shows the task's";
		// A frame counts as done when the next one starts or the task ends. Here the frame of 1 is
		// done and the frame of 2 is still running, which gives 1/3 and not 3/3.
		EXPECT_FLOAT_EQ(Outer.GetPercentageComplete(), 1.0f / 3.0f);
	}
	const TArray<FSlowTaskRecord> Records = FSlowTaskTesting::GetRecords();
	// Records stand in the order the tasks were started, so index 0 is the outer task although the
	// inner one finished first.
	ASSERT_EQ(Records.Num(), 2);
	EXPECT_EQ(Records[0].DefaultMessage.ToString(), TEXT("Importing"));
	EXPECT_EQ(Records[0].AmountOfWork, 3.0f);
	EXPECT_EQ(Records[0].Depth, 0);
	EXPECT_TRUE(Records[0].bDialog);
	EXPECT_FALSE(Records[0].bShowCancelButton);
	ASSERT_EQ(Records[0].Frames.Num(), 2);
	EXPECT_EQ(Records[0].Frames[0].Amount, 1.0f);
	EXPECT_EQ(Records[0].Frames[0].Text.ToString(), TEXT("Reading"));
	EXPECT_EQ(Records[0].Frames[1].Amount, 2.0f);
	EXPECT_TRUE(Records[0].bFinished);
	// The two frames, 1 + 2, add up to the total of 3 once the task's end has closed the second.
	EXPECT_EQ(Records[0].CompletedWork, 3.0f);
	EXPECT_EQ(Records[1].Depth, 1);
	EXPECT_FALSE(Records[1].bDialog);
	EXPECT_EQ(Records[1].Frames.Num(), 2);
}

TEST_F(FProgressTest, CancelReachesOnlyTasksUnderADialogWithACancelButton)
{
	struct FCase
	{
		const char* Name;
		bool bDialog;
		bool bCancelButton;
		bool bExpectCancel;
	};
	// The rows differ only in the dialog and its button. The cancel is requested in each case, so
	// a false expectation means the request was ignored, not that none was made.
	const FCase Cases[] = {
		{"no dialog", false, false, false},
		{"dialog without cancel", true, false, false},
		{"dialog with cancel", true, true, true},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FSlowTaskTesting::Reset();
		// The user presses Cancel while the second frame runs.
		FSlowTaskTesting::SetFrameHook([](const FSlowTaskRecord& Record, int32 Frame)
		{
			// Frames are numbered from 0, so 1 is the second. The depth check keeps the hook to
			// the outermost task.
			if (Record.Depth == 0 && Frame == 1) { FSlowTaskTesting::RequestCancel(); }
		});
		int32 FramesRun = 0;
		{
			FScopedSlowTask Task(5.0f, ProgressText(TEXT("Working")));
			if (Case.bDialog) { Task.MakeDialog(Case.bCancelButton); }
			// With a cancel button, step 0 runs frame 0, step 1 runs frame 1, in which the hook
			// requests the cancel, and the check before step 2 stops the loop with FramesRun at 2.
			// In the other cases all 5 steps run.
			for (int32 Step = 0; Step < 5 && !Task.ShouldCancel(); ++Step)
			{
				Task.EnterProgressFrame();
				++FramesRun;
				FScopedSlowTask Inner(1.0f);
				// Inner has no dialog of its own. From step 1 on it reports the cancel requested
				// on the task around it.
				EXPECT_EQ(Inner.ShouldCancel(), Case.bExpectCancel && Step >= 1) << "inner tasks see the cancel too";
			}
		}
		EXPECT_EQ(FramesRun, Case.bExpectCancel ? 2 : 5);
		EXPECT_EQ(FSlowTaskTesting::GetRecords()[0].bSawCancel, Case.bExpectCancel);
		// The cancel ends with the outermost task.
		FScopedSlowTask Next(1.0f);
		// The dialog and button are needed for the check to mean something: without them
		// ShouldCancel would be false even if the old cancel were still pending.
		Next.MakeDialog(true);
		EXPECT_FALSE(Next.ShouldCancel());
	}
}

TEST_F(FProgressTest, TooMuchWorkStaysWithinTheTotal)
{
	FScopedSlowTask Task(2.0f);
	Task.EnterProgressFrame(1.5f);
	// Entering this frame completes the first 1.5 of 2, which leaves 0.5, so the frame is cut from
	// 1.5 to 0.5.
	Task.EnterProgressFrame(1.5f);
	EXPECT_FLOAT_EQ(Task.CompletedWork, 1.5f);
	EXPECT_FLOAT_EQ(Task.CurrentFrameScope, 0.5f);
	// Completes the cut frame, 1.5 + 0.5 = 2, with nothing left for the new one. The percentage
	// ends at exactly 1, not above it.
	Task.EnterProgressFrame(1.0f);
	EXPECT_FLOAT_EQ(Task.GetPercentageComplete(), 1.0f);
}

TEST_F(FProgressTest, MessageLogsKeepMessagesPerLogAndPage)
{
	const FName Check(TEXT("AssetCheck"));
	{
		// The block ends the log's life, and that flushes its messages; the reads after it depend
		// on this.
		FMessageLog Log(Check);
		Log.Error(ProgressText(TEXT("SM_Mug has no collision.")));
		// The text tokens are joined with a space when read back, giving "SM_Mug is not minted."
		Log.Warning()->AddText(ProgressText(TEXT("SM_Mug")))->AddText(ProgressText(TEXT("is not minted.")));
		Log.Info(ProgressText(TEXT("Checked 1 asset.")));
		EXPECT_TRUE(FMessageLogTesting::GetMessages(Check).IsEmpty()) << "messages join the log when flushed";
	}
	// A temporary log is destroyed at the end of the statement, so this message is flushed at
	// once. It goes to another name to show that logs do not mix.
	FMessageLog(TEXT("LoadErrors")).Warning(ProgressText(TEXT("elsewhere")));

	const TArray<FMessageLogEntry> Messages = FMessageLogTesting::GetMessages(Check);
	ASSERT_EQ(Messages.Num(), 3);
	EXPECT_EQ(Messages[0].Severity, EMessageSeverity::Error);
	EXPECT_EQ(Messages[0].Text.ToString(), TEXT("SM_Mug has no collision."));
	EXPECT_EQ(Messages[1].Severity, EMessageSeverity::Warning);
	EXPECT_EQ(Messages[1].Text.ToString(), TEXT("SM_Mug is not minted."));
	EXPECT_EQ(Messages[2].Severity, EMessageSeverity::Info);
	EXPECT_EQ(FMessageLogTesting::GetMessages(TEXT("LoadErrors")).Num(), 1);

	// A new object of the same name counts the earlier messages: they belong to the named log, not
	// to the object that added them.
	FMessageLog Log(Check);
	EXPECT_EQ(Log.NumMessages(EMessageSeverity::Error), 1);
	EXPECT_EQ(Log.NumMessages(EMessageSeverity::Warning), 2) << "a filter counts what is at least as severe";
	EXPECT_EQ(Log.NumMessages(EMessageSeverity::Info), 3);

	Log.NewPage(ProgressText(TEXT("Second run")));
	EXPECT_EQ(Log.NumMessages(EMessageSeverity::Info), 0) << "a new page starts empty";
	// Gives the new page one message below a warning, which the notifications and openings that
	// follow are measured against.
	Log.Info(ProgressText(TEXT("All fine.")));
	// The severity is a threshold on the current page. The page holds one info, so this one is
	// recorded but not shown, the next passes at info, and the third is shown only because it is
	// forced.
	Log.Notify(ProgressText(TEXT("Problems found")), EMessageSeverity::Warning);
	Log.Notify(ProgressText(TEXT("Done")), EMessageSeverity::Info);
	Log.Notify(ProgressText(TEXT("Forced")), EMessageSeverity::Error, true);
	// Held to the same threshold, this does not open the log; the forced call after it does, so
	// the open count is 1.
	Log.Open(EMessageSeverity::Warning);
	Log.Open(EMessageSeverity::Warning, true);

	EXPECT_EQ(FMessageLogTesting::GetPages(Check).Num(), 1);
	// The message added after NewPage carries page number 1, matching the single NewPage call.
	EXPECT_EQ(FMessageLogTesting::GetMessages(Check).Last().Page, 1);
	const TArray<FMessageLogNotifyRecord> Notifies = FMessageLogTesting::GetNotifies(Check);
	ASSERT_EQ(Notifies.Num(), 3);
	EXPECT_FALSE(Notifies[0].bShown) << "nothing on the page is a warning";
	EXPECT_TRUE(Notifies[1].bShown);
	EXPECT_TRUE(Notifies[2].bShown);
	EXPECT_EQ(Notifies[0].Message.ToString(), TEXT("Problems found"));
	EXPECT_EQ(FMessageLogTesting::GetOpenCount(Check), 1);
}
